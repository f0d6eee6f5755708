#pragma once

// Small builders for the window's fixed layout: every control gets its
// designer name as objectName and its designed place inside its parent.

#include "QoEditInt64_v002.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

class QPlainTextEdit;

namespace vorlo::ui {

// The lines of a text box as the operator sees them: none when it is empty,
// and a line break typed after the last line opens no line of its own.
QStringList MemoLines(const QPlainTextEdit *memo);

// The system's button-face colour as the background of a read-only box.
void PaintButtonFace(QWidget *w);

// A label sized to its caption, vertically centred on the designed 13-pixel
// line so a taller glyph set (the Japanese fallback font) is not clipped.
QLabel *NewLabel(QWidget *parent, const char *name, const QString &caption, int left, int top);

// A label of a designed width, its caption aligned in it as `alignment` says.
// A caption that does not fit the width in the font at hand is set tighter,
// then smaller, as a button's is.
QLabel *NewLabel(QWidget *parent, const char *name, const QString &caption, int left, int top,
                 int width, Qt::Alignment alignment);

// Tightens a label's letter spacing just enough that its caption ends before
// `right`, where the next control starts: fonts other than the designed one
// run a few pixels wider on the densest lines.
void FitLabelBefore(QLabel *label, int right);

QPushButton *NewButton(QWidget *parent, const char *name, const QString &caption, int left, int top,
                       int width, int height, const QString &hint = {});

QCheckBox *NewCheckBox(QWidget *parent, const char *name, const QString &caption, int left, int top,
                       int width, int height);

QRadioButton *NewRadioButton(QWidget *parent, const char *name, const QString &caption, int left,
                             int top, int width, int height);

// Tab enters the radio buttons of `group` at the checked one (the first
// while none is), as the classic toolkit does: Tab and Space never change the
// selection by landing on another button.
void TabToCheckedRadio(QWidget *group);

// Tightens every label under `parent` (group boxes and panels included) that
// would run into the next control on its line, or out of `parent` when
// `withinParent` (a page's own area grows with the window; a group does not).
void FitLabelsBeforeNeighbours(QWidget *parent, bool withinParent = false);

// An integer field as every field of the main window is set up: signed, at
// least one digit, a leading blank; decimal unless `type` says otherwise.
// `readOnly` also takes it out of the tab order and paints it button-face.
TQoEditInt64 *NewIntField(QWidget *parent, const char *name, int left, int top, int width,
                          int height, bool readOnly = false, TQoType type = TQoType::Dec,
                          const QString &hint = {});

} // namespace vorlo::ui
