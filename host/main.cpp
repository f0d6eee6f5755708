// vorlo-host: serves a board driver library to Vorlo over TCP, so that a
// driver this machine's Vorlo cannot load (a 32-bit Windows DLL) or a board
// on another machine can be used.
#include "driver_loader.h"
#include "host_options.h"
#include "host_server.h"
#include "net.h"
#include "program_dir.h"
#include "secret_file.h"
#include "stop_request.h"
#include "vxi11/gateway.h"
#include "wire_codec.h"

#include <cstdio>
#include <memory>

namespace {
// Token files shorter than this many characters are rejected before anything is served.
constexpr std::size_t kMinTokenLength = 32;

// Prints one line with the program's prefix and returns exit code 1 for main to return.
int Fail(const std::string &why) {
    std::fprintf(stderr, "vorlo-host: %s\n", why.c_str());
    return 1;
}

// A number from `low` to `high` in an option's text.
bool Number(const std::string &text, long low, long high, long &value) {
    // At most five digits and nothing but digits, so std::stol cannot overflow and signs or spaces
    // are refused. Example: "65536" passes the text check but fails the range 1 to 65535.
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stol(text);
    return value >= low && value <= high;
}

// The VXI-11 gateway's settings from the options. Empty `error` and a null
// result: the gateway is off.
std::unique_ptr<vorlo::host::vxi11::TVxi11Gateway>
MakeGateway(const vorlo::host::HostOptions &options, const TQoGPIBlink *board, std::string &error) {
    using namespace vorlo;
    // A disabled gateway returns null with `error` left as it was, which main reads as "off"
    // rather than as a failure.
    if (!options.vxi11)
        return nullptr;
    host::vxi11::GatewayConfig config;
    config.board = board;
    long value = 0;
    // Each empty option leaves the GatewayConfig default in place.
    if (!options.vxi11Port.empty()) {
        if (!Number(options.vxi11Port, 1, 65535, value)) {
            error = "--vxi11-port: \"" + options.vxi11Port + "\" is not a port from 1 to 65535";
            return nullptr;
        }
        config.corePort = static_cast<std::uint16_t>(value);
    }
    if (!options.portmapperPort.empty()) {
        // Port 0 is accepted here, unlike --vxi11-port, which needs 1 to 65535.
        if (!Number(options.portmapperPort, 0, 65535, value)) {
            error = "--portmapper-port: \"" + options.portmapperPort + "\" is not a port";
            return nullptr;
        }
        config.portmapperPort = static_cast<std::uint16_t>(value);
    }
    if (!options.inst0.empty()) {
        if (!Number(options.inst0, 0, 30, value)) {
            error = "--inst0: \"" + options.inst0 + "\" is not a primary address from 0 to 30";
            return nullptr;
        }
        config.inst0Address = static_cast<std::uint8_t>(value);
    }
    // With no --vxi11-listen the gateway listens only on IPv4 loopback.
    const std::string address = options.vxi11Listen.empty() ? "127.0.0.1" : options.vxi11Listen;
    const auto endpoints = platform::net::Resolve(address, 0, true, error);
    if (endpoints.empty()) {
        error = "--vxi11-listen: " + error + " (give a numeric address)";
        return nullptr;
    }
    config.listen = endpoints.front();
    std::size_t begin = 0;
    // Splits the comma-separated list. An empty item, as in "a,,b", reaches Cidr::Parse as an
    // empty string, which fails the dotted-quad check and is reported.
    while (begin < options.vxi11Allow.size()) {
        auto end = options.vxi11Allow.find(',', begin);
        if (end == std::string::npos)
            end = options.vxi11Allow.size();
        const std::string item = options.vxi11Allow.substr(begin, end - begin);
        const auto cidr = host::vxi11::Cidr::Parse(item);
        if (!cidr) {
            error = "--vxi11-allow: \"" + item + "\" is not an address range like 192.0.2.0/24";
            return nullptr;
        }
        config.allow.push_back(*cidr);
        begin = end + 1;
    }
    // A non-loopback gateway needs at least one allowed range. Loopback peers are accepted
    // whatever the list says.
    if (!config.listen.loopback && config.allow.empty()) {
        error = "--vxi11-listen " + address +
                ", which is not a loopback address, needs --vxi11-allow: VXI-11 has no "
                "authentication, and anyone who reaches it can command every instrument on the "
                "bus";
        return nullptr;
    }
    auto gateway = std::make_unique<host::vxi11::TVxi11Gateway>(config);
    // On a Start failure `error` is set and null is returned, so main reports it and exits.
    if (!gateway->Start(error))
        return nullptr;
    return gateway;
}
} // namespace

