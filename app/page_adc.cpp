// "ADC": voltage and current on the board's REN pin.
#include "form_layout.h"
#include "qoGpibEValMain_v001.h"

#include <QLineEdit>

using namespace vorlo::ui;

namespace {
// Voltage and current: engineering-value boxes, read-only.
QLineEdit *NewValueBox(QWidget *parent, const char *name, int left, int top) {
    auto *box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(left, top, 97, 21);
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::ClickFocus);
    PaintButtonFace(box);
    return box;
}
} // namespace

void TForm1::BuildPageADC() {
    QWidget *p = PageContent(TabSht_ADC);
    Label18 = NewLabel(p, "Label18", QStringLiteral("RENピンの 電圧 と 電流"), 3, 5);
    Label11 = NewLabel(p, "Label11", QStringLiteral("上位バイト :"), 3, 27);
    QoEditInt6430 = NewIntField(p, "QoEditInt6430", 63, 24, 63, 21, true);
    Label17 = NewLabel(p, "Label17", QStringLiteral("下位バイト :"), 3, 54);
    QoEditInt6439 = NewIntField(p, "QoEditInt6439", 63, 51, 63, 21, true);
    Label22 = NewLabel(p, "Label22", QStringLiteral("合成値 :"), 14, 81);
    QoEditInt6440 = NewIntField(p, "QoEditInt6440", 63, 78, 63, 21, true);
    Label34 = NewLabel(p, "Label34", QStringLiteral("RENポート :"), 3, 108);
    QoEditInt642 = NewIntField(p, "QoEditInt642", 64, 105, 63, 21, true);
    Label32 = NewLabel(p, "Label32", QStringLiteral("電圧 :"), 163, 27);
    QoEditExtendedA1 = NewValueBox(p, "QoEditExtendedA1", 200, 24);
    Label33 = NewLabel(p, "Label33", QStringLiteral("電流 :"), 163, 54);
    QoEditExtendedA2 = NewValueBox(p, "QoEditExtendedA2", 200, 51);
}
