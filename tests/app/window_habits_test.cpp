// The window acts only on the operator's own actions, and keeps its designed
// places, whatever the toolkit would do by default.
#include "QoEditExtendedA.h"
#include "QoEditInt64_v002.h"
#include "form_fixture.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWheelEvent>

#include <string>

namespace {

// The four gestures an operator can use to change the page.
enum class Way { TabClick, CtrlTab, CtrlShiftTab, Wheel };

// Gives each gesture its label for failure traces. The "?" at the end is reached only for a value
// outside the enumerators.
const char *Name(Way way) {
    switch (way) {
    case Way::TabClick:
        return "tab click";
    case Way::CtrlTab:
        return "Ctrl+Tab";
    case Way::CtrlShiftTab:
        return "Ctrl+Shift+Tab";
    case Way::Wheel:
        return "wheel";
    }
    return "?";
}

class WindowHabitsTest : public FormTest {
protected:
    // Every number field and float field records its objectName in executed whenever it confirms.
    // The field itself is the connection's context, so each connection lives exactly as long as
    // its field.
    void SetUp() override {
        FormTest::SetUp();
        // Settings every range check accepts, so a confirmation shows no box.
        Fake().settings.bt[0] = 5;
        Fake().settings.bt[1] = 10;
        Fake().settings.bt[4] = 10;
        Fake().settings.bt[8] = 30;
        for (auto *field : form->findChildren<TQoEditInt64 *>())
            QObject::connect(field, &TQoEditInt64::OnQoExecute, field,
                             [this](QObject *sender) { executed << sender->objectName(); });
        for (auto *field : form->findChildren<TQoEditExtendedA *>())
            QObject::connect(field, &TQoEditExtendedA::OnQoExecute, field,
                             [this](QObject *sender) { executed << sender->objectName(); });
    }

    // Repeats one gesture until the target page is current, with at most 8 steps, because keyboard
    // and wheel gestures move one page at a time. The assertion at the end fails the case if the
    // page was never reached.
    void ChangePage(Way way, QWidget *target) {
        QTabBar *bar = form->PageControl1->tabBar();
        const int to = form->PageControl1->indexOf(target);
        for (int step = 0; step < 8 && form->PageControl1->currentIndex() != to; ++step) {
            const int from = form->PageControl1->currentIndex();
            // Keys go to the focused widget, or to the form when nothing has focus.
            QWidget *keyTarget = QApplication::focusWidget() ? QApplication::focusWidget()
                                                             : static_cast<QWidget *>(form.get());
            switch (way) {
            case Way::TabClick:
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(to).center());
                break;
            case Way::CtrlTab:
                QTest::keyClick(keyTarget, Qt::Key_Tab, Qt::ControlModifier);
                break;
            case Way::CtrlShiftTab:
                QTest::keyClick(keyTarget, Qt::Key_Backtab,
                                Qt::ControlModifier | Qt::ShiftModifier);
                break;
            case Way::Wheel: {
                // The wheel is sent over the current tab: -120 (downward) when the target lies to
                // the right, +120 otherwise.
                const QPointF at = bar->tabRect(from).center();
                QWheelEvent wheel(at, bar->mapToGlobal(at), QPoint(),
                                  QPoint(0, to > from ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                                  Qt::NoScrollPhase, false);
                QApplication::sendEvent(bar, &wheel);
                break;
            }
            }
        }
        ASSERT_EQ(form->PageControl1->currentWidget(), target) << Name(way);
    }

    // True only when focus sits on a control inside a page, not on the tab bar and not outside the
    // page control.
    bool FocusInAPage() const {
        QWidget *focus = QApplication::focusWidget();
        return focus != nullptr && focus != form->PageControl1->tabBar() &&
               form->PageControl1->isAncestorOf(focus);
    }

    QStringList executed;
};

// Member pointers pair each field with its page, so one constant table can be resolved against
// each newly built form.
struct FieldCase {
    TQoEditInt64 *TForm1::*field;
    QWidget *TForm1::*page;
};

// Fields that confirm when focus leaves them, with four of them on the EEROM page.
const FieldCase kConfirmedFields[] = {
    {&TForm1::QoEditInt6411, &TForm1::TabSheet5},
    {&TForm1::QoEditInt6426, &TForm1::TabSht_OPC},
    {&TForm1::QoEditInt643, &TForm1::TabSht_SBR},
    {&TForm1::QoEditInt6432, &TForm1::TabSheet8},
    {&TForm1::QoEditInt6416, &TForm1::TabSht_EEROM},
    {&TForm1::QoEditInt6421, &TForm1::TabSht_EEROM},
    {&TForm1::QoEditInt6431, &TForm1::TabSht_EEROM},
    {&TForm1::QoEditInt6441, &TForm1::TabSht_EEROM},
    {&TForm1::QoEditInt6437, &TForm1::TabSht_OPC},
};

const Way kWays[] = {Way::TabClick, Way::CtrlTab, Way::CtrlShiftTab, Way::Wheel};

} // namespace

