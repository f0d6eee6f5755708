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
#include "wire_codec.h"

#include <cstdio>

namespace {
constexpr std::size_t kMinTokenLength = 32;

int Fail(const std::string &why) {
    std::fprintf(stderr, "vorlo-host: %s\n", why.c_str());
    return 1;
}
} // namespace

int main(int argc, char **argv) {
    using namespace vorlo;
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    host::HostOptions options;
    if (const auto exitCode = host::ParseHostOptions(args, options, stdout, stderr))
        return *exitCode;

    std::string error;
    if (!platform::net::Startup(error))
        return Fail(error);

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
    }

    const auto driver = options.driver.empty() ? driver::LoadDriver(platform::ProgramDirectory())
                                               : driver::LoadDriverFile(options.driver);
    if (!driver.library)
        return Fail(driver.error);
    config.table = &driver.library->Table();
    config.driverName = driver.library->Location();

    host::THostServer server(config);
    if (!server.Start(error))
        return Fail("cannot listen on " + config.listen.text + ": " + error);
    platform::WatchStopRequests();
    // The port bound, which differs from the one asked for when that was 0.
    std::string bound = config.listen.text.substr(0, config.listen.text.rfind(':') + 1) +
                        std::to_string(server.Port());
    std::fprintf(stderr, "vorlo-host: board driver %s, listening on %s\n",
                 config.driverName.c_str(), bound.c_str());
    std::fflush(stderr);
    server.Run([] { return platform::StopRequested(); });
    std::fprintf(stderr, "vorlo-host: stopped\n");
    return 0;
}
