// Writes one PNG per page of the main window on the simulated board, each
// after the action that gives the page its result, for README and the
// metainfo. The window is the program's own, bound to the driver library the
// same way; run by scripts/screenshots.sh on a virtual display.
#include "driver_loader.h"
#include "program_dir.h"
#include "qoGpibEValMain_v001.h"
#include "tick_counter.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <cstdio>

namespace {
// A message box in a screenshot run means the run went wrong: note it and
// answer as closing the box would.
class NotedBoxes final : public TQoMessageBoxes {
public:
    void ErrorBox(const QString &text) override { noted += text + QLatin1Char('\n'); }
    bool WarningBox(const QString &text) override {
        noted += text + QLatin1Char('\n');
        return false;
    }
    QString noted;
};

class Shooter {
public:
    Shooter(TForm1 &form, QDir out) : form_(form), out_(std::move(out)) {}

    // Selects a page the way the operator does: a click on its tab.
    void Select(QWidget *page) {
        QTabBar *bar = form_.PageControl1->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->tabRect(form_.PageControl1->indexOf(page)).center());
    }
    static void Click(QAbstractButton *button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    bool Save(const char *name) {
        QTest::qWait(100); // let the last action's repaint settle
        const QString file = out_.filePath(QString::fromLatin1(name));
        if (!form_.grab().save(file)) {
            std::fprintf(stderr, "vorlo_screenshots: cannot write %s\n", qPrintable(file));
            return false;
        }
        std::printf("%s\n", qPrintable(file));
        return true;
    }

private:
    TForm1 &form_;
    QDir out_;
};
} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vorlo_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const auto driver = vorlo::driver::LoadDriver(vorlo::platform::ProgramDirectory());
    if (!driver.library) {
        std::fprintf(stderr, "vorlo_screenshots: %s\n", driver.error.c_str());
        return 1;
    }

    NotedBoxes boxes;
    TForm1 form(driver.library->Table(), boxes, vorlo::platform::SystemTickCount);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form))
        std::fprintf(stderr, "vorlo_screenshots: the window did not become active\n");

    Shooter shot(form, out);
    bool ok = true;
    // Pages in the order that shows each result: the bus log right after the
    // text page's answer, the REN pin after REN is asserted.
    Shooter::Click(form.Button1);
    ok = ok && shot.Save("1-mchp.png");
    shot.Select(form.TabSht_EEROM);
    ok = ok && shot.Save("2-eeprom.png");
    shot.Select(form.TabSheet5);
    form.Memo2->setFocus();
    QTest::keyClicks(form.Memo2, QStringLiteral("*IDN?"));
    Shooter::Click(form.Button11);
    Shooter::Click(form.Button20);
    ok = ok && shot.Save("3-gout-ginp.png");
    shot.Select(form.TabSht_LOG);
    ok = ok && shot.Save("6-rx-log.png");
    shot.Select(form.TabSht_OPC);
    Shooter::Click(form.Button14); // returns when the poll log is complete
    ok = ok && shot.Save("4-opc.png");
    shot.Select(form.TabSht_SBR);
    Shooter::Click(form.Button5);
    ok = ok && shot.Save("5-sbr.png");
    shot.Select(form.TabSheet8);
    Shooter::Click(form.RBtn_RenHi);
    ok = ok && shot.Save("7-command.png");
    shot.Select(form.TabSht_ADC);
    ok = ok && shot.Save("8-adc.png");

    if (!boxes.noted.isEmpty()) {
        std::fprintf(stderr, "vorlo_screenshots: the window showed a message box:\n%s",
                     qPrintable(boxes.noted));
        return 1;
    }
    return ok ? 0 : 1;
}