// For every gesture and field, the form is built anew, so each case starts from the default values
// checked at the end.
TEST_F(WindowHabitsTest, ChangingPagesNeverEntersOrConfirmsAFieldNobodyTouched) {
    for (const Way way : kWays) {
        for (const FieldCase &c : kConfirmedFields) {
            TearDown();
            SetUp();
            TQoEditInt64 *field = (*form).*c.field;
            QWidget *page = (*form).*c.page;
            SCOPED_TRACE(std::string(Name(way)) + " / " + field->objectName().toStdString());

            // The operator last clicked a button on another page.
            QWidget *away = page == form->TabSht_MCHP ? form->TabSheet8 : form->TabSht_MCHP;
            // None of the listed pages is TabSht_MCHP, so away is always TabSht_MCHP, and the
            // button clicked there is Button1.
            ChangePage(way, away);
            QPushButton *button = away == form->TabSht_MCHP ? form->Button1 : form->Button21;
            QTest::mouseClick(button, Qt::LeftButton);
            ASSERT_TRUE(button->hasFocus());

            // Arriving at a page puts focus on the tab bar, not back into a field, so no untouched
            // field is entered.
            ChangePage(way, page);
            EXPECT_FALSE(FocusInAPage());
            EXPECT_EQ(QApplication::focusWidget(), form->PageControl1->tabBar());
            ChangePage(way, away);
            ChangePage(way, page);
            ChangePage(way, away);

            EXPECT_TRUE(executed.isEmpty()) << executed.join(u',').toStdString();
            EXPECT_TRUE(boxes.errors.isEmpty());
            // Untouched fields keep their starting values: 18 for the first field and 22 for the
            // three address fields.
            EXPECT_EQ(form->QoEditInt6411->QoInt64(), 18);
            for (TQoEditInt64 *address :
                 {form->QoEditInt6426, form->QoEditInt643, form->QoEditInt6432})
                EXPECT_EQ(address->QoInt64(), 22) << address->objectName().toStdString();
        }
    }
}

// Clicking into the field and then changing the page confirms that field exactly once, and leaves
// focus on the tab bar.
TEST_F(WindowHabitsTest, ChangingPagesConfirmsOnlyTheFieldTheOperatorWasIn) {
    for (const Way way : kWays) {
        for (const FieldCase &c : kConfirmedFields) {
            TearDown();
            SetUp();
            TQoEditInt64 *field = (*form).*c.field;
            QWidget *page = (*form).*c.page;
            SCOPED_TRACE(std::string(Name(way)) + " / " + field->objectName().toStdString());

            ChangePage(way, page);
            QTest::mouseClick(field, Qt::LeftButton);
            ASSERT_TRUE(field->hasFocus());
            // Drops anything the click itself confirmed, so only the page change is counted.
            executed.clear();
            ChangePage(way, page == form->TabSht_MCHP ? form->TabSheet8 : form->TabSht_MCHP);

            EXPECT_EQ(executed, QStringList{field->objectName()});
            EXPECT_EQ(QApplication::focusWidget(), form->PageControl1->tabBar());
            EXPECT_TRUE(boxes.errors.isEmpty());
        }
    }
}

// Tab must move focus out of each command box, not insert a tab character, so the text stays
// "*IDN?".
TEST_F(WindowHabitsTest, TabLeavesTheCommandBoxesInsteadOfTypingIntoThem) {
    for (QPlainTextEdit *memo : {form->Memo1, form->Memo2}) {
        SCOPED_TRACE(memo->objectName().toStdString());
        SelectTab(memo == form->Memo1 ? form->TabSht_OPC : form->TabSheet5);
        memo->setPlainText(QStringLiteral("*IDN?"));
        QTest::mouseClick(memo->viewport(), Qt::LeftButton);
        ASSERT_TRUE(memo->hasFocus());
        QTest::keyClick(memo, Qt::Key_Tab);
        EXPECT_FALSE(memo->hasFocus());
        EXPECT_EQ(memo->toPlainText(), QStringLiteral("*IDN?"));
    }
}

