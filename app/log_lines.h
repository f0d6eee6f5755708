#pragma once

#include <QString>

#include <vector>

class QPlainTextEdit;

namespace vorlo::ui {

// Many short lines for a text box, gathered first and added in one step.
// A text box spends microseconds on every paragraph it holds, so the lines
// travel in paragraphs of a few hundred, held apart inside by line
// separators: the box reads back (toPlainText, copy) one line a line all the
// same, scrolls line by line, and a million lines arrive in a fraction of a
// second at a few bytes each.
class TQoLogLines {
public:
    void Reserve(qsizetype lines);
    void Add(QStringView line);
    void AddNumber(quint8 value);
    bool IsEmpty() const { return paragraphLines_.empty(); }

    // Appends the lines below what `memo` holds, as a text box's append does
    // with one line.
    void AppendTo(QPlainTextEdit *memo) const;

private:
    void StartLine();

    QString text_;
    std::vector<int> paragraphLines_;
};

} // namespace vorlo::ui
