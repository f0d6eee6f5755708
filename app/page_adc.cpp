// "ADC": voltage and current on the board's REN pin.
#include "form_layout.h"
#include "qoGpibEValMain_v001.h"

#include "QoEditExtendedA.h"

#include <QLineEdit>

using namespace vorlo::ui;

namespace {
// Voltage and current: engineering values with an SI prefix, two places.
TQoEditExtendedA *NewValueField(QWidget *parent, const char *name, TQoUnit unit, int left,
                                int top) {
    auto *field = new TQoEditExtendedA(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setGeometry(left, top, 97, 21);
    field->SetfQoUnit(unit);
    field->SetfQoSubUnit(true);
    field->SetfQoValueSpace(true);
    field->SetfQoUnitSpace(true);
    field->SetfQoKakko(false);
    field->SetfQoPMFlag(false);
    field->SetfQoDecPoint(2);
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::ClickFocus);
    PaintButtonFace(field);
    return field;
}

// The REN pin converter: 10 bits over 5 V, read as two bytes.
constexpr long double kAdcFullScaleVolts = 5.0L;
constexpr long double kAdcFullScaleCount = 1023.0L;
constexpr quint8 kRenPortBit = 0x40;
constexpr int kOnResistanceByte = 1;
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
    QoEditExtendedA1 = NewValueField(p, "QoEditExtendedA1", TQoUnit::V, 200, 24);
    Label33 = NewLabel(p, "Label33", QStringLiteral("電流 :"), 163, 54);
    QoEditExtendedA2 = NewValueField(p, "QoEditExtendedA2", TQoUnit::A, 200, 51);
}

void TForm1::MeasADC() {
    if (!BeginBoardPageRefresh(TabSht_ADC))
        return;
    quint8 high = 0;
    quint8 low = 0;
    drv_.qoadc(&high, &low);
    QoEditInt6430->SetfQoInt64(high);
    QoEditInt6439->SetfQoInt64(low);
    QoEditInt6440->SetfQoInt64(high * 256 + low);
    QoEditExtendedA1->SetfQoExtended(static_cast<long double>(QoEditInt6440->QoInt64()) *
                                     kAdcFullScaleVolts / kAdcFullScaleCount);

    quint8 ports = 0;
    quint8 unused = 0;
    drv_.qogetpot(&ports, &unused, 1);
    const int renPort = (ports & kRenPortBit) != 0 ? 1 : 0;
    QoEditInt642->SetfQoInt64(renPort);
    if (renPort == 1)
        return; // no current flows: the field stays empty

    const quint8 ohms = drv_.qoredrom61(0).bt[kOnResistanceByte];
    // With no ON resistance on record there is no current to compute; the
    // field stays empty rather than showing a division by zero.
    if (ohms == 0)
        return;
    QoEditExtendedA2->SetfQoExtended(QoEditExtendedA1->QoExtended() / ohms);
}