// 65534 characters plus the newline make 65535. The read box must keep every one of them.
TEST_F(WindowHabitsTest, InstrumentTextReachesTheReadBoxWhole) {
    // The longest answer the driver can hand over, its line end included.
    Fake().answer = std::string(65534, 'A') + "\n";
    QTest::mouseClick(form->Button24, Qt::LeftButton);
    EXPECT_EQ(form->Edit2->text().size(), 65535);
    EXPECT_TRUE(form->Edit2->text().endsWith(QLatin1Char('\n')));
    // No single-line box of the window cuts what it is given.
    const QString longText(100000, QLatin1Char('7'));
    for (QLineEdit *box : form->findChildren<QLineEdit *>()) {
        // Unnamed widgets and internal "qt_" widgets are skipped.
        if (box->objectName().isEmpty() || box->objectName().startsWith(QLatin1String("qt_")))
            continue;
        // 100000 characters exceed QLineEdit's default maximum length of 32767, so every named box
        // must have a higher limit.
        box->setText(longText);
        EXPECT_EQ(box->text().size(), longText.size()) << box->objectName().toStdString();
    }
}

// The accepted range is 1 to 30. A refused entry keeps the previous value and raises one error
// box. For example, "31" leaves 30, and "-5" after "1" leaves 1. The text always shows the kept
// value after a space.
TEST_F(WindowHabitsTest, PollTimeOutHoldsTheRangeItsLabelShows) {
    SelectTab(form->TabSht_OPC);
    struct Case {
        const char *typed;
        qint64 kept;
        bool refused;
    };
    for (const Case &c :
         {Case{"30", 30, false}, Case{"31", 30, true}, Case{"0", 30, true}, Case{"1", 1, false},
          Case{"-5", 1, true}, Case{"4294968", 1, true}, Case{"12", 12, false}}) {
        SCOPED_TRACE(c.typed);
        boxes.errors.clear();
        Enter(form->QoEditInt6437, QString::fromLatin1(c.typed));
        EXPECT_EQ(form->QoEditInt6437->QoInt64(), c.kept);
        EXPECT_EQ(form->QoEditInt6437->text(), QStringLiteral(" ") + QString::number(c.kept));
        EXPECT_EQ(boxes.errors,
                  c.refused ? QStringList{QStringLiteral("タイムアウトの設定範囲は 1～30 です")}
                            : QStringList{});
    }
    // The program may still set any value: 0 polls nothing.
    form->QoEditInt6437->SetfQoInt64(0);
    // SetfQoInt64 bypasses the range check. With 0, a poll run makes no qogspef(22) call.
    form->Button14Click(form->Button14);
    EXPECT_FALSE(Fake().Called("qogspef(22)"));
}

// Both Return and the keypad's Enter (sent with KeypadModifier) must press the focused button and
// make its driver call.
TEST_F(WindowHabitsTest, EnterOnAFocusedButtonPressesIt) {
    struct Case {
        QWidget *TForm1::*page;
        QPushButton *TForm1::*button;
        const char *call;
    };
    for (const Case &c : {Case{&TForm1::TabSht_MCHP, &TForm1::Button1, "qogetmver"},
                          Case{&TForm1::TabSheet5, &TForm1::Button20, "qoginp(18)"},
                          Case{&TForm1::TabSht_SBR, &TForm1::Button3, "qogsbr(22,16)"},
                          Case{&TForm1::TabSheet8, &TForm1::Button25, "qogsdc(22)"}}) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            QPushButton *button = (*form).*c.button;
            SCOPED_TRACE(button->objectName().toStdString() +
                         (key == Qt::Key_Enter ? " keypad" : ""));
            SelectTab((*form).*c.page);
            button->setFocus(Qt::TabFocusReason);
            Fake().calls.clear();
            QTest::keyClick(button, key,
                            key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            EXPECT_TRUE(Fake().Called(c.call));
        }
    }
}

