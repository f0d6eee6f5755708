// Loads the board driver library by its full path, as the program does, and
// runs the driver calls named on the command line, one line of output each:
//   chkusb  mver  rdrom  wrrom:B0,B1,...  wrtdef  grlog  adc  pot
//   gout:A:TEXT  goutf:A:TEXT  goutfnull:A  ginp:A  ginpf:A  spoll:A
//   sbr:A:MASK  sbrf:A:MASK  sdc:A  dcl  llo:A  gtl:A  ren:LEVEL  trg:A  ifc
//   opcloop:A:MASK:MAXPOLLS   serial-polls like the OPC page, prints the run
// Texts are printed with control bytes as \r, \n or \xHH.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <dlfcn.h>

#include "qoGPIBlink.h"

namespace {

// Looks up one exported name and casts it to the pointer type F, taken from the header's
// declaration; a missing name ends the probe with status 2 before any command runs.
template <class F> F Bind(void *lib, const char *name) {
    void *f = dlsym(lib, name);
    if (f == nullptr) {
        std::fprintf(stderr, "sim_probe: no %s in the library\n", name);
        std::exit(2);
    }
    return reinterpret_cast<F>(f);
}

// Splits at colons into at most count fields, and fewer colons give fewer fields:
// Fields("gout:18:MEAS:VOLT?", 3) gives gout, 18 and MEAS:VOLT?.
std::vector<std::string> Fields(const std::string &arg, std::size_t count) {
    // The last field takes the rest, colons included ("gout:18:MEAS:VOLT?").
    std::vector<std::string> out;
    std::size_t start = 0;
    while (out.size() + 1 < count) {
        const std::size_t colon = arg.find(':', start);
        if (colon == std::string::npos)
            break;
        out.push_back(arg.substr(start, colon - start));
        start = colon + 1;
    }
    out.push_back(arg.substr(start));
    return out;
}

// Reads bytes as unsigned so that 0x80 and up count as high. The backslash itself is escaped too,
// so a printed \x can only come from an escape; byte 0x93 prints as \x93.
std::string Escaped(const char *text) {
    std::string out;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        if (*p == '\r') {
            out += "\\r";
        } else if (*p == '\n') {
            out += "\\n";
        } else if (*p < 0x20 || *p >= 0x7F || *p == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", *p);
            out += hex;
        } else {
            out += static_cast<char>(*p);
        }
    }
    return out;
}

// Parses a decimal number and keeps only its low 8 bits, so 300 becomes 44; text that is not a
// number makes std::stoul throw.
std::uint8_t Byte(const std::string &s) {
    return static_cast<std::uint8_t>(std::stoul(s));
}

} // namespace

