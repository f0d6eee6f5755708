// "GOUT GINP": a line of text to an instrument and its answer back.
#include "form_layout.h"
#include "qoGpibEValMain_v001.h"

#include <QPlainTextEdit>

using namespace vorlo::ui;

void TForm1::BuildPageGoutGinp() {
    QWidget *p = PageContent(TabSheet5);
    Label3 = NewLabel(p, "Label3", QStringLiteral("GPIB テキストの 送信 と 受信"), 3, 5);
    Label2 = NewLabel(p, "Label2", QStringLiteral("測定器アドレス："), 164, 5);
    QoEditInt6411 = NewIntField(p, "QoEditInt6411", 248, 3, 37, 21);
    Button11 = NewButton(p, "Button11", QStringLiteral("送信"), 3, 28, 46, 25,
                         QStringLiteral("GPIB データ送信"));
    Memo2 = new QPlainTextEdit(p);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setGeometry(55, 30, 427, 89);
    Button20 = NewButton(p, "Button20", QStringLiteral("受信"), 3, 125, 46, 25,
                         QStringLiteral("GPIB データ受信"));
    Memo3 = new QPlainTextEdit(p);
    Memo3->setObjectName(QStringLiteral("Memo3"));
    Memo3->setGeometry(55, 125, 427, 88);
    Memo3->setFocusPolicy(Qt::ClickFocus);
}
