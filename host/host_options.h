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
};

// Reads the command line. Returns the exit code when the program is done
// (--help, --version: 0 after printing; anything it does not know: 2 after
// one line on `err`), or nothing when it should serve with `options`.
std::optional<int> ParseHostOptions(const std::vector<std::string> &args, HostOptions &options,
                                    std::FILE *out, std::FILE *err);

} // namespace vorlo::host
