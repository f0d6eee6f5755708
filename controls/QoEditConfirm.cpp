#include "QoEditConfirm.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QValidator>

#include <limits>

class TQoEditConfirm::TSingleLine : public QValidator {
public:
    using QValidator::QValidator;

    // What was just inserted ends at the cursor: from its first line break up
    // to the cursor is dropped. A line break after the cursor (set by a
    // program, not inserted) goes alone.
    State validate(QString &Input, int &Pos) const override {
        for (qsizetype Break = FirstBreak(Input); Break >= 0; Break = FirstBreak(Input)) {
            if (Pos > Break) {
                Input.remove(Break, Pos - Break);
                Pos = static_cast<int>(Break);
            } else {
                Input.remove(Break, 1);
            }
        }
        return Acceptable;
    }

private:
    static qsizetype FirstBreak(const QString &Text) {
        for (qsizetype I = 0; I < Text.size(); ++I)
            if (Text.at(I) == u'\r' || Text.at(I) == u'\n')
                return I;
        return -1;
    }
};

TQoEditConfirm::TSingleLine *TQoEditConfirm::InstallSingleLine(QLineEdit *Edit) {
    auto *Validator = new TSingleLine(Edit);
    Edit->setValidator(Validator);
    return Validator;
}

TQoEditConfirm::TQoEditConfirm(QWidget *parent) : QLineEdit(parent) {
    // The box's own default cuts text at 32,767 characters without notice.
    setMaxLength(std::numeric_limits<int>::max());
}

void TQoEditConfirm::DoExit() {
    QChar Key(EnterChar);
    KeyPress(Key);
}

void TQoEditConfirm::keyPressEvent(QKeyEvent *Event) {
    fOperatorIn = true;
    QChar Key;
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter)
        Key = QChar(EnterChar);
    else if (Event->text().size() == 1)
        Key = Event->text().at(0);
    else {
        QLineEdit::keyPressEvent(Event);
        return;
    }
    const QChar Given = Key;
    KeyPress(Key);
    if (Key.isNull()) {
        Event->accept();
        return;
    }
    if (Key == Given) {
        QLineEdit::keyPressEvent(Event);
        return;
    }
    // A handler that replaced the character: the box gets the new one, by
    // the ordinary path so that read-only and the validator still apply.
    QKeyEvent Replaced(Event->type(), Qt::Key_unknown, Event->modifiers(), QString(Key),
                       Event->isAutoRepeat());
    QLineEdit::keyPressEvent(&Replaced);
    Event->setAccepted(Replaced.isAccepted());
}

void TQoEditConfirm::mousePressEvent(QMouseEvent *Event) {
    fOperatorIn = true;
    QLineEdit::mousePressEvent(Event);
}

void TQoEditConfirm::focusInEvent(QFocusEvent *Event) {
    QLineEdit::focusInEvent(Event);
    switch (Event->reason()) {
    case Qt::MouseFocusReason:
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        fOperatorIn = true;
        break;
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
        // Coming back to the window or from a menu: still whoever was here.
        break;
    default:
        fOperatorIn = false;
        break;
    }
}

void TQoEditConfirm::focusOutEvent(QFocusEvent *Event) {
    QLineEdit::focusOutEvent(Event);
    // The window losing activation (an error box opened by the execute
    // handler, say) or a pop-up menu is not leaving the field; reacting to it
    // would run the handler again from inside itself.
    if (Event->reason() == Qt::ActiveWindowFocusReason || Event->reason() == Qt::PopupFocusReason)
        return;
    if (!fOperatorIn)
        return;
    fOperatorIn = false;
    DoExit();
}
