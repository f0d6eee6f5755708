#pragma once

#include "qoGPIBlink_table.h"

#include <memory>
#include <string>

namespace vorlo::driver {

// VORLO_BOARD=HOST:PORT: the board is served by vorlo-host there instead of a
// library loaded here; VORLO_BOARD_TOKEN_FILE names the file holding its token.
inline constexpr const char *kBoardVariable = "VORLO_BOARD";
inline constexpr const char *kBoardTokenVariable = "VORLO_BOARD_TOKEN_FILE";

struct RemoteOptions {
    std::string hostPort; // "HOST:PORT", "[V6]:PORT"
    std::string token;    // empty: none
    int connectTimeoutMs = 3000;
    // The board's own read time-out is at most 30 s; a reply later than that
    // and a margin means the host or the network is gone.
    int callTimeoutMs = 35000;
    // After a failed reconnection, calls fail at once for this long instead of
    // each waiting for the network again (a poll loop stays as quick as with
    // an unplugged board).
    int retryPauseMs = 1000;
};

// A board served by a board host: a table of 22 functions, each one request
// and one reply over one TCP connection. A call that finds the connection
// lost reconnects once; a call whose connection breaks fails with the
// failure values of the protocol (0, an empty text, a zeroed record, the
// error flag -1), never with made-up board data. One at a time per process.
class TQoRemoteDriver {
public:
    // Connects and shakes hands. Null, with `error` one line saying why, when
    // the host cannot be reached, refuses the token, is busy or speaks
    // another protocol.
    static std::unique_ptr<TQoRemoteDriver> Connect(const RemoteOptions &options,
                                                    std::string &error);
    ~TQoRemoteDriver();
    TQoRemoteDriver(const TQoRemoteDriver &) = delete;
    TQoRemoteDriver &operator=(const TQoRemoteDriver &) = delete;

    const TQoGPIBlink &Table() const { return table_; }
    // "HOST:PORT" as given.
    const std::string &HostPort() const;
    // The driver file the host bound.
    const std::string &HostDriver() const;
    // What the trace and the start-up line name: the host and its driver.
    std::string Location() const;

    struct State;

private:
    explicit TQoRemoteDriver(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
    TQoGPIBlink table_;
};

// The program's choice, from the environment: whether VORLO_BOARD is set, and
// if so the connected board or why there is none.
struct RemoteFromEnvironment {
    bool requested = false;
    std::unique_ptr<TQoRemoteDriver> driver;
    std::string error;
};
RemoteFromEnvironment ConnectFromEnvironment();

} // namespace vorlo::driver
