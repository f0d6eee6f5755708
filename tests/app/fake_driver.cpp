/*
 * Implements the board table with plain functions, each of which records its call with its
 * arguments in one shared FakeBoard and answers from that board's fields. Every call goes through
 * Log, which appends the text the tests compare and then runs the board's onCall hook. FakeTable
 * hands these functions out as a TQoGPIBlink, and Fake gives tests the same board to script and
 * inspect. The board lives outside any form, so the fixture resets it before each test.
 */
#include "fake_driver.h"

#include <algorithm>

namespace {
FakeBoard gBoard;

void Log(std::string call) {
    // Recorded before the hook runs, so the hook finds its own call as the last entry.
    gBoard.calls.push_back(std::move(call));
    if (gBoard.onCall)
        gBoard.onCall(gBoard.calls.back());
}
// A uint8_t argument is widened to int here, so it prints as decimal digits, not as a character.
std::string Arg(int v) {
    return std::to_string(v);
}

uint8_t chkusb() {
    Log("qochkusb");
    return gBoard.present ? 1 : 0;
}
int32_t getmver() {
    Log("qogetmver");
    return gBoard.usbDriverVersion;
}
qoTRByt61 redrom61(uint8_t s) {
    Log("qoredrom61(" + Arg(s) + ")");
    return gBoard.settings;
}
void wrtrom61(uint8_t s, qoTRByt61 b) {
    Log("qowrtrom61(" + Arg(s) + ")");
    gBoard.settings = b;
}
void wrtdef() {
    Log("qowrtdef");
    // The whole default block replaces the settings, tail bytes included.
    gBoard.settings = gBoard.defaults;
}
qoTRByt61 getgrlog() {
    Log("qogetgrlog");
    return gBoard.busLog;
}
void adc(uint8_t *h, uint8_t *l) {
    Log("qoadc");
    *h = gBoard.adcHigh;
    *l = gBoard.adcLow;
}
void getpot(uint8_t *a, uint8_t *b, uint8_t s) {
    Log("qogetpot(" + Arg(s) + ")");
    *a = gBoard.portA;
    *b = 0xEE;
}
void gout(uint8_t a, const char *t, uint8_t m) {
    // A null text is logged as empty.
    Log("qogout(" + Arg(a) + "," + std::string(t ? t : "") + "," + Arg(m) + ")");
}
const char *ginp(uint8_t a, uint8_t, uint8_t) {
    Log("qoginp(" + Arg(a) + ")");
    // The pointer points into answer's storage and stays valid only until answer changes.
    return gBoard.answer.c_str();
}
void goutf(uint8_t a, const char *t, int16_t *f, uint8_t m) {
    Log("qogoutf(" + Arg(a) + "," + std::string(t ? t : "") + "," + Arg(m) + ")");
    *f = 0;
    // Each qogoutf call takes the next scripted flag; once they run out the flag is 0.
    if (!gBoard.sendFlags.empty()) {
        *f = gBoard.sendFlags.front();
        gBoard.sendFlags.erase(gBoard.sendFlags.begin());
    }
}
const char *ginpf(uint8_t a, int16_t *f, uint8_t, uint8_t) {
    Log("qoginpf(" + Arg(a) + ")");
    *f = gBoard.readFlag;
    return gBoard.answer.c_str();
}
uint8_t gspef(uint8_t a, int16_t *f) {
    Log("qogspef(" + Arg(a) + ")");
    // The poll moves the test's clock on before answering, so a time-out loop ends after a set
    // number of polls: at 2 ms each, 1 s is 500 polls.
    if (gBoard.clock != nullptr)
        *gBoard.clock += gBoard.msPerPoll;
    *f = gBoard.pollFlag;
    // With no statuses scripted, every poll answers 0.
    if (gBoard.statuses.empty())
        return 0;
    const uint8_t status = gBoard.statuses.front();
    // The last status is never removed, so it repeats for every later poll.
    if (gBoard.statuses.size() > 1)
        gBoard.statuses.erase(gBoard.statuses.begin());
    return status;
}
uint8_t gsbr(uint8_t a, uint8_t m) {
    Log("qogsbr(" + Arg(a) + "," + Arg(m) + ")");
    return gBoard.sbrResult;
}
uint8_t gsbrf(uint8_t a, uint8_t m, int16_t *f) {
    Log("qogsbrf(" + Arg(a) + "," + Arg(m) + ")");
    *f = gBoard.sbrFlag;
    return gBoard.sbrResult;
}
void gsdc(uint8_t a) {
    Log("qogsdc(" + Arg(a) + ")");
}
void gdcl() {
    Log("qogdcl");
}
void gllo(uint8_t a) {
    Log("qogllo(" + Arg(a) + ")");
}
void ggtl(uint8_t a) {
    Log("qoggtl(" + Arg(a) + ")");
}
void gren(uint8_t l) {
    Log("qogren(" + Arg(l) + ")");
}
void gtrg(uint8_t a) {
    Log("qogtrg(" + Arg(a) + ")");
}
void gifc() {
    Log("qogifc");
}
} // namespace

bool FakeBoard::Called(const std::string &call) const {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

FakeBoard &Fake() {
    return gBoard;
}

TQoGPIBlink FakeTable() {
    TQoGPIBlink t;
    t.qochkusb = chkusb;
    t.qogetmver = getmver;
    t.qoredrom61 = redrom61;
    t.qowrtrom61 = wrtrom61;
    t.qowrtdef = wrtdef;
    t.qogetgrlog = getgrlog;
    t.qoadc = adc;
    t.qogetpot = getpot;
    t.qogout = gout;
    t.qoginp = ginp;
    t.qogoutf = goutf;
    t.qoginpf = ginpf;
    t.qogspef = gspef;
    t.qogsbr = gsbr;
    t.qogsbrf = gsbrf;
    t.qogsdc = gsdc;
    t.qogdcl = gdcl;
    t.qogllo = gllo;
    t.qoggtl = ggtl;
    t.qogren = gren;
    t.qogtrg = gtrg;
    t.qogifc = gifc;
    return t;
}
