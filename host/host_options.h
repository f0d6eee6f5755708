#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vorlo::host {

struct HostOptions {
    std::string listen;    // ADDR:PORT; empty: the default
    std::string tokenFile; // empty: no token
    std::string driver;    // empty: the program's own search
    // The VXI-11 gateway.
    bool vxi11 = true;
    std::string vxi11Port;      // the core channel's port; empty: any free one
    std::string vxi11Listen;    // numeric address; empty: 127.0.0.1
    std::string vxi11Allow;     // CIDR[,CIDR...]
    std::string inst0;          // the primary address inst0 names; empty: 18
    std::string portmapperPort; // empty: 111
};

// Reads the command line. Returns the exit code when the program is done
// (--help, --version: 0 after printing; anything it does not know: 2 after
// one line on `err`), or nothing when it should serve with `options`.
std::optional<int> ParseHostOptions(const std::vector<std::string> &args, HostOptions &options,
                                    std::FILE *out, std::FILE *err);

} // namespace vorlo::host
