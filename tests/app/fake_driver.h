#pragma once

#include "message_boxes.h"
#include "qoGPIBlink_table.h"

#include <QStringList>

#include <functional>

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
    uint8_t adcHigh = 0;
    uint8_t adcLow = 0;
    uint8_t portA = 0; // bit 6: the REN port
    // Serial polls: each poll takes the next status (the last one repeats) and
    // advances the test's clock, so a time-out arrives without waiting.
    std::vector<uint8_t> statuses;
    int16_t pollFlag = 0;
    quint32 *clock = nullptr;
    quint32 msPerPoll = 2;
    std::vector<int16_t> sendFlags; // per qogoutf call, then 0
    int16_t readFlag = 0;
    uint8_t sbrResult = 0;
    int16_t sbrFlag = 0;
    int32_t usbDriverVersion = 0;
    // Runs after each call is recorded: a test's way to act in the middle of
    // a handler (raise a signal, block like a hung driver).
    std::function<void(const std::string &call)> onCall;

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
