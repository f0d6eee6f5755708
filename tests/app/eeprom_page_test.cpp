/*
 * Drives the EEPROM page through its tab, fields and buttons against the fake board, checking how
 * the first nine bytes of the 61-byte settings block map onto the page's controls. Byte 0 goes to
 * QoEditInt6416 and byte 1 to QoEditInt6441. Bits 0 to 2 of byte 2 go to LF, CRLF and EOI. Bytes 3
 * and 5 go to the read-only QoEditInt6412 and QoEditInt649, byte 4 to QoEditInt6421 and byte 6 to
 * the port radio buttons. Bits 1 and 0 of byte 7 go to ErrWRet and ErrWoRet, and byte 8 to
 * QoEditInt6431. Selecting the tab checks for a board and reads set 0; Button9 writes the block
 * back and Button13 restores defaults after a warning.
 */
#include "QoEditInt64_v002.h"
#include "form_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

namespace {
// A settings block whose bytes are all distinct and whose hidden tail (bytes
// 9 to 60) is not zero, so a write that drops or shifts anything shows.
qoTRByt61 SampleBlock() {
    qoTRByt61 b{};
    // Byte 2 is 0x05, so LF and EOI start checked and CRLF does not; byte 7 is 0x02, so only
    // ErrWRet starts checked; byte 6 is 1, the value that selects RBtn_PortCnt.
    const quint8 head[9] = {5, 47, 0x05, 2, 10, 7, 1, 0x02, 200};
    for (int i = 0; i < 9; ++i)
        b.bt[i] = head[i];
    // The tail runs from 0xA9 at index 9 to 0xDC at index 60, none of them zero.
    for (int i = 9; i < 61; ++i)
        b.bt[i] = static_cast<quint8>(0xA0 + i);
    return b;
}

class EepromPageTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        // The block is set before the tab is clicked because selecting the page is what reads it
        // from the board.
        Fake().settings = SampleBlock();
        SelectTab(form->TabSht_EEROM);
    }
};
} // namespace

TEST_F(EepromPageTest, ReadingFillsEveryControlFromItsByte) {
    EXPECT_TRUE(form->PageContentShown(form->TabSht_EEROM));
    // Showing the page costs exactly one presence check and one read of set 0; looking alone never
    // writes.
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"qochkusb", "qoredrom61(0)"}));
    // The field shows its number after a leading space.
    EXPECT_EQ(form->QoEditInt6416->text(), QStringLiteral(" 5"));
    EXPECT_EQ(form->QoEditInt6441->QoInt64(), 47);
    EXPECT_TRUE(form->CBox_LF->isChecked());
    EXPECT_FALSE(form->CBox_CRLF->isChecked());
    EXPECT_TRUE(form->CBox_EOI->isChecked());
    EXPECT_EQ(form->QoEditInt6412->QoInt64(), 2);
    EXPECT_EQ(form->QoEditInt6421->QoInt64(), 10);
    EXPECT_EQ(form->QoEditInt649->QoInt64(), 7);
    EXPECT_TRUE(form->RBtn_PortCnt->isChecked());
    EXPECT_TRUE(form->CBox_ErrWRet->isChecked());
    EXPECT_FALSE(form->CBox_ErrWoRet->isChecked());
    EXPECT_EQ(form->QoEditInt6431->QoInt64(), 200);
}

TEST_F(EepromPageTest, DefaultPortByteOtherThanOneMeansAllInputsAndWritesZero) {
    // Bytes 0 and 2 both select the input-port button, and OK writes either back as 0, so only 1
    // survives a round trip unchanged.
    for (quint8 port : {0, 1, 2}) {
        qoTRByt61 b = SampleBlock();
        b.bt[6] = port;
        Fake().settings = b;
        // Leaving for MCHP and coming back makes the page read the changed block again.
        SelectTab(form->TabSht_MCHP);
        SelectTab(form->TabSht_EEROM);
        EXPECT_EQ(form->RBtn_PortCnt->isChecked(), port == 1) << int(port);
        EXPECT_EQ(form->RBtn_PortInp->isChecked(), port != 1) << int(port);
        QTest::mouseClick(form->Button9, Qt::LeftButton);
        EXPECT_EQ(Fake().settings.bt[6], port == 1 ? 1 : 0) << int(port);
    }
}

