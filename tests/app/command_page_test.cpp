/*
 * Exercises the bus-command page of the main form through the calls the fake driver records: the
 * REN radio pair, six bus-command buttons, and the address field on each of four instrument pages.
 * Each test clears the call log before acting and compares it with the exact calls expected.
 */
#include "QoEditInt64_v002.h"
#include "form_fixture.h"

#include <QPushButton>
#include <QRadioButton>

TEST_F(FormTest, RenRadioPairSendsOnlyOnAChangeOfSelection) {
    SelectTab(form->TabSheet8);
    Fake().calls.clear();
    // Clicking the button that is already checked must not reach qogren.
    QTest::mouseClick(form->RBtn_RenLo, Qt::LeftButton); // already selected at start-up
    EXPECT_TRUE(Fake().calls.empty());
    QTest::mouseClick(form->RBtn_RenHi, Qt::LeftButton);
    // The repeated click on the checked RenHi makes no call, so the three clicks produce two
    // calls.
    QTest::mouseClick(form->RBtn_RenHi, Qt::LeftButton);
    QTest::mouseClick(form->RBtn_RenLo, Qt::LeftButton);
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"qogren(1)", "qogren(0)"}));
}

TEST_F(FormTest, EachBusCommandButtonIsOneCallWithTheAddressLowByte) {
    SelectTab(form->TabSheet8);
    struct Case {
        QPushButton *button;
        const char *function;
        bool addressed;
    };
    const Case cases[] = {{form->Button21, "qogdcl", false}, {form->Button6, "qogifc", false},
                          {form->Button25, "qogsdc", true},  {form->Button2, "qoggtl", true},
                          {form->Button4, "qogllo", true},   {form->Button35, "qogtrg", true}};
    // 256 reaches the driver as its low byte, 0.
    for (const qint64 address : {qint64{5}, qint64{256}}) {
        Enter(form->QoEditInt6432, QString::number(address));
        for (const Case &c : cases) {
            Fake().calls.clear();
            QTest::mouseClick(c.button, Qt::LeftButton);
            // Unaddressed buttons are logged by name alone ("qogdcl"); addressed ones carry the
            // low byte, so "qogsdc(5)" at 5 and "qogsdc(0)" at 256.
            const std::string expected =
                c.addressed ? std::string(c.function) + "(" + std::to_string(address & 0xFF) + ")"
                            : std::string(c.function);
            EXPECT_EQ(Fake().calls, std::vector<std::string>{expected})
                << c.button->text().toStdString() << " at " << address;
        }
    }
}

TEST_F(FormTest, ConfirmedAddressIsSharedByTheFourInstrumentPages) {
    const QList<TQoEditInt64 *> fields = {form->QoEditInt6411, form->QoEditInt6426,
                                          form->QoEditInt643, form->QoEditInt6432};
    qint64 value = 5;
    for (TQoEditInt64 *source : fields) {
        // The loop walks up from the field to the widget that is a tab of PageControl1, so the
        // field's own page is shown before typing. A field outside the form yields nullptr and
        // fails the ASSERT.
        QWidget *page = source->window() == form.get() ? source->parentWidget() : nullptr;
        while (page != nullptr && form->PageControl1->indexOf(page) < 0)
            page = page->parentWidget();
        ASSERT_NE(page, nullptr);
        SelectTab(page);
        Enter(source, QString::number(value));
        for (TQoEditInt64 *f : fields) {
            EXPECT_EQ(f->QoInt64(), value)
                << source->objectName().toStdString() << " -> " << f->objectName().toStdString();
            // The field displays the number after one leading blank, for example " 105".
            EXPECT_EQ(f->text(), QStringLiteral(" ") + QString::number(value));
        }
        value += 100; // 105, 205, 305: no range check on the way
    }
    EXPECT_TRUE(Fake().calls.empty()) << "sharing an address talks to no instrument";
}