int main(int argc, char **argv) {
    using namespace vorlo;
    // Drops argv[0] when there is one. An argc of 0 yields an empty list.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    host::HostOptions options;
    // A value means the options already decided the exit code, for example after --help or an
    // unknown option.
    if (const auto exitCode = host::ParseHostOptions(args, options, stdout, stderr))
        return *exitCode;

    std::string error;
    if (!platform::net::Startup(error))
        return Fail(error);

    // Without --listen the host binds IPv4 loopback on the protocol's default port.
    const std::string listen =
        options.listen.empty() ? "127.0.0.1:" + std::to_string(wire::kDefaultPort) : options.listen;
    std::string addressText;
    std::uint16_t port = 0;
    if (!platform::net::SplitHostPort(listen, addressText, port, error))
        return Fail("--listen: " + error);
    const auto endpoints = platform::net::Resolve(addressText, port, true, error);
    if (endpoints.empty())
        return Fail("--listen: " + error + " (give a numeric address)");

    host::HostConfig config;
    config.listen = endpoints.front();
    // A non-loopback listen address requires a token file, so an empty token is possible only on
    // loopback.
    if (!config.listen.loopback && options.tokenFile.empty())
        return Fail("listening on " + config.listen.text +
                    ", which is not a loopback address, needs --token-file: without a token "
                    "anyone who reaches it can command every instrument on the bus");
    if (!options.tokenFile.empty()) {
        if (!platform::ReadSecretFile(options.tokenFile, config.token, error))
            return Fail("--token-file: " + error);
        if (config.token.size() < kMinTokenLength)
            return Fail("--token-file: the token in " + options.tokenFile + " has " +
                        std::to_string(config.token.size()) + " characters; it needs at least " +
                        std::to_string(kMinTokenLength) +
                        " (128 random bits or more, e.g. openssl rand -hex 32)");
        // The token must also fit in what a client's hello can carry, or no client could ever
        // match it.
        if (config.token.size() > wire::kMaxToken)
            return Fail("--token-file: the token in " + options.tokenFile + " has " +
                        std::to_string(config.token.size()) + " characters; clients can present " +
                        "at most " + std::to_string(wire::kMaxToken));
    }

    // Without --driver the library is searched for from the program's own directory. Otherwise the
    // named file is loaded.
    const auto driver = options.driver.empty() ? driver::LoadDriver(platform::ProgramDirectory())
                                               : driver::LoadDriverFile(options.driver);
    if (!driver.library)
        return Fail(driver.error);
    // The table points into `driver.library`, which lives until main returns and so outlives both
    // the server and the gateway.
    config.table = &driver.library->Table();
    config.driverName = driver.library->Location();

    host::THostServer server(config);
    if (!server.Start(error))
        return Fail("cannot listen on " + config.listen.text + ": " + error);
    // The gateway is built only after the main listener is bound. Null with an empty `error` means
    // it is disabled.
    auto gateway = MakeGateway(options, config.table, error);
    if (!gateway && !error.empty())
        return Fail(error);
    if (gateway)
        server.AddService(gateway.get());
    platform::WatchStopRequests();
    // The port bound, which differs from the one asked for when that was 0.
    std::string bound = config.listen.text.substr(0, config.listen.text.rfind(':') + 1) +
                        std::to_string(server.Port());
    std::fprintf(stderr, "vorlo-host: board driver %s, listening on %s\n",
                 config.driverName.c_str(), bound.c_str());
    if (gateway) {
        const auto mapper = gateway->PortmapperPort();
        std::fprintf(
            stderr, "vorlo-host: VXI-11 core channel on port %u, abort channel on port %u%s\n",
            static_cast<unsigned>(gateway->CorePort()), static_cast<unsigned>(gateway->AbortPort()),
            mapper != 0 ? (", portmapper on port " + std::to_string(mapper)).c_str() : "");
    }
    // Flushes so the startup lines appear before the loop blocks.
    std::fflush(stderr);
    server.Run([] { return platform::StopRequested(); });
    // Stop takes back a portmapper mapping the gateway registered, if it registered one.
    if (gateway)
        gateway->Stop();
    std::fprintf(stderr, "vorlo-host: stopped\n");
    return 0;
}
