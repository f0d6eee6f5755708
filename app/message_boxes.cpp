/*
 * Shows the window's error and warning boxes as modal dialogs with Japanese captions, each centred
 * on the primary screen's free area before exec blocks.
 */
#include "message_boxes.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace {
void CentreOnScreen(QMessageBox &box) {
    // Sizing comes first so that frameGeometry is final when it is centred; with no primary screen
    // the toolkit's placement stays.
    box.adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = box.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        box.move(frame.topLeft());
    }
}
} // namespace

void TQoScreenMessageBoxes::ErrorBox(const QString &text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("エラー"), text);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    CentreOnScreen(box);
    box.exec();
}

bool TQoScreenMessageBoxes::WarningBox(const QString &text) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("警告"), text);
    QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(cancel);
    CentreOnScreen(box);
    box.exec();
    // Escape or closing the box reports the escape button, Cancel, so only OK returns true.
    return box.clickedButton() == ok;
}