int main(int argc, char **argv) {
    // RTLD_NOW resolves every symbol at load, so an incomplete library fails here rather than
    // mid-run; decltype on the header's declarations supplies the pointer types without linking
    // the library.
    void *lib = dlopen(VORLO_SIM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        std::fprintf(stderr, "sim_probe: %s\n", dlerror());
        return 2;
    }
    auto chkusb = Bind<decltype(&qochkusb)>(lib, "qochkusb");
    auto mver = Bind<decltype(&qogetmver)>(lib, "qogetmver");
    auto redrom = Bind<decltype(&qoredrom61)>(lib, "qoredrom61");
    auto wrtrom = Bind<decltype(&qowrtrom61)>(lib, "qowrtrom61");
    auto wrtdef = Bind<decltype(&qowrtdef)>(lib, "qowrtdef");
    auto grlog = Bind<decltype(&qogetgrlog)>(lib, "qogetgrlog");
    auto adc = Bind<decltype(&qoadc)>(lib, "qoadc");
    auto pot = Bind<decltype(&qogetpot)>(lib, "qogetpot");
    auto gout = Bind<decltype(&qogout)>(lib, "qogout");
    auto ginp = Bind<decltype(&qoginp)>(lib, "qoginp");
    auto goutf = Bind<decltype(&qogoutf)>(lib, "qogoutf");
    auto ginpf = Bind<decltype(&qoginpf)>(lib, "qoginpf");
    auto spef = Bind<decltype(&qogspef)>(lib, "qogspef");
    auto sbr = Bind<decltype(&qogsbr)>(lib, "qogsbr");
    auto sbrf = Bind<decltype(&qogsbrf)>(lib, "qogsbrf");
    auto sdc = Bind<decltype(&qogsdc)>(lib, "qogsdc");
    auto dcl = Bind<decltype(&qogdcl)>(lib, "qogdcl");
    auto llo = Bind<decltype(&qogllo)>(lib, "qogllo");
    auto gtl = Bind<decltype(&qoggtl)>(lib, "qoggtl");
    auto ren = Bind<decltype(&qogren)>(lib, "qogren");
    auto trg = Bind<decltype(&qogtrg)>(lib, "qogtrg");
    auto ifc = Bind<decltype(&qogifc)>(lib, "qogifc");

    // All arguments run in order in one process, so each call sees the state that earlier calls
    // left.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::string cmd = arg.substr(0, arg.find(':'));
        // Reset before each call, so a function that never writes the flag shows -1.
        std::int16_t flag = -1;
        if (cmd == "chkusb") {
            std::printf("chkusb %d\n", chkusb());
        } else if (cmd == "mver") {
            std::printf("mver %d\n", mver());
        } else if (cmd == "rdrom" || cmd == "grlog") {
            // Both return the same 61-byte block; rdrom prints all of it, grlog only its first 8
            // bytes.
            const qoTRByt61 b = cmd == "rdrom" ? redrom(0) : grlog();
            std::printf("%s", cmd.c_str());
            for (int k = 0; k < (cmd == "rdrom" ? 61 : 8); ++k)
                std::printf(" %d", b.bt[k]);
            std::printf("\n");
        } else if (cmd == "wrrom") {
            // Zero-initialised, so unlisted bytes are written as 0. The list starts after "wrrom:"
            // and takes up to 61 comma-separated values; on the last value find returns npos and
            // substr takes the rest, so "5,20" sets bytes 0 and 1 to 5 and 20.
            qoTRByt61 b{};
            const std::string list = arg.substr(6);
            std::size_t k = 0, start = 0;
            while (start <= list.size() && k < 61) {
                const std::size_t comma = list.find(',', start);
                b.bt[k++] = Byte(list.substr(start, comma - start));
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
            wrtrom(0, b);
            std::printf("wrrom\n");
        } else if (cmd == "wrtdef") {
            wrtdef();
            std::printf("wrtdef\n");
        } else if (cmd == "adc") {
            std::uint8_t h = 0, l = 0;
            adc(&h, &l);
            std::printf("adc %d %d\n", h, l);
        } else if (cmd == "pot") {
            std::uint8_t a = 0, b = 0;
            pot(&a, &b, 1);
            std::printf("pot %d %d\n", a, b);
        } else if (cmd == "gout") {
            const auto f = Fields(arg, 3);
            gout(Byte(f[1]), f[2].c_str(), 1);
            std::printf("gout\n");
        } else if (cmd == "goutf") {
            const auto f = Fields(arg, 3);
            goutf(Byte(f[1]), f[2].c_str(), &flag, 1);
            std::printf("goutf %d\n", flag);
        } else if (cmd == "goutfnull") {
            goutf(Byte(Fields(arg, 2)[1]), nullptr, &flag, 1);
            std::printf("goutfnull %d\n", flag);
        } else if (cmd == "ginp") {
            const char *t = ginp(Byte(Fields(arg, 2)[1]), 0, 0);
            // A null text prints as (null) instead of being passed to printf.
            std::printf("ginp %s\n", t == nullptr ? "(null)" : Escaped(t).c_str());
        } else if (cmd == "ginpf") {
            const char *t = ginpf(Byte(Fields(arg, 2)[1]), &flag, 0, 0);
            std::printf("ginpf %d %s\n", flag, t == nullptr ? "(null)" : Escaped(t).c_str());
        } else if (cmd == "spoll") {
            const int s = spef(Byte(Fields(arg, 2)[1]), &flag);
            std::printf("spoll %d %d\n", s, flag);
        } else if (cmd == "sbr") {
            const auto f = Fields(arg, 3);
            std::printf("sbr %d\n", sbr(Byte(f[1]), Byte(f[2])));
        } else if (cmd == "sbrf") {
            const auto f = Fields(arg, 3);
            const int r = sbrf(Byte(f[1]), Byte(f[2]), &flag);
            std::printf("sbrf %d %d\n", r, flag);
        } else if (cmd == "opcloop") {
            const auto f = Fields(arg, 4);
            const std::uint8_t a = Byte(f[1]), mask = Byte(f[2]);
            const long max = std::stol(f[3]);
            long zeros = 0;
            int last = -1;
            // Polls up to max times, stopping at the first error flag or at the first reading with
            // a mask bit set; readings of exactly 0 are counted, and with max 0, last stays -1.
            for (long n = 0; n < max; ++n) {
                last = spef(a, &flag);
                if (flag != 0 || (last & mask) != 0)
                    break;
                if (last == 0)
                    ++zeros;
            }
            std::printf("opcloop zeros=%ld last=%d flag=%d\n", zeros, last, flag);
        } else if (cmd == "sdc" || cmd == "llo" || cmd == "gtl" || cmd == "trg") {
            const std::uint8_t a = Byte(Fields(arg, 2)[1]);
            (cmd == "sdc" ? sdc : cmd == "llo" ? llo : cmd == "gtl" ? gtl : trg)(a);
            std::printf("%s\n", cmd.c_str());
        } else if (cmd == "ren") {
            ren(Byte(Fields(arg, 2)[1]));
            std::printf("ren\n");
        } else if (cmd == "dcl" || cmd == "ifc") {
            (cmd == "dcl" ? dcl : ifc)();
            std::printf("%s\n", cmd.c_str());
        } else {
            // An unknown command ends the run with status 2; the lines of earlier commands have
            // already been printed.
            std::fprintf(stderr, "sim_probe: unknown command %s\n", arg.c_str());
            return 2;
        }
    }
    // stdout is a file here and therefore fully buffered, so it is flushed before returning.
    std::fflush(stdout);
    return 0;
}
