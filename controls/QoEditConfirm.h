#pragma once

#include <QLineEdit>

// What both edit fields share: every typed character goes through the
// field's own KeyPress, where Enter confirms the text; leaving a field the
// operator was in confirms it the same way.
class TQoEditConfirm : public QLineEdit {
    Q_OBJECT
public:
    explicit TQoEditConfirm(QWidget *parent = nullptr);

protected:
    static constexpr char16_t EnterChar = 13;

    // Every typed character passes through here; setting Key to the null
    // character swallows it, another character replaces it.
    virtual void KeyPress(QChar &Key) = 0;
    // Leaving the field does all that Enter does, through KeyPress.
    virtual void DoExit();

    // A read-only field whose text the program emptied shows nothing: there
    // is no typed text to confirm, and re-reading would bring back a value
    // the program meant to hide.
    bool ShowsNothingReadOnly() const { return isReadOnly() && text().isEmpty(); }

    void keyPressEvent(QKeyEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void focusInEvent(QFocusEvent *Event) override;
    void focusOutEvent(QFocusEvent *Event) override;

private:
    // Whether the operator is in the field: came in by mouse or keyboard, or
    // typed in it. Focus the program or the toolkit moved here (a page
    // change, a hidden control passing it on) is not the operator's, and
    // leaving such a field confirms nothing.
    bool fOperatorIn = false;

    // Keeps a paste or a drop to what comes before its first line break, as a
    // single-line box does: a line break in the text would reach a saved
    // settings line. Installed with every field; owned by it.
    class TSingleLine;
    static TSingleLine *InstallSingleLine(QLineEdit *Edit);
    TSingleLine *const fSingleLine = InstallSingleLine(this);
};
