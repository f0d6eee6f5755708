#pragma once

#include <QLineEdit>

// What both edit fields share: every typed character goes through the
// field's own KeyPress, where Enter confirms the text; leaving the field
// confirms it the same way.
class TQoEditConfirm : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

protected:
    static constexpr char16_t EnterChar = 13;

    // Every typed character passes through here; setting Key to the null
    // character swallows it, another character replaces it.
    virtual void KeyPress(QChar &Key) = 0;
    // Leaving the field does all that Enter does, through KeyPress.
    virtual void DoExit();

    void keyPressEvent(QKeyEvent *Event) override;
    void focusOutEvent(QFocusEvent *Event) override;

private:
    // Keeps a paste or a drop to what comes before its first line break, as a
    // single-line box does: a line break in the text would reach a saved
    // settings line. Installed with every field; owned by it.
    class TSingleLine;
    static TSingleLine *InstallSingleLine(QLineEdit *Edit);
    TSingleLine *const fSingleLine = InstallSingleLine(this);
};
