// "EEPROM": the board's own settings, read, range-checked, written back, reset.
#include "form_layout.h"
#include "qoGpibEValMain_v001.h"

#include <QFrame>
#include <QTabWidget>

using namespace vorlo::ui;

namespace {
// Byte positions in the settings block.
enum SettingsByte : int {
    // Positions follow the board's block, not the page's top-to-bottom order: the firmware major
    // and minor sit at 3 and 5, on either side of the timeout at 4.
    kOwnAddress = 0,
    kOnResistance = 1,
    kTerminator = 2,
    kFirmwareMajor = 3,
    kTimeout = 4,
    kFirmwareMinor = 5,
    kDefaultPort = 6,
    kErrorDialogOff = 7,
    kMonitorAddress = 8,
};

// Each terminator check box owns one bit of byte 2, so the boxes combine freely; LF and EOI both
// checked give 0x01 | 0x04 = 0x05.
constexpr quint8 kTermLF = 0x01;
constexpr quint8 kTermCRLF = 0x02;
constexpr quint8 kTermEOI = 0x04;
// Bit 0 of byte 7 belongs to the box for functions without a return value and bit 1 to the one
// with, the reverse of their order on the page.
constexpr quint8 kErrWithoutReturn = 0x01;
constexpr quint8 kErrWithReturn = 0x02;
// Only this exact value in byte 6 selects controller plus talker; any other value reads as all
// ports input.
constexpr quint8 kPortControllerTalker = 1;

// Keeps the low eight bits of the field's value before it goes into a byte of the block; 300
// (0x12C) is stored as 0x2C, which is 44, and -1 as 255.
quint8 LowByte(const TQoEditInt64 *field) {
    return static_cast<quint8>(field->QoInt64() & 0xFF);
}
} // namespace

