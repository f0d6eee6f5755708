#include "log_lines.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

namespace vorlo::ui {

namespace {
// Large enough that the paragraph count stays small, small enough that laying
// out the paragraph in view costs next to nothing.
constexpr int kLinesPerParagraph = 256;
} // namespace

void TQoLogLines::Reserve(qsizetype lines) {
    text_.reserve(lines * 4);
    paragraphLines_.reserve(static_cast<std::size_t>(lines / kLinesPerParagraph + 1));
}

void TQoLogLines::StartLine() {
    if (paragraphLines_.empty()) {
        paragraphLines_.push_back(1);
    } else if (paragraphLines_.back() == kLinesPerParagraph) {
        text_ += QLatin1Char('\n');
        paragraphLines_.push_back(1);
    } else {
        text_ += QChar(QChar::LineSeparator);
        ++paragraphLines_.back();
    }
}

void TQoLogLines::Add(QStringView line) {
    StartLine();
    text_ += line;
}

void TQoLogLines::AddNumber(quint8 value) {
    StartLine();
    char16_t digits[3];
    int count = 0;
    do {
        digits[count++] = static_cast<char16_t>(u'0' + value % 10);
        value = static_cast<quint8>(value / 10);
    } while (value != 0);
    while (count > 0)
        text_ += QChar(digits[--count]);
}

void TQoLogLines::AppendTo(QPlainTextEdit *memo) const {
    if (IsEmpty())
        return;
    QTextDocument *document = memo->document();
    const int first = document->isEmpty() ? 0 : document->blockCount();
    memo->appendPlainText(text_);

    // The box counts a paragraph it has not laid out yet as one line; told
    // the true counts, its scroll bar spans the whole log from the start.
    // (No line wraps: every line of a log is a short status.)
    QTextBlock block = document->findBlockByNumber(first);
    for (std::size_t i = 0; i < paragraphLines_.size() && block.isValid();
         ++i, block = block.next())
        block.setLineCount(paragraphLines_[i]);
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
}

} // namespace vorlo::ui
