// A window that builds its hidden pages after its first paint ends up the
// same as one built whole, and no operator action ever meets a missing page.
#include "QoEditInt64_v002.h"
#include "fake_driver.h"
#include "qoGpibEValMain_v001.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Everything the operator can see or the program reads of each control under
// `root`.
std::string Describe(const QWidget &root) {
    QStringList lines;
    for (const QWidget *w : root.findChildren<QWidget *>()) {
        // The toolkit's own parts of composite controls (scroll areas) are
        // laid out whenever it gets to them; what counts is the controls.
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        QString line = QStringLiteral("%1 %2 %3,%4 %5x%6 shown=%7 enabled=%8 font=%9 tip=%10")
                           .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                           .arg(w->x())
                           .arg(w->y())
                           .arg(w->width())
                           .arg(w->height())
                           .arg(!w->isHidden())
                           .arg(w->isEnabled())
                           .arg(w->font().toString(), w->toolTip());
        if (const auto *label = qobject_cast<const QLabel *>(w))
            line += QStringLiteral(" text=") + label->text();
        if (const auto *button = qobject_cast<const QAbstractButton *>(w))
            line +=
                QStringLiteral(" text=%1 checked=%2").arg(button->text()).arg(button->isChecked());
        if (const auto *edit = qobject_cast<const QLineEdit *>(w))
            line +=
                QStringLiteral(" text=%1 readOnly=%2").arg(edit->text()).arg(edit->isReadOnly());
        if (const auto *memo = qobject_cast<const QPlainTextEdit *>(w))
            line += QStringLiteral(" text=") + memo->toPlainText();
        if (const auto *grid = qobject_cast<const QTableWidget *>(w))
            for (int row = 0; row < grid->rowCount(); ++row)
                for (int col = 0; col < grid->columnCount(); ++col)
                    line += QLatin1Char('|') + grid->item(row, col)->text();
        lines << line;
    }
    lines.sort();
    return lines.join(QLatin1Char('\n')).toStdString();
}

class DeferredPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Fake().Reset();
        Fake().usbDriverVersion = 7;
    }

    std::unique_ptr<TForm1> NewForm(TForm1::TPageBuild build) {
        return std::make_unique<TForm1>(
            table, boxes, [] { return quint32{0}; }, nullptr, build);
    }

    TQoGPIBlink table = FakeTable();
    ScriptedBoxes boxes;
};

TEST_F(DeferredPagesTest, AfterTheFirstPaintTheWindowIsTheOneBuiltWhole) {
    const auto whole = NewForm(TForm1::TPageBuild::AllNow);
    const auto deferred = NewForm(TForm1::TPageBuild::FirstPageFirst);
    EXPECT_FALSE(deferred->PagesBuilt());
    EXPECT_EQ(deferred->Memo2, nullptr);

    for (TForm1 *form : {whole.get(), deferred.get()}) {
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return deferred->PagesBuilt(); }));

    EXPECT_EQ(Describe(*deferred), Describe(*whole));
    EXPECT_EQ(deferred->PageControl1->currentWidget(), deferred->TabSht_MCHP);
    EXPECT_TRUE(Fake().calls.empty()) << "building pages calls no driver function";
}

TEST_F(DeferredPagesTest, TheFirstPageLooksFinishedBeforeTheRestIsBuilt) {
    const auto whole = NewForm(TForm1::TPageBuild::AllNow);
    const auto deferred = NewForm(TForm1::TPageBuild::FirstPageFirst);
    ASSERT_FALSE(deferred->PagesBuilt());
    EXPECT_FALSE(Describe(*deferred->TabSht_MCHP).empty());
    EXPECT_EQ(Describe(*deferred->TabSht_MCHP), Describe(*whole->TabSht_MCHP));
    EXPECT_EQ(Describe(*deferred->PageControl1->tabBar()),
              Describe(*whole->PageControl1->tabBar()));
}

// Before the first paint, whatever the operator does builds the pages first:
// a handler that clears every page, and a page change that reads the board.
TEST_F(DeferredPagesTest, AnOperatorActionBeforeTheFirstPaintBuildsThePagesFirst) {
    {
        const auto form = NewForm(TForm1::TPageBuild::FirstPageFirst);
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        EXPECT_TRUE(form->PagesBuilt());
        EXPECT_EQ(form->QoEditInt641->text(), QStringLiteral(" 7"));
    }
    {
        const auto form = NewForm(TForm1::TPageBuild::FirstPageFirst);
        QTest::keyClick(form->PageControl1, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_TRUE(form->PagesBuilt());
        EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSht_EEROM);
        EXPECT_TRUE(Fake().Called("qochkusb")) << "the EEPROM page was read";
    }
}

} // namespace
