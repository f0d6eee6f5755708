#pragma once

// The window over the real simulated board, loaded the way the program loads it.
#include "driver_loader.h"
#include "message_boxes.h"
#include "qoGpibEValMain_v001.h"
#include "tick_counter.h"

#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

struct NoBoxes final : TQoMessageBoxes {
    QStringList errors;
    void ErrorBox(const QString &text) override { errors << text; }
    bool WarningBox(const QString &) override { return false; }
};

inline void ClickTab(TForm1 &form, QWidget *page) {
    QTabBar *bar = form.PageControl1->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {},
                      bar->tabRect(form.PageControl1->indexOf(page)).center());
}

inline void Enter(QLineEdit *field, const QString &text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// The simulated board as the program loads it, with its saved settings in a
// folder of the test's own (never the user's state) and the built-in bench.
class SimulatedBoard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(state.isValid());
        qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
        qunsetenv("VORLO_SIM_BENCH");
        driver = vorlo::driver::LoadDriver(SIM_DIR, SIM_NAME);
        ASSERT_NE(driver.library, nullptr) << driver.error;
        table = &driver.library->Table();
    }

    std::unique_ptr<TForm1> NewForm(vorlo::platform::TickCounter tick = [] { return quint32{0}; }) {
        return std::make_unique<TForm1>(*table, boxes, std::move(tick));
    }

    QTemporaryDir state;
    vorlo::driver::LoadResult driver;
    const TQoGPIBlink *table = nullptr; // what the window is given
    NoBoxes boxes;
};
