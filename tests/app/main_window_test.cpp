/*
 * Checks the main window as a whole: what it shows at start before any board call, the layout of
 * the log grid, which pages read the board when selected, what Clr empties, and how the tab
 * control follows a resize. TabSht_EEROM, TabSht_LOG and TabSht_ADC stay hidden until a selection
 * finds a board, while TabSht_MCHP is shown from the start. Lines splits a memo into lines for
 * comparing.
 */
#include "QoEditExtendedA.h"
#include "QoEditInt64_v002.h"
#include "form_fixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>

namespace {
QStringList Lines(const QPlainTextEdit *memo) {
    // An empty memo gives an empty list, not a list holding one empty line.
    const QString text = memo->toPlainText();
    return text.isEmpty() ? QStringList{} : text.split(QLatin1Char('\n'));
}
} // namespace

TEST_F(FormTest, StartUpTouchesNoBoardAndShowsDefaults) {
    // Building and showing the window makes no board call at all.
    EXPECT_TRUE(Fake().calls.empty());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Vorlo"));
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSht_MCHP);

    const QStringList captions = {"MCHP", "EEPROM", "GOUT GINP", "OPC",
                                  "SBR",  "RX LOG", "COMMAND",   "ADC"};
    ASSERT_EQ(form->PageControl1->count(), captions.size());
    for (int i = 0; i < captions.size(); ++i)
        EXPECT_EQ(form->PageControl1->tabText(i), captions[i]);

    struct Expect {
        TQoEditInt64 *field;
        qint64 value;
    };
    // Address and time-out fields start at these values, each shown after a leading space.
    for (const Expect &e : {Expect{form->QoEditInt643, 22}, Expect{form->QoEditInt644, 16},
                            Expect{form->QoEditInt6411, 18}, Expect{form->QoEditInt6426, 22},
                            Expect{form->QoEditInt6432, 22}, Expect{form->QoEditInt6437, 5}}) {
        EXPECT_EQ(e.field->QoInt64(), e.value) << e.field->objectName().toStdString();
        EXPECT_EQ(e.field->text(), QStringLiteral(" ") + QString::number(e.value));
    }

    EXPECT_EQ(Lines(form->Memo1), (QStringList{"*CLS", "*RST", "*OPC?"}));
    EXPECT_TRUE(form->Memo2->toPlainText().isEmpty());
    EXPECT_TRUE(form->Memo3->toPlainText().isEmpty());
    // Of the eight bit boxes only CBox_1 and CBox_16 start checked.
    for (QCheckBox *box : {form->CBox_128, form->CBox_64, form->CBox_32, form->CBox_16,
                           form->CBox_8, form->CBox_4, form->CBox_2, form->CBox_1})
        EXPECT_EQ(box->isChecked(), box == form->CBox_1 || box == form->CBox_16)
            << box->objectName().toStdString();
    for (QWidget *page : {form->TabSht_EEROM, form->TabSht_LOG, form->TabSht_ADC})
        EXPECT_FALSE(form->PageContentShown(page)) << page->objectName().toStdString();
    EXPECT_TRUE(form->PageContentShown(form->TabSht_MCHP));
}

TEST_F(FormTest, LogGridHasHeadersAndRowNumbersAndEmptyCells) {
    const QTableWidget *grid = form->SGrid2;
    // Row 0 holds headers and column 0 holds row numbers, leaving a 4 by 10 body for results.
    ASSERT_EQ(grid->columnCount(), 11);
    ASSERT_EQ(grid->rowCount(), 5);
    const QStringList headers = {"",     "IFC", "REN", "ATN",  "DAV", "NRFD",
                                 "NDAC", "EOI", "SRQ", "DATA", "DATA"};
    for (int col = 0; col < 11; ++col) {
        EXPECT_EQ(grid->item(0, col)->text(), headers[col]) << col;
        EXPECT_EQ(grid->columnWidth(col), 41) << col;
    }
    for (int row = 1; row < 5; ++row) {
        EXPECT_EQ(grid->item(row, 0)->text(), QString::number(row));
        for (int col = 1; col < 11; ++col)
            EXPECT_TRUE(grid->item(row, col)->text().isEmpty()) << row << "," << col;
    }
}