void TForm1::BuildPageEEPROM() {
    QWidget *p = PageContent(TabSht_EEROM);
    Label6 =
        NewLabel(p, "Label6", QStringLiteral("PICマイコンの EEPROM の 読出し と 書込み"), 3, 3);
    Button13 = NewButton(p, "Button13", QStringLiteral("初期化"), 231, 0, 75, 19);
    Label7 = NewLabel(p, "Label7", QStringLiteral("ファーム バージョン   メジャー ："), 3, 30);
    QoEditInt6412 = NewIntField(p, "QoEditInt6412", 146, 26, 45, 21, true);
    Label19 = NewLabel(p, "Label19", QStringLiteral("マイナー："), 203, 30);
    QoEditInt649 = NewIntField(p, "QoEditInt649", 253, 26, 45, 21, true);
    Label20 = NewLabel(p, "Label20", QStringLiteral("GPIB マイ アドレス ："), 3, 57);
    QoEditInt6416 = NewIntField(p, "QoEditInt6416", 98, 53, 47, 21);
    Label21 = NewLabel(p, "Label21", QStringLiteral("(0～30)"), 151, 57);
    Label23 = NewLabel(p, "Label23", QStringLiteral("GPIB 終端コード ："), 3, 88);
    CBox_LF = NewCheckBox(p, "CBox_LF", QStringLiteral("LF"), 92, 84, 37, 21);
    CBox_CRLF = NewCheckBox(p, "CBox_CRLF", QStringLiteral("CR+LF"), 130, 84, 55, 21);
    CBox_EOI = NewCheckBox(p, "CBox_EOI", QStringLiteral("EOI"), 192, 84, 55, 21);
    Label24 = NewLabel(p, "Label24", QStringLiteral("GPIB タイム アウト (sec) ："), 3, 115);
    QoEditInt6421 = NewIntField(p, "QoEditInt6421", 124, 111, 47, 21);
    Label25 = NewLabel(p, "Label25", QStringLiteral("(1～30  整数)"), 177, 115);

    // A panel of its own, so its two radio buttons form a group apart from
    // every other button on the page.
    Panel1 = new QFrame(p);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel1->setGeometry(0, 138, 345, 21);
    Label26 = NewLabel(Panel1, "Label26", QStringLiteral("ポート設定 (デフォルト) ："), 3, 2);
    RBtn_PortCnt = NewRadioButton(Panel1, "RBtn_PortCnt", QStringLiteral("コントローラ + トーカー"),
                                  125, 0, 131, 17);
    RBtn_PortInp =
        NewRadioButton(Panel1, "RBtn_PortInp", QStringLiteral("全ポート入力"), 262, 0, 83, 17);
    TabToCheckedRadio(Panel1);

    Label27 = NewLabel(p, "Label27", QStringLiteral("エラーダイアログ OFF ："), 3, 165);
    CBox_ErrWRet =
        NewCheckBox(p, "CBox_ErrWRet", QStringLiteral("エラー戻値が有る関数"), 113, 161, 125, 21);
    CBox_ErrWoRet =
        NewCheckBox(p, "CBox_ErrWoRet", QStringLiteral("エラー戻値が無い関数"), 244, 161, 126, 21);
    Label28 = NewLabel(p, "Label28", QStringLiteral("GPIB モニタ マイ アドレス ："), 3, 192);
    QoEditInt6431 = NewIntField(p, "QoEditInt6431", 130, 188, 47, 21);
    Label29 = NewLabel(p, "Label29", QStringLiteral("(0～255  整数)"), 183, 192);
    Label30 = NewLabel(p, "Label30", QStringLiteral("MOS FET ON 抵抗 (Ω) ："), 3, 219);
    QoEditInt6441 = NewIntField(p, "QoEditInt6441", 130, 215, 47, 21);
    Label31 = NewLabel(p, "Label31", QStringLiteral("(0～255  整数)"), 183, 219);
    Button9 = NewButton(p, "Button9", QStringLiteral("OK"), 70, 256, 75, 25);

    // The two firmware fields are read-only and skipped by Tab.
    QWidget *order[] = {QoEditInt6416, CBox_LF,      CBox_CRLF,    CBox_EOI,      QoEditInt6421,
                        RBtn_PortCnt,  RBtn_PortInp, CBox_ErrWRet, CBox_ErrWoRet, QoEditInt6431,
                        QoEditInt6441, Button9,      Button13};
    // Each call puts order[i] right after order[i - 1], so one pass chains the whole list from the
    // address field to Button13; starting at 1 gives every call a predecessor.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Only the four editable number fields get a range check on execute; the firmware fields and check
// boxes need none.
void TForm1::ConnectPageEEPROM() {
    connect(Button9, &QPushButton::clicked, this, [this] { Button9Click(Button9); });
    connect(Button13, &QPushButton::clicked, this, [this] { Button13Click(Button13); });
    connect(QoEditInt6416, &TQoEditInt64::OnQoExecute, this, &TForm1::QoEditInt6416QoExecute);
    connect(QoEditInt6421, &TQoEditInt64::OnQoExecute, this, &TForm1::QoEditInt6421QoExecute);
    connect(QoEditInt6431, &TQoEditInt64::OnQoExecute, this, &TForm1::QoEditInt6431QoExecute);
    connect(QoEditInt6441, &TQoEditInt64::OnQoExecute, this, &TForm1::QoEditInt6441QoExecute);
}

// BeginBoardPageRefresh clears the page and returns false when no board answers, leaving the
// page's content hidden and lastSettings_ as it was.
void TForm1::ReadEEPROM() {
    if (!BeginBoardPageRefresh(TabSht_EEROM))
        return;
    const qoTRByt61 block = drv_.qoredrom61(0);
    // Button9Click starts from this copy, so the read must come before any write from this page.
    lastSettings_ = block;
    const auto *bt = block.bt;
    QoEditInt6416->SetfQoInt64(bt[kOwnAddress]);
    QoEditInt6441->SetfQoInt64(bt[kOnResistance]);
    CBox_LF->setChecked((bt[kTerminator] & kTermLF) != 0);
    CBox_CRLF->setChecked((bt[kTerminator] & kTermCRLF) != 0);
    CBox_EOI->setChecked((bt[kTerminator] & kTermEOI) != 0);
    QoEditInt6412->SetfQoInt64(bt[kFirmwareMajor]);
    QoEditInt6421->SetfQoInt64(bt[kTimeout]);
    QoEditInt649->SetfQoInt64(bt[kFirmwareMinor]);
    // A byte other than 1 checks all ports input, and a later OK writes 0 back in its place.
    if (bt[kDefaultPort] == kPortControllerTalker)
        RBtn_PortCnt->setChecked(true);
    else
        RBtn_PortInp->setChecked(true);
    CBox_ErrWRet->setChecked((bt[kErrorDialogOff] & kErrWithReturn) != 0);
    CBox_ErrWoRet->setChecked((bt[kErrorDialogOff] & kErrWithoutReturn) != 0);
    QoEditInt6431->SetfQoInt64(bt[kMonitorAddress]);
}

// Bounds are inclusive. Out of range, the block is read from the board again, which also refreshes
// lastSettings_, and the field gets back the board's byte; a timeout of 0 against 1 to 30, for
// example, shows the error and then whatever byte 4 holds.
void TForm1::CheckSettingRange(TQoEditInt64 *field, qint64 low, qint64 high, const QString &message,
                               int byteIndex) {
    const qint64 value = field->QoInt64();
    if (value >= low && value <= high)
        return;
    // The error box comes first, so the field keeps the rejected value until it is closed.
    boxes_.ErrorBox(message);
    lastSettings_ = drv_.qoredrom61(0);
    field->SetfQoInt64(lastSettings_.bt[byteIndex]);
}

// Each of the four handlers passes its own range and the byte that holds the board's value for
// that field.
void TForm1::QoEditInt6416QoExecute(QObject *) {
    CheckSettingRange(QoEditInt6416, 0, 30, QStringLiteral("GPIBアドレス設定範囲は 0～30 です"),
                      kOwnAddress);
}

void TForm1::QoEditInt6421QoExecute(QObject *) {
    CheckSettingRange(QoEditInt6421, 1, 30, QStringLiteral("タイムアウトの設定範囲は 1～30 です"),
                      kTimeout);
}

void TForm1::QoEditInt6431QoExecute(QObject *) {
    CheckSettingRange(QoEditInt6431, 0, 255,
                      QStringLiteral("モニタ用 GPIB アドレスの設定範囲は 0～255 です"),
                      kMonitorAddress);
}

void TForm1::QoEditInt6441QoExecute(QObject *) {
    CheckSettingRange(QoEditInt6441, 0, 255,
                      QStringLiteral("MOS FET ON抵抗 の設定範囲は 0～255 です"), kOnResistance);
}

// Every shown field is written, the read-only firmware fields too, and values outside a byte are
// cut by LowByte rather than checked again here.
void TForm1::Button9Click(QObject *) {
    // Bytes the page does not show travel back as the board last gave them.
    qoTRByt61 block = lastSettings_;
    auto *bt = block.bt;
    bt[kOwnAddress] = LowByte(QoEditInt6416);
    bt[kOnResistance] = LowByte(QoEditInt6441);
    bt[kTerminator] = static_cast<quint8>((CBox_LF->isChecked() ? kTermLF : 0) |
                                          (CBox_CRLF->isChecked() ? kTermCRLF : 0) |
                                          (CBox_EOI->isChecked() ? kTermEOI : 0));
    bt[kFirmwareMajor] = LowByte(QoEditInt6412);
    bt[kTimeout] = LowByte(QoEditInt6421);
    bt[kFirmwareMinor] = LowByte(QoEditInt649);
    bt[kDefaultPort] = RBtn_PortCnt->isChecked() ? kPortControllerTalker : 0;
    bt[kErrorDialogOff] = static_cast<quint8>((CBox_ErrWoRet->isChecked() ? kErrWithoutReturn : 0) |
                                              (CBox_ErrWRet->isChecked() ? kErrWithReturn : 0));
    bt[kMonitorAddress] = LowByte(QoEditInt6431);
    // After the write the page moves to MCHP; SetActivePage blocks the page-change signal, so no
    // refresh of any page follows.
    drv_.qowrtrom61(0, block);
    SetActivePage(TabSht_MCHP);
}

void TForm1::Button13Click(QObject *) {
    // A declined warning leaves the board untouched.
    if (!boxes_.WarningBox(QStringLiteral("EEPROMの値を初期化してもよろしいですか？")))
        return;
    // The board resets its own settings; reading them back afterwards shows them and makes them
    // the base for the next OK.
    drv_.qowrtdef();
    ReadEEPROM();
}