TEST_F(EepromPageTest, OkWritesThePageAndKeepsTheHiddenBytes) {
    qoTRByt61 b = SampleBlock();
    b.bt[2] = 0xFF; // bits 3-7 are not the page's: all three boxes, written back as 7
    b.bt[7] = 0xFF; // likewise: written back as 3
    Fake().settings = b;
    SelectTab(form->TabSht_MCHP);
    SelectTab(form->TabSht_EEROM);
    EXPECT_TRUE(form->CBox_LF->isChecked() && form->CBox_CRLF->isChecked() &&
                form->CBox_EOI->isChecked());
    EXPECT_TRUE(form->CBox_ErrWRet->isChecked() && form->CBox_ErrWoRet->isChecked());

    Enter(form->QoEditInt6416, QStringLiteral("30"));
    Enter(form->QoEditInt6421, QStringLiteral("1"));
    Enter(form->QoEditInt6441, QStringLiteral("255"));
    Enter(form->QoEditInt6431, QStringLiteral("0"));
    form->RBtn_PortInp->setChecked(true);
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join(", ").toStdString();

    // Cleared so the write is checked as the only board call OK makes.
    Fake().calls.clear();
    QTest::mouseClick(form->Button9, Qt::LeftButton);

    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"qowrtrom61(0)"}));
    const qoTRByt61 &w = Fake().settings;
    // Traced: typed 30 and 255, boxes written as 7, byte 3 kept at 2, typed 1, byte 5 kept at 7,
    // input port 0, error boxes written as 3, typed 0.
    const quint8 head[9] = {30, 255, 7, 2, 1, 7, 0, 3, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(w.bt[i], head[i]) << "byte " << i;
    for (int i = 9; i < 61; ++i)
        EXPECT_EQ(w.bt[i], b.bt[i]) << "byte " << i;
    // After writing, OK returns the window to the MCHP page.
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSht_MCHP);
}

TEST_F(EepromPageTest, RangeChecksAcceptTheEdgesAndPutBackTheBoardsValue) {
    struct Case {
        TQoEditInt64 *field;
        const char *text;
        bool accepted;
        int byte;
        const char *message;
    };
    const char *addr = "GPIBアドレス設定範囲は 0～30 です";
    const char *tmo = "タイムアウトの設定範囲は 1～30 です";
    const char *mon = "モニタ用 GPIB アドレスの設定範囲は 0～255 です";
    const char *ron = "MOS FET ON抵抗 の設定範囲は 0～255 です";
    // Each field is tried at both ends of its range and one step past them; byte is where that
    // field's value sits in the block.
    const Case cases[] = {
        {form->QoEditInt6416, "0", true, 0, addr},   {form->QoEditInt6416, "30", true, 0, addr},
        {form->QoEditInt6416, "31", false, 0, addr}, {form->QoEditInt6416, "-1", false, 0, addr},
        {form->QoEditInt6421, "1", true, 4, tmo},    {form->QoEditInt6421, "30", true, 4, tmo},
        {form->QoEditInt6421, "0", false, 4, tmo},   {form->QoEditInt6421, "31", false, 4, tmo},
        {form->QoEditInt6431, "255", true, 8, mon},  {form->QoEditInt6431, "256", false, 8, mon},
        {form->QoEditInt6431, "-1", false, 8, mon},  {form->QoEditInt6441, "0", true, 1, ron},
        {form->QoEditInt6441, "256", false, 1, ron}, {form->QoEditInt6441, "-1", false, 1, ron},
    };
    for (const Case &c : cases) {
        const auto what = c.field->objectName().toStdString() + " <- " + c.text;
        boxes.errors.clear();
        Fake().calls.clear();
        Enter(c.field, QString::fromUtf8(c.text));
        if (c.accepted) {
            EXPECT_TRUE(boxes.errors.isEmpty()) << what;
            EXPECT_EQ(c.field->QoInt64(), QString::fromUtf8(c.text).toLongLong()) << what;
            // Pressing Enter on an accepted value never writes to the board.
            EXPECT_TRUE(Fake().calls.empty()) << what;
        } else {
            // A refused value shows exactly one error, rereads set 0 and puts the board's byte
            // back, text included: 31 in QoEditInt6416 shows 5 again.
            EXPECT_EQ(boxes.errors, QStringList{QString::fromUtf8(c.message)}) << what;
            EXPECT_EQ(Fake().calls, (std::vector<std::string>{"qoredrom61(0)"})) << what;
            EXPECT_EQ(c.field->QoInt64(), Fake().settings.bt[c.byte]) << what;
            EXPECT_EQ(c.field->text(),
                      QStringLiteral(" ") + QString::number(Fake().settings.bt[c.byte]))
                << what;
        }
    }
}

// The refusal rereads the board, yet only the refused field takes the board's value; the 20 in
// QoEditInt6421 and the checked CRLF stay as unsaved edits.
TEST_F(EepromPageTest, RefusedEntryLeavesTheOtherUnsavedEditsAlone) {
    Enter(form->QoEditInt6421, QStringLiteral("20"));
    form->CBox_CRLF->setChecked(true);
    Enter(form->QoEditInt6416, QStringLiteral("99"));
    ASSERT_EQ(boxes.errors.size(), 1);
    EXPECT_EQ(form->QoEditInt6416->QoInt64(), 5);
    EXPECT_EQ(form->QoEditInt6421->QoInt64(), 20);
    EXPECT_TRUE(form->CBox_CRLF->isChecked());
}