TEST_F(FormTest, BoardPagesShowOnlyWhenABoardAnswers) {
    for (bool present : {false, true}) {
        for (QWidget *page : {form->TabSht_EEROM, form->TabSht_LOG, form->TabSht_ADC}) {
            Fake().present = present;
            Fake().calls.clear();
            // Going back to MCHP first makes each selection a real page change, so the presence
            // check runs again.
            SelectTab(form->TabSht_MCHP);
            SelectTab(page);
            const auto name = page->objectName().toStdString();
            EXPECT_EQ(form->PageControl1->currentWidget(), page) << name;
            EXPECT_EQ(form->PageContentShown(page), present) << name;
            // Every selection of these pages starts with the presence check, whether or not a
            // board answers.
            EXPECT_EQ(Fake().calls.front(), "qochkusb") << name;
            if (!present) {
                // Without a board the check is the only call; nothing is read.
                EXPECT_EQ(Fake().calls.size(), 1u) << name << ": no reading without a board";
            }
            // Only the refreshed page is shown; the other two stay hidden.
            for (QWidget *other : {form->TabSht_EEROM, form->TabSht_LOG, form->TabSht_ADC}) {
                if (other != page) {
                    EXPECT_FALSE(form->PageContentShown(other)) << name;
                }
            }
        }
    }
    EXPECT_TRUE(boxes.errors.isEmpty());
}

TEST_F(FormTest, UnpluggedBoardLeavesThePageEmptyWhenSelectedAgain) {
    // A page shown once is hidden again when a later selection finds no board.
    SelectTab(form->TabSht_ADC);
    ASSERT_TRUE(form->PageContentShown(form->TabSht_ADC));
    Fake().present = false;
    SelectTab(form->TabSht_OPC);
    SelectTab(form->TabSht_ADC);
    EXPECT_FALSE(form->PageContentShown(form->TabSht_ADC));
}

TEST_F(FormTest, ClrEmptiesResultsButKeepsValuesAndGridHeaders) {
    for (int row = 1; row < 5; ++row)
        for (int col = 1; col < 11; ++col)
            form->SGrid2->item(row, col)->setText(QStringLiteral("1"));
    const QList<TQoEditInt64 *> results = {
        form->QoEditInt641,  form->QoEditInt642,  form->QoEditInt645,  form->QoEditInt646,
        form->QoEditInt6427, form->QoEditInt6430, form->QoEditInt6439, form->QoEditInt6440};
    for (TQoEditInt64 *f : results)
        f->SetfQoInt64(3);
    form->QoEditExtendedA1->setText(QStringLiteral("2.50 V"));
    form->QoEditExtendedA2->setText(QStringLiteral("250 mA"));
    form->Memo4->appendPlainText(QStringLiteral("エラー =  3"));
    form->Edit2->setText(QStringLiteral("1"));

    // Clr empties the text of each result field but leaves its stored value at 3, and blanks the
    // grid body while keeping row 0 and column 0.
    form->Clr();

    for (TQoEditInt64 *f : results) {
        EXPECT_TRUE(f->text().isEmpty()) << f->objectName().toStdString();
        EXPECT_EQ(f->QoInt64(), 3) << f->objectName().toStdString();
    }
    EXPECT_TRUE(form->QoEditExtendedA1->text().isEmpty());
    EXPECT_TRUE(form->QoEditExtendedA2->text().isEmpty());
    EXPECT_TRUE(form->Memo4->toPlainText().isEmpty());
    EXPECT_TRUE(form->Edit2->text().isEmpty());
    for (int row = 1; row < 5; ++row)
        for (int col = 1; col < 11; ++col)
            EXPECT_TRUE(form->SGrid2->item(row, col)->text().isEmpty());
    EXPECT_EQ(form->SGrid2->item(0, 1)->text(), QStringLiteral("IFC"));
    EXPECT_EQ(form->SGrid2->item(4, 0)->text(), QStringLiteral("4"));
    // Fields that are not results keep what they show.
    EXPECT_EQ(form->QoEditInt6411->text(), QStringLiteral(" 18"));
}

TEST_F(FormTest, SelectingSbrEmptiesItsTwoResultFieldsOnly) {
    form->QoEditInt645->SetfQoInt64(3);
    form->QoEditInt646->SetfQoInt64(7);
    // Selecting SBR clears only QoEditInt645 and QoEditInt646 and makes no board call.
    SelectTab(form->TabSht_SBR);
    EXPECT_TRUE(form->QoEditInt645->text().isEmpty());
    EXPECT_TRUE(form->QoEditInt646->text().isEmpty());
    EXPECT_EQ(form->QoEditInt643->text(), QStringLiteral(" 22"));
    EXPECT_TRUE(Fake().calls.empty());
}

TEST_F(FormTest, WindowKeepsPageControlAnchoredWhenResized) {
    // The tab control starts at 493 by 421; after resizing the window to 700 by 500 it is 702 by
    // 501, 2 pixels wider and 1 taller than the window.
    EXPECT_EQ(form->PageControl1->geometry(), QRect(0, 0, 493, 421));
    form->resize(700, 500);
    EXPECT_EQ(form->PageControl1->geometry(), QRect(0, 0, 702, 501));
}
