#pragma once

#include "QoExtendedAConv.h"

#include "QoEditConfirm.h"
#include <QString>
#include <QtGlobal>

class QFocusEvent;
class QKeyEvent;

// An edit box holding one extended-precision value in its base unit, shown
// in engineering notation: sign, mantissa, SI prefix and unit. The host
// writes the value through SetfQoExtended; the operator may type a value
// with prefix and unit and confirm it with Enter or by leaving the field,
// which raises OnQoExecute whether or not the text could be read.
class TQoEditExtendedA : public TQoEditConfirm {
    Q_OBJECT

public:
    // Leaves the box empty: nothing is shown until a property is written.
    explicit TQoEditExtendedA(QWidget *parent = nullptr);

    // Stores and shows the value, also when it is unchanged. Never raises
    // OnQoExecute.
    long double QoExtended() const { return fQoExtended; }
    void SetQoExtended(long double Value);
    void SetfQoExtended(long double Value) { SetQoExtended(Value); }

    // Each setting writer shows the value anew in the new form.
    TQoUnit QoUnit() const { return fQoUnit; }
    void SetfQoUnit(TQoUnit Value);
    bool QoSubUnit() const { return fQoSubUnit; }
    void SetfQoSubUnit(bool Value);
    bool QoValueSpace() const { return fQoValueSpace; }
    void SetfQoValueSpace(bool Value);
    bool QoUnitSpace() const { return fQoUnitSpace; }
    void SetfQoUnitSpace(bool Value);
    bool QoKakko() const { return fQoKakko; }
    void SetfQoKakko(bool Value);
    bool QoPMFlag() const { return fQoPMFlag; }
    void SetfQoPMFlag(bool Value);
    // -1 selects the general number form; other values are clamped to -1..18.
    qint32 QoDecPoint() const { return fQoDecPoint; }
    void SetfQoDecPoint(qint32 Value);

    // Stored only; nothing is shown anew.
    QString QoIniFName() const { return fQoIniFName; }
    void SetfQoIniFName(const QString &Value) { fQoIniFName = Value; }

    // Raises OnQoExecute with the field itself as the sender, whoever asks.
    void QoExecute(QObject *Sender);

    // The settings file named by QoIniFName, keyed by objectName(). Saving
    // writes the value, not the shown text: the general form with the user's
    // decimal separator, no prefix or unit. Clear starts the file anew, Add
    // appends to an existing file. Reading takes the stored text as typed
    // text is taken (the empty text when the file or line is missing, which
    // keeps the value) and raises no OnQoExecute. File failures throw
    // QoIniFile::TQoIniFileError and leave the field as it was.
    void QoSaveIniClear();
    void QoSaveIniAdd();
    void QoReadIni();

signals:
    void OnQoExecute(QObject *Sender);

protected:
    // Shows the stored value in the current form.
    void SetTextFromExtended();
    // Reads TextA into the value; a text that is no number keeps the value.
    // Either way the box ends showing the value.
    void SetQoExtendedFromText(const QString &TextA);

    void SaveIniFileClear(const QString &KeyText, const QString &Text);
    void SaveIniFileAdd(const QString &KeyText, const QString &Text);
    QString ReadIniFile(const QString &KeyText) const;

    // Every typed character passes through here; setting Key to the null
    // character swallows it. Enter (13) reads the text, selects it and raises
    // OnQoExecute; everything else reaches the box unchanged.
    void KeyPress(QChar &Key) override;

private:
    QoExtendedAConv::TQoFormat Format() const;

    long double fQoExtended = 0.0L;
    bool fQoValueSpace = true;
    bool fQoUnitSpace = true;
    bool fQoKakko = false;
    bool fQoPMFlag = false;
    TQoUnit fQoUnit = TQoUnit::None;
    bool fQoSubUnit = true;
    QString fQoIniFName = QStringLiteral("Default.ini");
    qint32 fQoDecPoint = -1;
};
