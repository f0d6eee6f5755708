#include "form_layout.h"

#include <QPlainTextEdit>
#include <QTextDocument>

namespace vorlo::ui {

namespace {
template <class W> W *Place(W *w, const char *name, int left, int top, int width, int height) {
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(left, top, width, height);
    return w;
}

// Widens a captioned control whose text would not fit its designed width.
template <class W> void WidenToCaption(W *w) {
    const int needed = w->sizeHint().width();
    if (needed > w->width())
        w->resize(needed, w->height());
}
} // namespace

QStringList MemoLines(const QPlainTextEdit *memo) {
    // The raw text keeps every character as typed (the plain-text view would
    // turn a no-break space into a blank); lines end at paragraph or line
    // separators.
    QString text = memo->document()->toRawText();
    if (text.isEmpty())
        return {};
    text.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    text.replace(QChar(QChar::LineSeparator), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void PaintButtonFace(QWidget *w) {
    QPalette palette = w->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    w->setPalette(palette);
}

QLabel *NewLabel(QWidget *parent, const char *name, const QString &caption, int left, int top) {
    auto *label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const QSize size = label->sizeHint();
    constexpr int kDesignedHeight = 13;
    label->setGeometry(left, top + (kDesignedHeight - size.height()) / 2, size.width(),
                       size.height());
    return label;
}

void FitLabelBefore(QLabel *label, int right) {
    const int available = right - label->x();
    const int excess = label->sizeHint().width() - available;
    const auto gaps = label->text().size() - 1;
    if (excess <= 0 || gaps <= 0)
        return;
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, -static_cast<qreal>(excess) / gaps);
    label->setFont(font);
    label->resize(std::min<int>(label->sizeHint().width(), available), label->height());
}

QPushButton *NewButton(QWidget *parent, const char *name, const QString &caption, int left, int top,
                       int width, int height, const QString &hint) {
    auto *button = Place(new QPushButton(caption, parent), name, left, top, width, height);
    if (!hint.isEmpty())
        button->setToolTip(hint);
    return button;
}

QCheckBox *NewCheckBox(QWidget *parent, const char *name, const QString &caption, int left, int top,
                       int width, int height) {
    auto *box = Place(new QCheckBox(caption, parent), name, left, top, width, height);
    WidenToCaption(box);
    return box;
}

QRadioButton *NewRadioButton(QWidget *parent, const char *name, const QString &caption, int left,
                             int top, int width, int height) {
    auto *button = Place(new QRadioButton(caption, parent), name, left, top, width, height);
    WidenToCaption(button);
    return button;
}

TQoEditInt64 *NewIntField(QWidget *parent, const char *name, int left, int top, int width,
                          int height, bool readOnly, TQoType type, const QString &hint) {
    auto *field = Place(new TQoEditInt64(parent), name, left, top, width, height);
    // The order a stored layout applies them in; the range follows each one.
    field->SetfQoType(type);
    field->SetfQoMinus(true);
    field->SetfQoDigit(1);
    field->SetfQoSpace(true);
    if (readOnly) {
        field->setReadOnly(true);
        field->setFocusPolicy(Qt::ClickFocus);
        PaintButtonFace(field);
    }
    if (!hint.isEmpty())
        field->setToolTip(hint);
    return field;
}

} // namespace vorlo::ui
