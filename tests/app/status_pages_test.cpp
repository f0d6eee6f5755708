/*
 * Drives the form's status pages against the fake driver and checks what they display. Selecting
 * the log page calls qochkusb and then qogetgrlog, and fills SGrid2 from the bottom row up: one
 * 0/1 column for each line bit, then the data byte in hex and as a character or bracketed name.
 * Selecting the ADC page reads two bytes, port A and an ON resistance, then derives a voltage and,
 * when allowed, a current. Every selection reads afresh, and the version button clears earlier
 * results before showing its value.
 */
#include "QoEditExtendedA.h"
#include "QoEditInt64_v002.h"
#include "form_fixture.h"

#include <QPushButton>
#include <QTableWidget>

namespace {
// Starts at column 1 because column 0 holds the row number, as the version test's "4" in row 4
// shows.
QStringList Row(const QTableWidget *grid, int row) {
    QStringList cells;
    for (int col = 1; col < grid->columnCount(); ++col)
        cells << grid->item(row, col)->text();
    return cells;
}
} // namespace

TEST_F(FormTest, BusLogFillsTheGridBottomUpWithLineBitsAndByteNames) {
    qoTRByt61 &log = Fake().busLog;
    // Entries 0..3 of bt are line states and entries 4..7 are data bytes. Entry i lands in grid
    // row 4 - i, and line bits map from bit 7 (IFC) down to bit 0 (SRQ). For example, 0xA0 = 1010
    // 0000 sets IFC and ATN.
    const quint8 lines[4] = {0xA0, 0x01, 0xFF, 0x00};
    const quint8 data[4] = {0x41, 0x0D, 0x20, 0xFF};
    for (int i = 0; i < 4; ++i) {
        log.bt[i] = lines[i];
        log.bt[4 + i] = data[i];
    }
    log.bt[8] = 0x55; // beyond the log: ignored
    SelectTab(form->TabSht_LOG);
    ASSERT_TRUE(form->PageContentShown(form->TabSht_LOG));
    // A page change makes exactly these two calls, in this order.
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"qochkusb", "qogetgrlog"}));
    const QTableWidget *g = form->SGrid2;
    //          IFC  REN  ATN  DAV  NRFD NDAC EOI  SRQ  DATA  DATA
    EXPECT_EQ(Row(g, 4), (QStringList{"1", "0", "1", "0", "0", "0", "0", "0", "41", "A"}));
    EXPECT_EQ(Row(g, 3), (QStringList{"0", "0", "0", "0", "0", "0", "0", "1", "0D", "[CR]"}));
    EXPECT_EQ(Row(g, 2), (QStringList{"1", "1", "1", "1", "1", "1", "1", "1", "20", "[SP]"}));
    // Data 0xFF shows as "[FF]", while line state 0x00 gives all zeros.
    EXPECT_EQ(Row(g, 1), (QStringList{"0", "0", "0", "0", "0", "0", "0", "0", "FF", "[FF]"}));
    EXPECT_EQ(g->item(0, 1)->text(), QStringLiteral("IFC"));

    // Leaving and selecting again reads afresh.
    Fake().busLog.bt[4] = 0x42;
    // Going to another page and back reads the log again, so the changed byte 0x42 now shows as
    // "B" in column 10.
    SelectTab(form->TabSht_MCHP);
    SelectTab(form->TabSht_LOG);
    EXPECT_EQ(g->item(4, 10)->text(), QStringLiteral("B"));
}

