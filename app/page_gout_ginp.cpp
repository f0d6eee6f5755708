// "GOUT GINP": a line of text to an instrument and its answer back.
#include "TQoMath_v004.h"
#include "code_page.h"
#include "form_layout.h"
#include "qoGpibEValMain_v001.h"

#include <QPlainTextEdit>
#include <QTextBlock>

using namespace vorlo::ui;

void TForm1::BuildPageGoutGinp() {
    QWidget *p = PageContent(TabSheet5);
    Label3 = NewLabel(p, "Label3", QStringLiteral("GPIB テキストの 送信 と 受信"), 3, 5);
    // Centred in the room left of the address field, not sized to its text.
    Label2 =
        NewLabel(p, "Label2", QStringLiteral("測定器アドレス："), 164, 5, 78, Qt::AlignHCenter);
    QoEditInt6411 = NewIntField(p, "QoEditInt6411", 248, 3, 37, 21);
    Button11 = NewButton(p, "Button11", QStringLiteral("送信"), 3, 28, 46, 25,
                         QStringLiteral("GPIB データ送信"));
    Memo2 = new QPlainTextEdit(p);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setGeometry(55, 30, 427, 89);
    // Tab moves on, as in the other boxes: a typed tab would go to the
    // instrument as part of the text.
    Memo2->setTabChangesFocus(true);
    Button20 = NewButton(p, "Button20", QStringLiteral("受信"), 3, 125, 46, 25,
                         QStringLiteral("GPIB データ受信"));
    Memo3 = new QPlainTextEdit(p);
    Memo3->setObjectName(QStringLiteral("Memo3"));
    Memo3->setGeometry(55, 125, 427, 88);
    Memo3->setFocusPolicy(Qt::ClickFocus);
    // No scroll bar: one appearing after an answer arrives would narrow the
    // text and lay the whole answer out a second time.
    Memo3->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The shown answer has no blanks (a blank shows as [SP]), so a line
    // breaks wherever the box ends; looking for word boundaries in a long
    // answer would only cost time. Nothing to undo in an answer either.
    Memo3->setWordWrapMode(QTextOption::WrapAnywhere);
    Memo3->setUndoRedoEnabled(false);
}

void TForm1::ConnectPageGoutGinp() {
    connect(Button11, &QPushButton::clicked, this, [this] { Button11Click(Button11); });
    connect(Button20, &QPushButton::clicked, this, [this] { Button20Click(Button20); });
}

void TForm1::Button11Click(QObject *) {
    // Every line goes out as a message of its own, in order, exactly as typed:
    // no terminator is added here (the board applies its own). A line break
    // typed after the last line is not a line; an empty box sends nothing.
    const QStringList lines = MemoLines(Memo2);
    const auto address = static_cast<quint8>(QoEditInt6411->QoInt64() & 0xFF);
    for (const QString &line : lines) {
        // Whole lines, however long: the driver takes a zero-terminated text.
        const QByteArray bytes = vorlo::platform::ToAnsi(line);
        drv_.qogout(address, bytes.constData(), 1);
    }
}

void TForm1::Button20Click(QObject *) {
    Memo3->clear();
    const auto address = static_cast<quint8>(QoEditInt6411->QoInt64() & 0xFF);
    const char *answer = drv_.qoginp(address, 0, 0);
    QString shown;
    if (answer != nullptr)
        for (const char *p = answer; *p != '\0'; ++p)
            shown += TQoMath::qoChr(static_cast<quint8>(*p));
    Memo3->appendPlainText(shown);
}

quint8 *TForm1::qoStrToPChar(quint8 *&pcDIST, const QString &txSOUR) {
    // One code unit at a time: a double-byte character keeps only its first
    // byte, and each half of a surrogate pair is converted alone.
    const QByteArray bytes = vorlo::platform::FirstBytePerCodeUnit(txSOUR);
    std::copy(bytes.cbegin(), bytes.cend(), pcDIST);
    pcDIST[bytes.size()] = 0;
    return pcDIST;
}