TEST_F(EepromPageTest, UnreadableTextKeepsTheValueAndWritesNothing) {
    Fake().calls.clear();
    // 12a is not a number and twenty digits overflow a 64-bit integer; the field drops both
    // without an error box.
    Enter(form->QoEditInt6416, QStringLiteral("12a"));
    Enter(form->QoEditInt6431, QStringLiteral("99999999999999999999"));
    EXPECT_EQ(form->QoEditInt6416->QoInt64(), 5);
    EXPECT_EQ(form->QoEditInt6416->text(), QStringLiteral(" 5"));
    EXPECT_FALSE(Fake().Called("qowrtrom61(0)"));
    // The overlong number is rejected by the field, which keeps the board's 200:
    // in range, so no message.
    EXPECT_EQ(form->QoEditInt6431->QoInt64(), 200);
    EXPECT_EQ(form->QoEditInt6431->text(), QStringLiteral(" 200"));
    EXPECT_TRUE(boxes.errors.isEmpty());
}

// 31 is typed but not entered: clicking OK moves focus away, which runs the range check before any
// write, so the error shows and byte 0 stays 5.
TEST_F(EepromPageTest, LeavingAnOutOfRangeFieldForOkNeverWritesTheBadValue) {
    form->QoEditInt6416->setFocus();
    form->QoEditInt6416->selectAll();
    QTest::keyClicks(form->QoEditInt6416, QStringLiteral("31"));
    Fake().calls.clear();
    QTest::mouseClick(form->Button9, Qt::LeftButton);
    EXPECT_EQ(boxes.errors, QStringList{QStringLiteral("GPIBアドレス設定範囲は 0～30 です")});
    EXPECT_EQ(form->QoEditInt6416->QoInt64(), 5);
    EXPECT_EQ(Fake().settings.bt[0], 5) << "31 must never reach the board";
}

TEST_F(EepromPageTest, ResetAsksFirstAndCancelChangesNothing) {
    Fake().defaults.bt[0] = 1;
    Fake().defaults.bt[4] = 3;
    Enter(form->QoEditInt6421, QStringLiteral("20"));
    Fake().calls.clear();

    // Answered No, the warning leaves the board untouched and keeps the unsaved 20.
    boxes.warningAnswer = false;
    QTest::mouseClick(form->Button13, Qt::LeftButton);
    EXPECT_EQ(boxes.warnings,
              QStringList{QStringLiteral("EEPROMの値を初期化してもよろしいですか？")});
    EXPECT_TRUE(Fake().calls.empty());
    EXPECT_EQ(form->QoEditInt6421->QoInt64(), 20);

    boxes.warningAnswer = true;
    QTest::mouseClick(form->Button13, Qt::LeftButton);
    // Answered Yes, the defaults are written on the board and the page then rereads it as a tab
    // selection does, showing the defaults' bytes 0 and 4.
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"qowrtdef", "qochkusb", "qoredrom61(0)"}));
    EXPECT_EQ(form->QoEditInt6416->QoInt64(), 1);
    EXPECT_EQ(form->QoEditInt6421->QoInt64(), 3);
}

// Uses the plain fixture so the board can be absent before the page is first selected.
TEST_F(FormTest, EepromPageWithoutBoardStaysEmptyAndSilent) {
    Fake().present = false;
    SelectTab(form->TabSht_EEROM);
    EXPECT_FALSE(form->PageContentShown(form->TabSht_EEROM));
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"qochkusb"}));
    EXPECT_TRUE(boxes.errors.isEmpty());
}

TEST_F(EepromPageTest, TabWalksThePageInItsDesignedOrder) {
    const QList<QWidget *> order = {form->QoEditInt6416, form->CBox_LF,       form->CBox_CRLF,
                                    form->CBox_EOI,      form->QoEditInt6421, form->RBtn_PortCnt,
                                    form->CBox_ErrWRet,  form->CBox_ErrWoRet, form->QoEditInt6431,
                                    form->QoEditInt6441, form->Button9,       form->Button13};
    form->QoEditInt6416->setFocus();
    // Each Tab press starts from whichever widget has focus now; with byte 6 at 1, RBtn_PortCnt is
    // the checked radio button and the only one in the expected order.
    for (int i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[i])
            << "after " << order[i - 1]->objectName().toStdString();
    }
    // The firmware fields are read-only and never reached by Tab.
    for (TQoEditInt64 *f : {form->QoEditInt6412, form->QoEditInt649}) {
        EXPECT_TRUE(f->isReadOnly());
        // The Tab bit must be absent from the focus policy; being read-only alone would not keep
        // Tab away.
        EXPECT_FALSE(f->focusPolicy() & Qt::TabFocus);
    }
    EXPECT_TRUE(boxes.errors.isEmpty());
}
