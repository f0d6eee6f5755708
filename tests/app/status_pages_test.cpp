#include "QoEditInt64_v002.h"
#include "form_fixture.h"

#include <QPushButton>
#include <QTableWidget>

namespace {
QStringList Row(const QTableWidget *grid, int row) {
    QStringList cells;
    for (int col = 1; col < grid->columnCount(); ++col)
        cells << grid->item(row, col)->text();
    return cells;
}
} // namespace

TEST_F(FormTest, BusLogFillsTheGridBottomUpWithLineBitsAndByteNames) {
    qoTRByt61 &log = Fake().busLog;
    const quint8 lines[4] = {0xA0, 0x01, 0xFF, 0x00};
    const quint8 data[4] = {0x41, 0x0D, 0x20, 0xFF};
    for (int i = 0; i < 4; ++i) {
        log.bt[i] = lines[i];
        log.bt[4 + i] = data[i];
    }
    log.bt[8] = 0x55; // beyond the log: ignored
    SelectTab(form->TabSht_LOG);
    ASSERT_TRUE(form->PageContentShown(form->TabSht_LOG));
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"qochkusb", "qogetgrlog"}));
    const QTableWidget *g = form->SGrid2;
    //          IFC  REN  ATN  DAV  NRFD NDAC EOI  SRQ  DATA  DATA
    EXPECT_EQ(Row(g, 4), (QStringList{"1", "0", "1", "0", "0", "0", "0", "0", "41", "A"}));
    EXPECT_EQ(Row(g, 3), (QStringList{"0", "0", "0", "0", "0", "0", "0", "1", "0D", "[CR]"}));
    EXPECT_EQ(Row(g, 2), (QStringList{"1", "1", "1", "1", "1", "1", "1", "1", "20", "[SP]"}));
    EXPECT_EQ(Row(g, 1), (QStringList{"0", "0", "0", "0", "0", "0", "0", "0", "FF", "[FF]"}));
    EXPECT_EQ(g->item(0, 1)->text(), QStringLiteral("IFC"));

    // Leaving and selecting again reads afresh.
    Fake().busLog.bt[4] = 0x42;
    SelectTab(form->TabSht_MCHP);
    SelectTab(form->TabSht_LOG);
    EXPECT_EQ(g->item(4, 10)->text(), QStringLiteral("B"));
}

TEST_F(FormTest, VersionClearsTheResultsThenShowsTheSignedVersion) {
    Fake().busLog.bt[4] = 0x41;
    SelectTab(form->TabSht_LOG);
    form->QoEditInt6427->SetfQoInt64(3);
    SelectTab(form->TabSht_MCHP);
    Fake().present = false; // the version needs no board test
    Fake().usbDriverVersion = -1;
    Fake().calls.clear();
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_EQ(Fake().calls, std::vector<std::string>{"qogetmver"});
    EXPECT_EQ(form->QoEditInt641->text(), QStringLiteral(" -1"));
    EXPECT_TRUE(form->SGrid2->item(4, 9)->text().isEmpty()) << "Clr ran first";
    EXPECT_TRUE(form->QoEditInt6427->text().isEmpty());
    EXPECT_EQ(form->SGrid2->item(4, 0)->text(), QStringLiteral("4"));
}
