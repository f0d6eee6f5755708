// "RX LOG": the last four bytes received with the eight GPIB line states.
#include "TQoMath_v004.h"
#include "form_layout.h"
#include "qoGpibEValMain_v001.h"

#include <QHeaderView>
#include <QTableWidget>

using namespace vorlo::ui;

void TForm1::BuildPageLog() {
    QWidget *p = PageContent(TabSht_LOG);
    Label16 = NewLabel(
        p, "Label16",
        QStringLiteral("測定器が最後に送信した 4文字 (4-byte) と 各GPIBピンのステータス"), 3, 16);

    // A string grid: row 0 and column 0 are fixed cells (headers and row
    // numbers) of the grid itself, so cell (column, row) addresses match the
    // page's layout one to one.
    constexpr int kColumns = 11;
    constexpr int kRows = 5;
    SGrid2 = new QTableWidget(kRows, kColumns, p);
    SGrid2->setObjectName(QStringLiteral("SGrid2"));
    SGrid2->setGeometry(3, 35, 477, 137);
    SGrid2->horizontalHeader()->hide();
    SGrid2->verticalHeader()->hide();
    SGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SGrid2->setFocusPolicy(Qt::ClickFocus);
    const QBrush fixed = SGrid2->palette().brush(QPalette::Button);
    for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < kColumns; ++col) {
            auto *item = new QTableWidgetItem;
            if (row == 0 || col == 0) {
                item->setFlags(Qt::ItemIsEnabled);
                item->setBackground(fixed);
            } else {
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            }
            SGrid2->setItem(row, col, item);
        }
    }
}

void TForm1::ReadLog() {
    if (!BeginBoardPageRefresh(TabSht_LOG))
        return;
    const qoTRByt61 log = drv_.qogetgrlog();
    // Entry i holds its line states in byte i and its data byte in byte 4 + i;
    // entry 0 goes to the bottom row.
    constexpr int kEntries = 4;
    constexpr int kDataColumn = 9;
    constexpr int kNameColumn = 10;
    for (int i = 0; i < kEntries; ++i) {
        const int row = kEntries - i;
        const quint8 data = log.bt[kEntries + i];
        SGrid2->item(row, kDataColumn)
            ->setText(QStringLiteral("%1").arg(data, 2, 16, QLatin1Char('0')).toUpper());
        SGrid2->item(row, kNameColumn)->setText(TQoMath::qoChr(data));
        // IFC in column 1 is bit 7, down to SRQ in column 8, bit 0.
        quint8 lines = log.bt[i];
        for (int col = 8; col >= 1; --col) {
            SGrid2->item(row, col)->setText((lines & 1) != 0 ? QStringLiteral("1")
                                                             : QStringLiteral("0"));
            lines >>= 1;
        }
    }
}
