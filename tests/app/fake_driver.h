#pragma once

#include "message_boxes.h"
#include "qoGPIBlink_table.h"

#include <QStringList>

#include <string>
#include <vector>

// A board for the window tests: a table of the 22 functions that record each
// call (name and arguments) and serve a settings block the test controls.
struct FakeBoard {
    bool present = true;
    qoTRByt61 settings{};
    qoTRByt61 defaults{};
    std::vector<std::string> calls;
    std::string answer; // what the instrument says to qoginp
    qoTRByt61 busLog{};
    int32_t usbDriverVersion = 0;

    void Reset() { *this = FakeBoard{}; }
    bool Called(const std::string &call) const;
};

// The board the fake table talks to; tests reset it in their fixture.
FakeBoard &Fake();
TQoGPIBlink FakeTable();

// Message boxes with scripted answers, recording what was shown.
struct ScriptedBoxes final : TQoMessageBoxes {
    QStringList errors;
    QStringList warnings;
    bool warningAnswer = true;

    void ErrorBox(const QString &text) override { errors << text; }
    bool WarningBox(const QString &text) override {
        warnings << text;
        return warningAnswer;
    }
};
