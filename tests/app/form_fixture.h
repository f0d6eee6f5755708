#pragma once

#include "fake_driver.h"
#include "qoGpibEValMain_v001.h"

#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

// The main window over the fake board, shown and active so that keys, focus
// and tab clicks behave as they do for the operator.
class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        Fake().Reset();
        Fake().clock = &tick;
        form = std::make_unique<TForm1>(table, boxes, [this] { return tick; });
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // Selects a page the way the operator does: a click on its tab.
    void SelectTab(QWidget *page) {
        QTabBar *bar = form->PageControl1->tabBar();
        const int index = form->PageControl1->indexOf(page);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        ASSERT_EQ(form->PageControl1->currentWidget(), page);
    }

    // Types `text` over a field's content and presses Enter.
    static void Enter(QLineEdit *field, const QString &text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    TQoGPIBlink table = FakeTable();
    ScriptedBoxes boxes;
    quint32 tick = 0;
    std::unique_ptr<TForm1> form;
};
