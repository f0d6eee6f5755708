/*
 * Holds one qint64 and shows it in the radix, digit count and sign mode set on the field; every
 * conversion goes through QoInt64Conv. A direct write of the value and each parsed text (typed,
 * confirmed with Enter or on leaving, or read from the settings file) end in SetfQoInt64Sub. That
 * method formats the value, records both conversion codes and QoError, and updates the box. The
 * setting writers only recompute the published range.
 */
#include "QoEditInt64_v002.h"

#include "QoIniFile.h"
#include "TQoSysUtils_v005.h"

// The range stays unset (0, 0, empty) until a setting is assigned: a field
// loaded with a window gets it from its settings, one created in code later.
TQoEditInt64::TQoEditInt64(QWidget *parent) : TQoEditConfirm(parent) {}

void TQoEditInt64::SetfQoType(TQoType ValueType) {
    // The type is normalised first and the digit count is clamped against it, because the allowed
    // count depends on the radix; the range is computed last, from both.
    fQoType = QoInt64Conv::NormalType(ValueType);
    fQoDigit = QoInt64Conv::ClampDigit(fQoType, fQoDigit);
    SetfMinfMax();
}

void TQoEditInt64::SetfQoMinus(bool Value) {
    fQoMinus = Value;
    SetfMinfMax();
}

void TQoEditInt64::SetfQoDigit(qint32 Value) {
    fQoDigit = QoInt64Conv::ClampDigit(fQoType, Value);
    SetfMinfMax();
}

void TQoEditInt64::SetfMinfMax() {
    const QoInt64Conv::TQoRange Range = QoInt64Conv::Range(fQoType, fQoMinus, fQoDigit);
    fQoMinValue = Range.MinValue;
    fQoMaxValue = Range.MaxValue;
    fQoMinMax = QoInt64Conv::RangeText(Range);
}

void TQoEditInt64::SetfQoInt64(qint64 Value) {
    // Clearing the parse code first keeps an earlier rejected text from leaving QoError at 1 after
    // a direct write.
    fQoStr2IntErr = 0;
    SetfQoInt64Sub(Value);
}

void TQoEditInt64::SetfQoInt64Sub(qint64 Value) {
    qint32 Flg = 0;
    QString Text;
    switch (fQoType) {
    case TQoType::Bin:
        Text = Dec2StrBin(Value, Flg);
        break;
    case TQoType::Hex:
        Text = Dec2StrHex(Value, Flg);
        break;
    default:
        Text = Dec2StrDec(Value, Flg);
        break;
    }
    fQoInt2StrErr = Flg;
    // A positive formatting code with a parse code of 0 still gives 1.
    fQoError = (fQoStr2IntErr > 0 || fQoInt2StrErr > 0) ? 1 : 0;
    // An out-of-range value is kept and shown; only the code says so.
    fQoInt64 = Value;
    if (fQoSpace)
        Text.prepend(u' ');
    // Only a real change of the shown text may raise textChanged.
    if (text() != Text)
        setText(Text);
    // Updated even when the box already showed this text, so QoText always matches the last
    // formatting.
    fQoText = Text;
}

void TQoEditInt64::SetQoText(const QString &Text) {
    qint32 Flg = 0;
    qint64 Value = 0;
    switch (fQoType) {
    case TQoType::Bin:
        Value = StrBin2Dec(Text, Flg);
        break;
    case TQoType::Hex:
        Value = StrHex2Dec(Text, Flg);
        break;
    default:
        Value = StrDec2Dec(Text, Flg);
        break;
    }
    // A rejected text falls back to the current value, so the box is rewritten with its previous
    // text. The parse code is stored before the call so that QoError counts it.
    if (Flg > 0)
        Value = fQoInt64;
    fQoStr2IntErr = Flg;
    SetfQoInt64Sub(Value);
}

void TQoEditInt64::QoStr2Int64() {
    SetQoText(text());
}

QString TQoEditInt64::Dec2StrDec(qint64 Value, qint32 &Flg) const {
    return QoInt64Conv::Dec2StrDec(Value, fQoDigit, fQoMinus, Flg);
}

qint64 TQoEditInt64::StrDec2Dec(const QString &Text, qint32 &Flg) const {
    // Decimal parsing takes no digit count, unlike the binary and hex parsing.
    return QoInt64Conv::StrDec2Dec(Text, fQoMinus, Flg);
}

QString TQoEditInt64::Dec2StrBin(qint64 Value, qint32 &Flg) const {
    return QoInt64Conv::Dec2StrBin(Value, fQoDigit, fQoMinus, Flg);
}

qint64 TQoEditInt64::StrBin2Dec(const QString &Text, qint32 &Flg) const {
    return QoInt64Conv::StrBin2Dec(Text, fQoDigit, fQoMinus, Flg);
}

QString TQoEditInt64::Dec2StrHex(qint64 Value, qint32 &Flg) const {
    return QoInt64Conv::Dec2StrHex(Value, fQoDigit, fQoMinus, Flg);
}

qint64 TQoEditInt64::StrHex2Dec(const QString &Text, qint32 &Flg) const {
    return QoInt64Conv::StrHex2Dec(Text, fQoDigit, fQoMinus, Flg);
}

void TQoEditInt64::QoExecute(QObject *Sender) {
    Q_UNUSED(Sender);
    emit OnQoExecute(this);
}

void TQoEditInt64::KeyPress(QChar &Key) {
    if (Key != QChar(EnterChar))
        return;
    Key = QChar();
    if (!ShowsNothingReadOnly())
        SetQoText(text());
    selectAll();
    // Raised after every Enter, a rejected text included: the handler reads
    // QoError to tell.
    QoExecute(this);
}

void TQoEditInt64::QoSaveIniClear() {
    // After a confirm with QoSpace set, the saved text carries its leading space.
    SaveIniFileClear(objectName(), text());
}

void TQoEditInt64::QoSaveIniAdd() {
    SaveIniFileAdd(objectName(), text());
}

void TQoEditInt64::QoReadIni() {
    SetQoText(ReadIniFile(objectName()));
}

void TQoEditInt64::SaveIniFileClear(const QString &KeyText, const QString &Text) {
    QoIniFile::SaveIniFileClear(fQoIniFName, KeyText, Text);
}

void TQoEditInt64::SaveIniFileAdd(const QString &KeyText, const QString &Text) {
    QoIniFile::SaveIniFileAdd(fQoIniFName, KeyText, Text);
}

QString TQoEditInt64::ReadIniFile(const QString &KeyText) const {
    return QoIniFile::ReadIniFile<QoSysUtils_v005::TQoSysUtils>(fQoIniFName, KeyText);
}
