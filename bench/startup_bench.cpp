// Start-up to first painted window of whole processes, each on a fresh
// virtual X display, the program against a bare Qt window built alongside it.
//
// "Painted" is seen from outside without being an X client: the display keeps
// its screen in a memory-mapped file (Xvfb -fbdir), and a window counts as
// painted once most points of the area every window of this size covers have
// changed from the empty (black) screen. Two situations:
//  - alone: the program is the only client, as under xvfb-run, so the display
//    resets whenever its last client leaves;
//  - with a client: this harness holds a connection of its own all along, as
//    a desktop does.
//
// usage: startup_bench PROGRAM BARE_PROGRAM [RUNS]
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Declared here so Environment can copy this process's own environment into each child.
extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The virtual screen Xvfb is started with; the height also bounds the size check when the screen
// file is opened.
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
// Inside a 491 x 420 window whether it sits at the screen's corner or centre.
constexpr int kAreaLeft = 80, kAreaTop = 60, kAreaRight = 470, kAreaBottom = 400;
// Samples per side, taken from edge to edge inclusive: with 24 points, i = 23 gives x = 80 + 390 *
// 23 / 23 = 470, so 576 points in all.
constexpr int kGrid = 24;

// A child process id, with -1 meaning none is running or it has already been reaped.
struct Process {
    pid_t pid = -1;

