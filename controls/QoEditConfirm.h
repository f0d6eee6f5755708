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
};
