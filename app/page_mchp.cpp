// "MCHP": the version of the chip maker's USB driver.
#include "form_layout.h"
#include "qoGpibEValMain_v001.h"

using namespace vorlo::ui;

void TForm1::BuildPageMCHP() {
    QWidget *p = PageContent(TabSht_MCHP);
    Label1 = NewLabel(
        p, "Label1",
        QStringLiteral("マイクロチップ・テクノロジー社 ドライバー・ソフト の バージョン"), 11, 14);
    Button1 = NewButton(p, "Button1", QStringLiteral("Version"), 11, 33, 54, 25,
                        QStringLiteral("マイクロチップ社 USB DLL  バージョン"));
    QoEditInt641 = NewIntField(p, "QoEditInt641", 71, 35, 121, 21, true);
}

void TForm1::ConnectPageMCHP() {
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
}

void TForm1::Button1Click(QObject *) {
    Clr();
    // No board test first: the chip maker's driver answers on its own.
    QoEditInt641->SetfQoInt64(static_cast<qint64>(drv_.qogetmver()));
}