TEST_F(WindowHabitsTest, TabEntersARadioGroupAtItsCheckedButton) {
    // With port setting 0, RBtn_PortInp starts checked. Tab from the field before the group must
    // land on that checked button, not on the group's first button.
    Fake().settings.bt[6] = 0; // all ports input: the second button is the checked one
    SelectTab(form->TabSht_EEROM);
    ASSERT_TRUE(form->RBtn_PortInp->isChecked());
    QTest::mouseClick(form->QoEditInt6421, Qt::LeftButton);
    QTest::keyClick(form->QoEditInt6421, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->RBtn_PortInp);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(form->RBtn_PortInp->isChecked());

    // The REN pair: "Lo" is checked at start, Tab from the title side lands on it.
    SelectTab(form->TabSheet8);
    // Focus starts on the tab bar, so a single Tab enters the page.
    form->PageControl1->tabBar()->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(form->PageControl1->tabBar(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->RBtn_RenLo);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    // Space on the already checked "Lo" button changes nothing, so no qogren(1) call is made.
    EXPECT_FALSE(Fake().Called("qogren(1)"));
}

// A field emptied by a clearing step must not fill itself with a number when it gains and loses
// focus.
TEST_F(WindowHabitsTest, EmptiedResultFieldsStayEmptyWhenClickedAndLeft) {
    // An earlier reading in each field, then a clearing step empties them.
    Fake().usbDriverVersion = 0x0105;
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    ASSERT_FALSE(form->QoEditInt641->text().isEmpty());
    Fake().adcHigh = 1;
    Fake().adcLow = 2;
    Fake().settings.bt[1] = 10;
    SelectTab(form->TabSht_ADC);
    ASSERT_FALSE(form->QoEditExtendedA2->text().isEmpty());
    // With no ON resistance the measurement shows no current.
    Fake().settings.bt[1] = 0;
    SelectTab(form->TabSht_MCHP);
    SelectTab(form->TabSht_ADC);
    ASSERT_TRUE(form->QoEditExtendedA2->text().isEmpty());

    QTest::mouseClick(form->QoEditExtendedA2, Qt::LeftButton);
    QTest::mouseClick(form->QoEditInt6440, Qt::LeftButton);
    EXPECT_TRUE(form->QoEditExtendedA2->text().isEmpty());

    SelectTab(form->TabSht_MCHP); // Clr ran for the ADC page: the version is empty
    ASSERT_TRUE(form->QoEditInt641->text().isEmpty());
    QTest::mouseClick(form->QoEditInt641, Qt::LeftButton);
    // Moving focus to the tab bar makes the version field lose focus, which is the "left" half of
    // the check.
    form->PageControl1->tabBar()->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(form->QoEditInt641->text().isEmpty());
}

// On each page, every named control must lie inside its parent. Named siblings under the same
// parent must not overlap. Each pair is checked once, with the alphabetically smaller name as a.
TEST_F(WindowHabitsTest, NoControlCoversAnotherOrLeavesItsParent) {
    // Every page's content at the designed window size.
    for (int i = 0; i < form->PageControl1->count(); ++i) {
        QWidget *content = TForm1::PageContent(form->PageControl1->widget(i));
        SelectTab(form->PageControl1->widget(i));
        content->show();
        const auto controls = content->findChildren<QWidget *>();
        for (QWidget *a : controls) {
            const QString name = a->objectName();
            if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
                continue;
            QWidget *parent = a->parentWidget();
            EXPECT_TRUE(parent->rect().contains(a->geometry()))
                << name.toStdString() << " leaves " << parent->objectName().toStdString();
            for (QWidget *b : controls) {
                // The name comparison skips the mirror pair (b, a) and any sibling with the same
                // name.
                if (b == a || b->parentWidget() != parent || b->objectName().isEmpty() ||
                    b->objectName().startsWith(QLatin1String("qt_")) || name >= b->objectName())
                    continue;
                EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                    << name.toStdString() << " and " << b->objectName().toStdString();
            }
        }
    }
    // A caption keeps its control's designed place whether or not it fits
    // ("Hi" does not grow into "Lo"), and stays aligned in it as designed. A
    // label's height is its font's, centred on its 13-pixel line.
    struct DesignedPlace {
        const char *name;
        QRect place;
        Qt::Alignment align = {};
    };
    for (const DesignedPlace &d :
         {DesignedPlace{"RBtn_RenHi", QRect(14, 25, 54, 17)},
          DesignedPlace{"RBtn_PortInp", QRect(262, 0, 83, 17)},
          DesignedPlace{"Label2", QRect(164, 5, 78, 13), Qt::AlignHCenter}}) {
        SCOPED_TRACE(d.name);
        const auto *w = form->findChild<QWidget *>(QString::fromLatin1(d.name));
        ASSERT_NE(w, nullptr);
        if (const auto *label = qobject_cast<const QLabel *>(w)) {
            EXPECT_EQ(label->x(), d.place.x());
            EXPECT_EQ(label->width(), d.place.width());
            // Centres compared doubled: an odd difference of heights leaves
            // half a pixel.
            EXPECT_NEAR(2 * label->y() + label->height(), 2 * d.place.y() + d.place.height(), 1);
            if (d.align) {
                EXPECT_EQ((label->alignment() & Qt::AlignHorizontal_Mask).toInt(), d.align.toInt());
            }
        } else {
            EXPECT_EQ(w->geometry(), d.place);
        }
    }
}

// After the window grows by 100 by 40, both boxes sit at x 55 and are 527 wide. At width 491,
// Memo2 is 427 wide, so it keeps 64 pixels of the window beside it.
TEST_F(WindowHabitsTest, SendPageTextBoxesFollowTheWindowsWidth) {
    form->resize(form->width() + 100, form->height() + 40);
    EXPECT_EQ(form->Memo2->geometry(), QRect(55, 30, 527, 89));
    EXPECT_EQ(form->Memo3->geometry(), QRect(55, 125, 527, 88));
    form->resize(491, 420);
    EXPECT_EQ(form->Memo2->width(), 427);
}