TEST_F(FormTest, VersionClearsTheResultsThenShowsTheSignedVersion) {
    Fake().busLog.bt[4] = 0x41;
    SelectTab(form->TabSht_LOG);
    // Gives the log page's count field a value, so the test can show below that the version button
    // empties it.
    form->QoEditInt6427->SetfQoInt64(3);
    SelectTab(form->TabSht_MCHP);
    // With no board present, the only call is qogetmver.
    Fake().present = false; // the version needs no board test
    Fake().usbDriverVersion = -1;
    Fake().calls.clear();
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_EQ(Fake().calls, std::vector<std::string>{"qogetmver"});
    // Negative values keep the leading space the fields print before every number.
    EXPECT_EQ(form->QoEditInt641->text(), QStringLiteral(" -1"));
    EXPECT_TRUE(form->SGrid2->item(4, 9)->text().isEmpty()) << "Clr ran first";
    EXPECT_TRUE(form->QoEditInt6427->text().isEmpty());
    EXPECT_EQ(form->SGrid2->item(4, 0)->text(), QStringLiteral("4"));
}

TEST_F(FormTest, RenPinMeasurementShowsVoltageAndCurrentThroughTheOnResistance) {
    struct Case {
        quint8 high, low, portA, ohms;
        qint64 composite;
        long double volts;
        bool current;
    };
    // Volts are composite * 5 / 1023, with composite = high * 256 + low. So 3,255 gives 1023 and
    // exactly 5 V, and 2,0 gives 512 and about 2.50 V. The current is volts / ohms, for example
    // 5.0 / 10 = 0.5.
    const long double halfScale = 512.0L * 5.0L / 1023.0L; // 2.502443... V
    const Case cases[] = {
        {3, 255, 0x00, 10, 1023, 5.0L, true},    {2, 0, 0x00, 10, 512, halfScale, true},
        {0, 0, 0xBF, 10, 0, 0.0L, true},         // only bit 6 counts
        {2, 0, 0x40, 10, 512, halfScale, false}, // REN port 1: no current
        {2, 0, 0x00, 0, 512, halfScale, false},  // no ON resistance on record
    };
    for (const Case &c : cases) {
        Fake().adcHigh = c.high;
        Fake().adcLow = c.low;
        Fake().portA = c.portA;
        Fake().settings.bt[1] = c.ohms;
        // Leaving first makes the ADC selection a fresh entry. Clearing the calls makes Called
        // look at this pass only.
        SelectTab(form->TabSht_MCHP);
        Fake().calls.clear();
        SelectTab(form->TabSht_ADC);
        const auto what = std::to_string(c.high) + "," + std::to_string(c.low) + " port " +
                          std::to_string(c.portA) + " R " + std::to_string(c.ohms);
        ASSERT_TRUE(form->PageContentShown(form->TabSht_ADC)) << what;
        EXPECT_EQ(form->QoEditInt6430->QoInt64(), c.high) << what;
        EXPECT_EQ(form->QoEditInt6439->QoInt64(), c.low) << what;
        EXPECT_EQ(form->QoEditInt6440->QoInt64(), c.composite) << what;
        EXPECT_EQ(form->QoEditExtendedA1->QoExtended(), c.volts) << what;
        EXPECT_FALSE(form->QoEditExtendedA1->text().isEmpty()) << what;
        // Only bit 6 (0x40) of port A matters. When it is set, the current stays empty and
        // qoredrom61(0) is not read. 0xBF has every other bit set and still counts as 0.
        EXPECT_EQ(form->QoEditInt642->QoInt64(), (c.portA & 0x40) != 0 ? 1 : 0) << what;
        EXPECT_EQ(Fake().Called("qogetpot(1)"), true) << what;
        if (c.current) {
            EXPECT_EQ(form->QoEditExtendedA2->QoExtended(), c.volts / c.ohms) << what;
            EXPECT_FALSE(form->QoEditExtendedA2->text().isEmpty()) << what;
        } else {
            EXPECT_TRUE(form->QoEditExtendedA2->text().isEmpty()) << what;
        }
        EXPECT_EQ(Fake().Called("qoredrom61(0)"), (c.portA & 0x40) == 0) << what;
    }
    // The last case leaves the voltage shown to two decimals with its unit.
    EXPECT_EQ(form->QoEditExtendedA1->text(), QStringLiteral(" 2.50 V"));
    EXPECT_EQ(form->QoEditExtendedA2->text(), QString()) << "R = 0 leaves the current empty";
}
