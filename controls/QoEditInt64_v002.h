#pragma once

#include "QoInt64Conv.h"

#include "QoEditConfirm.h"
#include <QString>
#include <QtGlobal>

class QFocusEvent;
class QKeyEvent;

// An edit box holding one signed 64-bit integer, shown as binary, decimal or
// hexadecimal text. The host writes and reads the value through QoInt64 and
// handles OnQoExecute, which only the operator raises: Enter in the field, or
// leaving it. Conversion outcomes are kept as codes, never shown.
class TQoEditInt64 : public TQoEditConfirm {
    Q_OBJECT

public:
    explicit TQoEditInt64(QWidget *parent = nullptr);

    // Settings. Each writer recomputes the published range, but leaves the
    // shown text and the value alone: the new form appears at the next
    // assignment, Enter or exit.
    TQoType QoType() const { return fQoType; }
    void SetfQoType(TQoType ValueType);
    bool QoMinus() const { return fQoMinus; }
    void SetfQoMinus(bool Value);
    qint32 QoDigit() const { return fQoDigit; }
    void SetfQoDigit(qint32 Value);
    bool QoSpace() const { return fQoSpace; }
    void SetfQoSpace(bool Value) { fQoSpace = Value; }
    QString QoIniFName() const { return fQoIniFName; }
    void SetfQoIniFName(const QString &Value) { fQoIniFName = Value; }

    // Writing the value clears the text-to-value code and shows the value.
    // It never raises OnQoExecute.
    qint64 QoInt64() const { return fQoInt64; }
    void SetfQoInt64(qint64 Value);

    // The text the field last formatted, not what has been typed since.
    QString QoText() const { return fQoText; }
    // Parses Text in the field's radix; a text that cannot be read keeps the
    // previous value. Either way the box ends with the value's canonical text.
    void SetQoText(const QString &Text);

    qint32 QoStr2IntErr() const { return fQoStr2IntErr; }
    qint32 QoInt2StrErr() const { return fQoInt2StrErr; }
    qint32 QoError() const { return fQoError; }
    qint64 QoMinValue() const { return fQoMinValue; }
    qint64 QoMaxValue() const { return fQoMaxValue; }
    QString QoMinVax() const { return fQoMinMax; }

    // Parses the text now in the box, as SetQoText does.
    void QoStr2Int64();

    // The conversions, on this field's digit count and sign mode, whatever
    // its radix. They change nothing in the field.
    QString Dec2StrDec(qint64 Value, qint32 &Flg) const;
    qint64 StrDec2Dec(const QString &Text, qint32 &Flg) const;
    QString Dec2StrBin(qint64 Value, qint32 &Flg) const;
    qint64 StrBin2Dec(const QString &Text, qint32 &Flg) const;
    QString Dec2StrHex(qint64 Value, qint32 &Flg) const;
    qint64 StrHex2Dec(const QString &Text, qint32 &Flg) const;

    // Raises OnQoExecute with the field itself as the sender, whoever asks.
    void QoExecute(QObject *Sender);

    // The settings file named by QoIniFName, keyed by objectName(). Saving
    // writes the box's text as it stands, typed but unconfirmed text
    // included; Clear starts the file anew, Add appends to an existing file.
    // Reading assigns the stored text as SetQoText does (the empty text when
    // the file or the line is missing) and raises no OnQoExecute. File
    // failures throw QoIniFile::TQoIniFileError and leave the field as it was.
    void QoSaveIniClear();
    void QoSaveIniAdd();
    void QoReadIni();

signals:
    void OnQoExecute(QObject *Sender);

protected:
    // Every typed character passes through here; setting Key to the null
    // character swallows it. Enter (13) confirms the text and raises
    // OnQoExecute; everything else reaches the box unchanged.
    void KeyPress(QChar &Key) override;

    void SaveIniFileClear(const QString &KeyText, const QString &Text);
    void SaveIniFileAdd(const QString &KeyText, const QString &Text);
    QString ReadIniFile(const QString &KeyText) const;

private:
    void SetfMinfMax();
    void SetfQoInt64Sub(qint64 Value);

    TQoType fQoType = TQoType::Dec;
    bool fQoMinus = true;
    qint32 fQoDigit = 1;
    qint64 fQoMaxValue = 0;
    qint64 fQoMinValue = 0;
    QString fQoMinMax;
    bool fQoSpace = true;
    qint64 fQoInt64 = 0;
    QString fQoText;
    qint32 fQoStr2IntErr = 0;
    qint32 fQoInt2StrErr = 0;
    qint32 fQoError = 0;
    QString fQoIniFName = QStringLiteral("Default.ini");
};
