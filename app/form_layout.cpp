#include "form_layout.h"

#include <QPlainTextEdit>
#include <QStyle>
#include <QTextDocument>

#include <cmath>
#include <limits>

namespace vorlo::ui {

// A one-line caption's size, as the label's size hint gives it, without the
// line breaking the hint runs first: that costs a good part of the start-up.
QSize CaptionSize(const QLabel *label) {
    const QFontMetricsF metrics(label->font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(label->text()))),
            static_cast<int>(std::ceil(metrics.height()))};
}

namespace {
template <class W> W *Place(W *w, const char *name, int left, int top, int width, int height) {
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(left, top, width, height);
    return w;
}

// The width a check box or radio button paints: its indicator, the gap and
// the caption (the style's size hint adds a focus-frame margin on top, which
// the designed sizes never had room for).
int PaintedWidth(const QAbstractButton *w) {
    const bool radio = qobject_cast<const QRadioButton *>(w) != nullptr;
    const QStyle *style = w->style();
    const int indicator = style->pixelMetric(
        radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, nullptr, w);
    const int gap = style->pixelMetric(
        radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
    return indicator + gap + QFontMetrics(w->font()).horizontalAdvance(w->text());
}

int PaintedWidth(const QLabel *w) {
    return CaptionSize(w).width();
}

// A captioned control keeps its designed size; a caption that does not fit
// it in the font at hand is set tighter, then smaller, never wider than the
// control (it would cover its neighbour).
template <class W> void ShrinkCaptionToFit(W *w) {
    constexpr qreal kTightestSpacing = -1.0;
    constexpr int kSmallestPixelSize = 8;
    QFont font = w->font();
    for (qreal spacing = -0.25; PaintedWidth(w) > w->width() && spacing >= kTightestSpacing;
         spacing -= 0.25) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
        w->setFont(font);
    }
    while (PaintedWidth(w) > w->width() && font.pixelSize() > kSmallestPixelSize) {
        font.setPixelSize(font.pixelSize() - 1);
        w->setFont(font);
    }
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
    const QSize size = CaptionSize(label);
    constexpr int kDesignedHeight = 13;
    label->setGeometry(left, top + (kDesignedHeight - size.height()) / 2, size.width(),
                       size.height());
    return label;
}

QLabel *NewLabel(QWidget *parent, const char *name, const QString &caption, int left, int top,
                 int width, Qt::Alignment alignment) {
    QLabel *label = NewLabel(parent, name, caption, left, top);
    label->setAlignment(alignment | Qt::AlignVCenter);
    // Fixed: its designed width is all the room its caption gets, and the
    // fitting of labels before their neighbours leaves it alone.
    label->setFixedWidth(width);
    ShrinkCaptionToFit(label);
    return label;
}

void FitLabelBefore(QLabel *label, int right) {
    const int available = right - label->x();
    const int excess = CaptionSize(label).width() - available;
    const auto gaps = label->text().size() - 1;
    if (excess <= 0 || gaps <= 0)
        return;
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, -static_cast<qreal>(excess) / gaps);
    label->setFont(font);
    label->resize(std::min<int>(CaptionSize(label).width(), available), label->height());
}

QPushButton *NewButton(QWidget *parent, const char *name, const QString &caption, int left, int top,
                       int width, int height, const QString &hint) {
    auto *button = Place(new QPushButton(caption, parent), name, left, top, width, height);
    // Enter presses a focused button as Space does.
    button->setAutoDefault(true);
    if (!hint.isEmpty())
        button->setToolTip(hint);
    return button;
}

QCheckBox *NewCheckBox(QWidget *parent, const char *name, const QString &caption, int left, int top,
                       int width, int height) {
    auto *box = Place(new QCheckBox(caption, parent), name, left, top, width, height);
    ShrinkCaptionToFit(box);
    return box;
}

QRadioButton *NewRadioButton(QWidget *parent, const char *name, const QString &caption, int left,
                             int top, int width, int height) {
    auto *button = Place(new QRadioButton(caption, parent), name, left, top, width, height);
    ShrinkCaptionToFit(button);
    return button;
}

void TabToCheckedRadio(QWidget *group) {
    const QList<QRadioButton *> buttons =
        group->findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly);
    auto update = [buttons] {
        QRadioButton *entry = buttons.isEmpty() ? nullptr : buttons.first();
        for (QRadioButton *b : buttons)
            if (b->isChecked()) {
                entry = b;
                break;
            }
        // The arrow keys still move between all of them.
        for (QRadioButton *b : buttons)
            b->setFocusPolicy(b == entry ? Qt::StrongFocus : Qt::ClickFocus);
    };
    for (QRadioButton *b : buttons)
        QObject::connect(b, &QRadioButton::toggled, group, update);
    update();
}

void FitLabelsBeforeNeighbours(QWidget *parent, bool withinParent) {
    const QList<QWidget *> siblings = parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *w : siblings) {
        if (auto *label = qobject_cast<QLabel *>(w)) {
            if (label->minimumWidth() == label->maximumWidth())
                continue;
            // The nearest control to the right on the label's line.
            int right = withinParent ? parent->width() : std::numeric_limits<int>::max();
            for (QWidget *other : siblings)
                if (other != label && other->x() > label->x() &&
                    other->geometry().top() < label->geometry().bottom() &&
                    label->geometry().top() < other->geometry().bottom())
                    right = std::min(right, other->x());
            FitLabelBefore(label, right - 1);
        } else {
            FitLabelsBeforeNeighbours(w, true);
        }
    }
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
