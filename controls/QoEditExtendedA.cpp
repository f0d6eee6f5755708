/*
 * Holds one long double and keeps the box showing it. Each write of the value or of a display
 * setting renders it anew through QoExtendedAConv with the platform's decimal separator. Typed
 * text and stored text are read back through that same converter. Enter, and leaving the field
 * through the base class's DoExit, both reach KeyPress, which reads the text and raises
 * OnQoExecute.
 */
#include "QoEditExtendedA.h"

#include "QoIniFile.h"
#include "TQoSysUtils_v009.h"
#include "decimal_point.h"

TQoEditExtendedA::TQoEditExtendedA(QWidget *parent) : TQoEditConfirm(parent) {}

// Gathers the display settings into one record, so that each render uses the same values.
QoExtendedAConv::TQoFormat TQoEditExtendedA::Format() const {
    QoExtendedAConv::TQoFormat Result;
    Result.Unit = fQoUnit;
    Result.SubUnit = fQoSubUnit;
    Result.ValueSpace = fQoValueSpace;
    Result.UnitSpace = fQoUnitSpace;
    Result.Kakko = fQoKakko;
    Result.PMFlag = fQoPMFlag;
    Result.DecPoint = fQoDecPoint;
    return Result;
}

void TQoEditExtendedA::SetTextFromExtended() {
    const QString Text =
        QoExtendedAConv::Render(fQoExtended, Format(), vorlo::platform::DecimalSeparator());
    // Only a real change of the shown text may raise textChanged.
    if (text() != Text)
        setText(Text);
}

void TQoEditExtendedA::SetQoExtended(long double Value) {
    fQoExtended = Value;
    SetTextFromExtended();
}

// An unreadable text falls through to SetTextFromExtended, which overwrites it with the stored
// value, so the box does not keep text that disagrees with QoExtended.
void TQoEditExtendedA::SetQoExtendedFromText(const QString &TextA) {
    const std::optional<long double> Value =
        QoExtendedAConv::ReadText(TextA, vorlo::platform::DecimalSeparator());
    if (Value)
        SetQoExtended(*Value);
    else
        SetTextFromExtended();
}

void TQoEditExtendedA::SetfQoUnit(TQoUnit Value) {
    fQoUnit = Value;
    SetTextFromExtended();
}

void TQoEditExtendedA::SetfQoSubUnit(bool Value) {
    fQoSubUnit = Value;
    SetTextFromExtended();
}

void TQoEditExtendedA::SetfQoValueSpace(bool Value) {
    fQoValueSpace = Value;
    SetTextFromExtended();
}

void TQoEditExtendedA::SetfQoUnitSpace(bool Value) {
    fQoUnitSpace = Value;
    SetTextFromExtended();
}

void TQoEditExtendedA::SetfQoKakko(bool Value) {
    fQoKakko = Value;
    SetTextFromExtended();
}

void TQoEditExtendedA::SetfQoPMFlag(bool Value) {
    fQoPMFlag = Value;
    SetTextFromExtended();
}

void TQoEditExtendedA::SetfQoDecPoint(qint32 Value) {
    // The clamped value is what gets stored, so QoDecPoint reads back the setting that is actually
    // used rather than the one that was asked for.
    fQoDecPoint = QoExtendedAConv::ClampDecPoint(Value);
    SetTextFromExtended();
}

void TQoEditExtendedA::QoExecute(QObject *Sender) {
    Q_UNUSED(Sender);
    emit OnQoExecute(this);
}

void TQoEditExtendedA::KeyPress(QChar &Key) {
    if (Key != QChar(EnterChar))
        return;
    // Nulling the key makes the base class accept the event without passing Enter on to the box.
    Key = QChar();
    if (!ShowsNothingReadOnly())
        SetQoExtendedFromText(text());
    selectAll();
    // Raised after every Enter, an unreadable text included.
    QoExecute(this);
}

void TQoEditExtendedA::QoSaveIniClear() {
    // Saves the value's general text rather than text(), so a prefix, a unit or unconfirmed typing
    // never reaches the file.
    SaveIniFileClear(objectName(), QoExtendedAConv::GeneralText(
                                       fQoExtended, vorlo::platform::DecimalSeparator()));
}

void TQoEditExtendedA::QoSaveIniAdd() {
    SaveIniFileAdd(objectName(),
                   QoExtendedAConv::GeneralText(fQoExtended, vorlo::platform::DecimalSeparator()));
}

void TQoEditExtendedA::QoReadIni() {
    SetQoExtendedFromText(ReadIniFile(objectName()));
}

void TQoEditExtendedA::SaveIniFileClear(const QString &KeyText, const QString &Text) {
    QoIniFile::SaveIniFileClear(fQoIniFName, KeyText, Text);
}

void TQoEditExtendedA::SaveIniFileAdd(const QString &KeyText, const QString &Text) {
    QoIniFile::SaveIniFileAdd(fQoIniFName, KeyText, Text);
}

QString TQoEditExtendedA::ReadIniFile(const QString &KeyText) const {
    return QoIniFile::ReadIniFile<QoSysUtils_v009::TQoSysUtils>(fQoIniFName, KeyText);
}
