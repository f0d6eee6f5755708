// A client of the board host's own protocol, as Vorlo is one, driven line by
// line from its standard input, so that the gateway's tests can make board
// calls through Vorlo's connection while VXI-11 clients use the same board.
//
//   vorlo_client_probe HOST:PORT
//
// It prints "ready" once connected, then answers each line:
//   query ADDR COUNT TEXT  COUNT times qogoutf(ADDR, TEXT) and qoginpf(ADDR):
//                          one line per answer, "<flags> <answer in hex>"
//   pins                   "ren=<0|1> srq=<0|1>": the REN and SRQ lines as the
//                          board's control port shows them (1 = asserted)
// and ends at the end of its input.
#include "driver_remote.h"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

namespace {

std::string Hex(const char *text) {
    std::string out;
    char two[3];
    for (const char *p = text; p != nullptr && *p != '\0'; ++p) {
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(*p));
        out += two;
    }
    return out;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vorlo_client_probe HOST:PORT\n");
        return 2;
    }
    vorlo::driver::RemoteOptions options;
    options.hostPort = argv[1];
    std::string error;
    const auto remote = vorlo::driver::TQoRemoteDriver::Connect(options, error);
    if (!remote) {
        std::fprintf(stderr, "vorlo_client_probe: %s\n", error.c_str());
        return 1;
    }
    const TQoGPIBlink &board = remote->Table();
    std::cout << "ready" << std::endl;

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "query") {
            int address = 0;
            int count = 0;
            in >> address >> count;
            std::string text;
            std::getline(in >> std::ws, text);
            for (int i = 0; i < count; ++i) {
                std::int16_t sent = 0;
                std::int16_t read = 0;
                board.qogoutf(static_cast<std::uint8_t>(address), text.c_str(), &sent, 1);
                const char *answer = board.qoginpf(static_cast<std::uint8_t>(address), &read, 0, 0);
                std::cout << sent << ',' << read << ' ' << Hex(answer) << '\n';
            }
            std::cout.flush();
        } else if (command == "pins") {
            std::uint8_t a = 0;
            std::uint8_t b = 0;
            board.qogetpot(&a, &b, 0);
            // Active low: a line reads 0 while it is asserted.
            std::cout << "ren=" << ((a & 0x40) == 0) << " srq=" << ((a & 0x01) == 0) << std::endl;
        } else {
            std::cout << "unknown command " << command << std::endl;
        }
    }
    return 0;
}
