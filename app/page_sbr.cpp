// "SBR": one serial poll combined with a mask.
#include "form_layout.h"
#include "qoGpibEValMain_v001.h"

using namespace vorlo::ui;

void TForm1::BuildPageSBR() {
    QWidget *p = PageContent(TabSht_SBR);
    Label36 = NewLabel(p, "Label36",
                       QStringLiteral("シリアル ポール (SPL) を送信し、測定器の "
                                      "ステータ・バイト・レジスタ の値を読む"),
                       3, 5);
    Label37 = NewLabel(p, "Label37", QStringLiteral("測定器のアドレス (ADRS) ："), 0, 31);
    // This address is copied to and from the other pages' address fields by ConnectAddressSharing
    // whenever one of them executes.
    QoEditInt643 = NewIntField(p, "QoEditInt643", 137, 27, 37, 21, false, TQoType::Dec,
                               QStringLiteral("シリアルポール対象 アドレス"));
    Label38 = NewLabel(p, "Label38", QStringLiteral("SPL結果 と and する値 (DET)："), 3, 57);
    QoEditInt644 = NewIntField(p, "QoEditInt644", 152, 54, 37, 21, false, TQoType::Dec,
                               QStringLiteral("シリアル ポールの結果と and をとる値"));
    Label39 = NewLabel(p, "Label39", QStringLiteral("エラー フラグ (ERR)："), 3, 86);
    QoEditInt645 = NewIntField(p, "QoEditInt645", 101, 83, 37, 21, true, TQoType::Hex,
                               QStringLiteral("エラーフラグ (hex)"));
    Label40 = NewLabel(p, "Label40", QStringLiteral("qogsbr(ADRS, DET)"), 3, 115);
    Button3 = NewButton(p, "Button3", QStringLiteral("実行"), 101, 110, 75, 25);
    Label41 = NewLabel(p, "Label41", QStringLiteral("qogsbrf(ADRS, DET)"), 3, 146);
    Button5 = NewButton(p, "Button5", QStringLiteral("実行"), 101, 141, 75, 25);
    Label42 = NewLabel(p, "Label42", QStringLiteral("結果："), 3, 175);
    QoEditInt646 = NewIntField(p, "QoEditInt646", 39, 172, 37, 21, true, TQoType::Hex,
                               QStringLiteral("and の結果、該当ビット=1の時に結果=1"));
}

void TForm1::ConnectPageSBR() {
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(Button3); });
    connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(Button5); });
}

// Address and mask both go to the driver as their low byte; with the start-up mask 16 (0x10), only
// bit 4 of the poll result can survive the and.
void TForm1::Button3Click(QObject *) {
    const auto address = static_cast<quint8>(QoEditInt643->QoInt64() & 0xFF);
    const auto det = static_cast<quint8>(QoEditInt644->QoInt64() & 0xFF);
    // Only the result field changes here; the error flag field keeps whatever it last showed.
    QoEditInt646->SetfQoInt64(drv_.qogsbr(address, det));
}

// The flag starts at 0 before the call and is shown in the hex error field beside the masked
// result.
void TForm1::Button5Click(QObject *) {
    const auto address = static_cast<quint8>(QoEditInt643->QoInt64() & 0xFF);
    const auto det = static_cast<quint8>(QoEditInt644->QoInt64() & 0xFF);
    qint16 flag = 0;
    const quint8 result = drv_.qogsbrf(address, det, &flag);
    QoEditInt646->SetfQoInt64(result);
    QoEditInt645->SetfQoInt64(flag);
}
