/*
 * Parses the host's command line into HostOptions and returns one of three outcomes. It returns 0
 * after printing help or the version to `out`, and 2 after reporting an unknown or valueless
 * argument on `err`. It returns nullopt once every argument has been consumed, so the caller goes
 * on to run. Value options take either "--name=value" or "--name value", and a repeated option
 * overwrites the earlier one. Every value is stored as a string, ports included, and none is
 * checked here beyond being non-empty.
 */
#include "host_options.h"

#include "wire_codec.h"

namespace vorlo::host {

namespace {
// The text is used as a printf format, and its one %u receives the default port, so any literal
// percent sign added to it would have to be written as %%.
constexpr const char *kHelp = R"(Usage: vorlo-host [OPTION]...
Serves a board driver library's 22 functions over TCP to Vorlo (VORLO_BOARD=HOST:PORT),
one client at a time.

  --listen ADDR:PORT   address to listen on (default 127.0.0.1:%u; IPv6 as [::1]:PORT);
                       anything but a loopback address needs --token-file
  --token-file FILE    clients must present the token in FILE (its first line, at least
                       32 characters; on POSIX readable by its owner only)
  --driver PATH        bind this driver library instead of searching for one

VXI-11 gateway (LAN/GPIB, for VISA clients: TCPIP0::host::gpib0,22::INSTR):
  --vxi11              serve VXI-11 (the default, on 127.0.0.1)
  --no-vxi11           do not
  --vxi11-port N       the core channel's port (default: any free port, found
                       through the portmapper)
  --vxi11-listen ADDR  listen on this numeric address instead of 127.0.0.1;
                       needs --vxi11-allow
  --vxi11-allow CIDR[,CIDR...]  the only peers besides loopback let in; VXI-11 has no
                       authentication: anyone in these ranges commands every instrument
  --inst0 PAD          the primary address the device name inst0 stands for (default 18)
  --portmapper-port N  where the portmapper is asked or answered (default 111)
  --version            show the version and exit
  --help               show this help and exit

The driver is searched for as Vorlo searches: beside this program, then on the system
library path, then the simulated board installed with it. The protocol is not encrypted:
between machines use an SSH tunnel (ssh -L) or a trusted lab network with a token.
Ctrl+C or SIGTERM ends the host once the call in progress has returned.
)";
} // namespace

std::optional<int> ParseHostOptions(const std::vector<std::string> &args, HostOptions &options,
                                    std::FILE *out, std::FILE *err) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // Help and version return at once, so arguments after them are never looked at, while
        // options before them have already been written into `options`.
        if (arg == "--help" || arg == "-h") {
            std::fprintf(out, kHelp, static_cast<unsigned>(wire::kDefaultPort));
            return 0;
        }
        // These two need no value, and whichever of them comes last wins.
        if (arg == "--vxi11" || arg == "--no-vxi11") {
            options.vxi11 = arg == "--vxi11";
            continue;
        }
        if (arg == "--version") {
            std::fprintf(out, "vorlo-host %s\n", VORLO_VERSION);
            return 0;
        }
        std::string *target = nullptr;
        std::string name = arg;
        std::optional<std::string> value;
        // The split happens only for arguments starting with "--", and at the first '='. For
        // example, "--listen=[::1]:5000" gives name "--listen" and value "[::1]:5000", and a value
        // that itself holds '=' is kept whole.
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        if (name == "--listen")
            target = &options.listen;
        else if (name == "--token-file")
            target = &options.tokenFile;
        else if (name == "--driver")
            target = &options.driver;
        else if (name == "--vxi11-port")
            target = &options.vxi11Port;
        else if (name == "--vxi11-listen")
            target = &options.vxi11Listen;
        else if (name == "--vxi11-allow")
            target = &options.vxi11Allow;
        else if (name == "--inst0")
            target = &options.inst0;
        else if (name == "--portmapper-port")
            target = &options.portmapperPort;
        // This catches positional words and flags given a value they do not take: "--help=x" has
        // the name "--help", which matches no value option.
        if (target == nullptr) {
            std::fprintf(err, "vorlo-host: unknown argument \"%s\" (see vorlo-host --help)\n",
                         arg.c_str());
            return 2;
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                std::fprintf(err, "vorlo-host: %s needs a value (see vorlo-host --help)\n",
                             name.c_str());
                return 2;
            }
            // The next argument is taken as it stands, even if it looks like an option, so
            // "--driver --vxi11" sets the driver path to "--vxi11".
            value = args[++i];
        }
        // An empty value is rejected in both forms, for example "--listen=" or "--listen" followed
        // by an empty argument.
        if (value->empty()) {
            std::fprintf(err, "vorlo-host: %s needs a value (see vorlo-host --help)\n",
                         name.c_str());
            return 2;
        }
        *target = *value;
    }
    // Every argument was consumed without help, version or error, so the caller continues with the
    // filled options.
    return std::nullopt;
}

} // namespace vorlo::host