    void Stop() {
        if (pid <= 0)
            return;
        // Asks the child to end, then checks 200 times at 10 ms (about two seconds) before killing
        // it; either way it is reaped and pid reset, so a second Stop does nothing.
        kill(pid, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

// The argv and envp pointers point into the caller's strings, which the child's copy of memory
// keeps alive up to execve. The parent returns at once; a failed fork leaves pid at -1, which Stop
// ignores.
Process Spawn(const std::vector<std::string> &args, const std::vector<std::string> &env,
              bool ignoreUsr1) {
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (const std::string &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    Process p;
    p.pid = fork();
    if (p.pid == 0) {
        // An X server started with SIGUSR1 ignored tells its parent when it
        // takes connections: xvfb-run waits the same way.
        signal(SIGUSR1, ignoreUsr1 ? SIG_IGN : SIG_DFL);
        // main blocks SIGUSR1, and a blocked mask survives fork and exec, so the child clears it
        // before starting the server or the program.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        // execve does no PATH search, so args[0] must be a full path; main makes both programs
        // absolute, and the server path is written out.
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve fails; the parent sees this as an early exit and, for the
        // program, as "no painted window".
        _exit(127);
    }
    return p;
}

// Drops every inherited entry beginning with one of these names, then sets DISPLAY and
// XDG_STATE_HOME, so the child sees only the chosen X display and the work folder for its state.
std::vector<std::string> Environment(const std::string &display, const fs::path &stateDir) {
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const char *const replaced[] = {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=",
                                        "XDG_STATE_HOME=", "VORLO_SIM_BENCH="};
        if (std::none_of(std::begin(replaced), std::end(replaced),
                         [&](const char *name) { return entry.starts_with(name); }))
            env.push_back(entry);
    }
    env.push_back("DISPLAY=" + display);
    env.push_back("XDG_STATE_HOME=" + stateDir.string());
    return env;
}

// First number from 90 to 399 with neither a lock file nor a socket; -1 when all are taken, which
// TimeOnce treats as a failed run.
int FreeDisplay() {
    for (int n = 90; n < 400; ++n)
        if (!fs::exists("/tmp/.X" + std::to_string(n) + "-lock") &&
            !fs::exists("/tmp/.X11-unix/X" + std::to_string(n)))
            return n;
    return -1;
}

// Works only while SIGUSR1 is blocked, as main arranges. The limit is split into seconds and
// nanoseconds: 1,500 ms gives 1 s and 500,000,000 ns. False on timeout.
bool WaitForUsr1(std::chrono::milliseconds limit) {
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    timespec ts{static_cast<time_t>(limit.count() / 1000),
                static_cast<long>(limit.count() % 1000) * 1'000'000};
    return sigtimedwait(&usr1, nullptr, &ts) == SIGUSR1;
}

// A zero timeout takes any SIGUSR1 already pending from an earlier server, so the next wait sees
// only the new server's signal.
void DrainUsr1() {
    while (WaitForUsr1(std::chrono::milliseconds(0))) {
    }
}

// The screen file Xvfb writes (XWD: a header of 32-bit fields, a colour map,
// then the pixels).
class Screen {
public:
    // Maps the file shared and read-only, so later writes by Xvfb show up in every Pixel call
    // without rereading. True only for 32-bit pixels and a file long enough for kScreenHeight
    // lines.
    bool Open(const fs::path &file) {
        const int fd = open(file.c_str(), O_RDONLY);
        if (fd < 0)
            return false;
        struct stat st {};
        fstat(fd, &st);
        size_ = static_cast<size_t>(st.st_size);
        void *map = mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd, 0);
        close(fd);
        if (map == MAP_FAILED)
            return false;
        data_ = static_cast<const unsigned char *>(map);
        // The version field reads 7 only in this machine's byte order; any other value means every
        // header field must be byte-swapped.
        const bool swapped = Field(1, false) != 7; // the XWD file version
        const uint32_t headerSize = Field(0, swapped);
        bitsPerPixel_ = Field(11, swapped);
        bytesPerLine_ = Field(12, swapped);
        // Pixels start after the header and the colour map of 12-byte entries: a 100-byte header
        // and 256 colours put them at 100 + 3,072 = 3,172.
        pixels_ = headerSize + Field(19, swapped) * 12u;
        return bitsPerPixel_ == 32 &&
               pixels_ + static_cast<size_t>(bytesPerLine_) * kScreenHeight <= size_;
    }
    ~Screen() {
        if (data_ != nullptr)
            munmap(const_cast<unsigned char *>(data_), size_);
    }
    // memcpy reads the four bytes without an alignment requirement; there is no bounds check, so
    // callers keep x and y inside the screen.
    uint32_t Pixel(int x, int y) const {
        uint32_t v;
        std::memcpy(&v, data_ + pixels_ + static_cast<size_t>(y) * bytesPerLine_ + x * 4u,
                    sizeof v);
        return v;
    }
    // Always the same order, column by column, so two sample vectors compare element by element.
    std::vector<uint32_t> Samples() const {
        std::vector<uint32_t> out;
        for (int i = 0; i < kGrid; ++i)
            for (int j = 0; j < kGrid; ++j)
                out.push_back(Pixel(kAreaLeft + (kAreaRight - kAreaLeft) * i / (kGrid - 1),
                                    kAreaTop + (kAreaBottom - kAreaTop) * j / (kGrid - 1)));
        return out;
    }

private:
    // The index-th 32-bit word of the header.
    uint32_t Field(int index, bool swapped) const {
        uint32_t v;
        std::memcpy(&v, data_ + index * 4, sizeof v);
        return swapped ? __builtin_bswap32(v) : v;
    }
    const unsigned char *data_ = nullptr;
    size_t size_ = 0;
    size_t pixels_ = 0;
    uint32_t bitsPerPixel_ = 0;
    uint32_t bytesPerLine_ = 0;
};

// A client of our own on the display, through the X library the toolkit
// itself uses.
class Client {
public:
    // libxcb is loaded at run time, so the harness needs no link against it; a missing library,
    // symbol or failed connection leaves Connected false. A connection that reports an error is
    // still released.
    explicit Client(const std::string &display) {
        lib_ = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
        if (lib_ == nullptr)
            return;
        using Connect = void *(*)(const char *, int *);
        using HasError = int (*)(void *);
        const auto connect = reinterpret_cast<Connect>(dlsym(lib_, "xcb_connect"));
        const auto hasError = reinterpret_cast<HasError>(dlsym(lib_, "xcb_connection_has_error"));
        disconnect_ = reinterpret_cast<void (*)(void *)>(dlsym(lib_, "xcb_disconnect"));
        if (connect == nullptr || hasError == nullptr || disconnect_ == nullptr)
            return;
        connection_ = connect(display.c_str(), nullptr);
        if (connection_ != nullptr && hasError(connection_) != 0) {
            disconnect_(connection_);
            connection_ = nullptr;
        }
    }
    // Disconnects before dlclose, since disconnect_ points into the library.
    ~Client() {
        if (connection_ != nullptr)
            disconnect_(connection_);
        if (lib_ != nullptr)
            dlclose(lib_);
    }
    bool Connected() const { return connection_ != nullptr; }

private:
    void *lib_ = nullptr;
    void *connection_ = nullptr;
    void (*disconnect_)(void *) = nullptr;
};

// Seconds from starting `program` to its first painted window, or nothing.
std::optional<double> TimeOnce(const std::string &program, bool withClient, const fs::path &work) {
    const int n = FreeDisplay();
    if (n < 0)
        return std::nullopt;
    const std::string number = std::to_string(n);
    const std::string display = std::string(":").append(number);
    const fs::path fbdir = work / ("fb" + number);
    fs::create_directories(fbdir);

    // Clears any leftover ready signal before this run's server can send one.
    DrainUsr1();
    // Started with SIGUSR1 ignored so it signals readiness; -br gives the black root the baseline
    // samples expect.
    Process server =
        Spawn({"/usr/bin/Xvfb", display, "-screen", "0",
               std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24", "-fbdir",
               fbdir.string(), "-nolisten", "tcp", "-br"},
              Environment(display, work), true);
    std::optional<double> result;
    // Without a ready signal in 10 s, or an unreadable screen file, the run gives nothing but
    // still stops the server and removes its folder.
    if (WaitForUsr1(std::chrono::seconds(10))) {
        Screen screen;
        if (screen.Open(fbdir / "Xvfb_screen0")) {
            // The extra connection is opened before the program starts and, being scoped to this
            // block, held until after the program is stopped.
            std::optional<Client> client;
            if (withClient)
                client.emplace(display);
            if (!withClient || client->Connected()) {
                // Baseline taken before the program exists, against which every later sample is
                // compared.
                const std::vector<uint32_t> empty = screen.Samples();
                const Clock::time_point start = Clock::now();
                Process app = Spawn({program}, Environment(display, work), false);
                const Clock::time_point limit = start + std::chrono::seconds(30);
                while (Clock::now() < limit) {
                    const std::vector<uint32_t> now = screen.Samples();
                    size_t changed = 0;
                    for (size_t i = 0; i < now.size(); ++i)
                        changed += now[i] != empty[i];
                    // Painted once at least half the samples differ, 288 of the 576.
                    if (changed * 2 >= now.size()) {
                        result = std::chrono::duration<double>(Clock::now() - start).count();
                        break;
                    }
                    // An exit is reaped here and pid cleared, so the Stop below does nothing for
                    // it.
                    if (waitpid(app.pid, nullptr, WNOHANG) == app.pid) {
                        app.pid = -1;
                        break; // ended without painting
                    }
                    // The poll interval bounds the timing resolution to about 200 µs plus one
                    // sampling pass.
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                app.Stop();
            }
        }
    }
    server.Stop();
    std::error_code ec;
    fs::remove_all(fbdir, ec);
    return result;
}

// Works on a copy; an odd count gives the middle value, an even count the mean of the two middle
// ones.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 == 1 ? v[m] : (v[m - 1] + v[m]) / 2;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PROGRAM BARE_PROGRAM [RUNS]\n", argv[0]);
        return 2;
    }
    const std::string programs[2] = {fs::absolute(argv[1]).string(),
                                     fs::absolute(argv[2]).string()};
    // Defaults to 11 runs; a non-numeric or zero count gives 0 from atoi, raised to 1.
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 11;

    // The server's "ready" signal is taken with sigtimedwait.
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    // Blocked before any server starts, so its SIGUSR1 stays pending for sigtimedwait instead of
    // ending this process by the default action.
    sigprocmask(SIG_BLOCK, &usr1, nullptr);

    std::string pattern = (fs::temp_directory_path() / "vorlo-startup-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = pattern;

    int failures = 0;
    for (const bool withClient : {false, true}) {
        std::vector<double> times[2];
        for (int r = 0; r < runs; ++r) {
            // Alternate which goes first, so drift on a shared machine hits both.
            for (int k = 0; k < 2; ++k) {
                // Run r = 0 times the program then the bare window, r = 1 the other way round.
                const int which = (r + k) % 2;
                if (const auto t = TimeOnce(programs[which], withClient, work)) {
                    times[which].push_back(*t);
                    std::fprintf(stderr, "%s %s: %.1f ms\n", withClient ? "with a client" : "alone",
                                 programs[which].c_str(), *t * 1e3);
                } else {
                    ++failures;
                    std::fprintf(stderr, "%s %s: no painted window\n",
                                 withClient ? "with a client" : "alone", programs[which].c_str());
                }
            }
        }
        const char *what = withClient ? "7b. start-up to first paint, another client connected"
                                      : "7a. start-up to first paint, only client of a fresh Xvfb";
        // Either side with no successful run prints a failed row instead of a ratio.
        if (times[0].empty() || times[1].empty()) {
            std::printf("| %-62s | %-28s | %-34s | %-12s |\n", what, "failed", "failed", "");
            continue;
        }
        const double program = Median(times[0]);
        const double bare = Median(times[1]);
        char now[64], base[64], ratio[32];
        std::snprintf(now, sizeof now, "%.0f ms", program * 1e3);
        std::snprintf(base, sizeof base, "bare window %.0f ms", bare * 1e3);
        // Program over bare window: 300 ms against 200 ms prints 1.50 ×.
        std::snprintf(ratio, sizeof ratio, "%.2f ×", program / bare);
        std::printf("| %-62s | %-28s | %-34s | %-12s |\n", what, now, base, ratio);
        std::fflush(stdout);
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    // Any run that produced no time makes the exit status 1, though the table rows are still
    // printed.
    return failures == 0 ? 0 : 1;
}
