// A label of a designed width keeps it whatever its caption needs, and its
// caption is not cut where the font at hand runs wider than the designed one.
#include "form_layout.h"

#include <QFontMetricsF>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

TEST(DesignedWidthLabel, KeepsItsWidthAndFitsItsCaptionInto) {
    const QString caption = QStringLiteral("測定器アドレス：");
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPixelSize(11);
    const int natural = static_cast<int>(QFontMetricsF(font).horizontalAdvance(caption));
    struct Case {
        int width;
        bool fits;
    };
    // Roomy; a few pixels short (set tighter); a quarter short (smaller too);
    // far too narrow for any size it may take.
    for (const Case c : {Case{natural + 4, true}, Case{natural - 3, true},
                         Case{natural * 3 / 4, true}, Case{natural / 3, false}}) {
        SCOPED_TRACE(c.width);
        QWidget parent;
        parent.setFont(font);
        parent.resize(300, 30);
        QLabel *label =
            vorlo::ui::NewLabel(&parent, "Label", caption, 10, 5, c.width, Qt::AlignHCenter);
        // A neighbour a few pixels past the label's end: the room before it
        // is not the label's, so fitting labels before their neighbours
        // leaves this one as it was made.
        auto *neighbour = new QPushButton(&parent);
        neighbour->setGeometry(10 + c.width + 8, 3, 40, 21);
        const QRect made = label->geometry();
        const QFont madeFont = label->font();
        vorlo::ui::FitLabelsBeforeNeighbours(&parent);
        EXPECT_EQ(label->geometry(), made);
        EXPECT_EQ(label->font().toString().toStdString(), madeFont.toString().toStdString());

        EXPECT_EQ(label->x(), 10);
        EXPECT_EQ(label->width(), c.width);
        EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
        if (c.fits) {
            EXPECT_LE(QFontMetricsF(label->font()).horizontalAdvance(caption), c.width);
        }
        if (c.width > natural) {
            EXPECT_EQ(label->font().toString().toStdString(), font.toString().toStdString())
                << "a caption that fits is left as it is";
        }
    }
}

} // namespace
