// The program binary, started as the operator starts it.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

namespace {
// Starts from the test's own environment and forces the offscreen platform, so a window can open
// with no display. XDG_STATE_HOME points at the given folder, so saved state stays out of the
// user's. LD_LIBRARY_PATH, VORLO_SIM_BENCH and VORLO_TRACE are dropped so an inherited value
// cannot change which driver binds, the bench or tracing. Tests that need one of them insert it
// again afterwards.
QProcessEnvironment CleanEnvironment(const QString &stateDir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), stateDir);
    env.remove(QStringLiteral("LD_LIBRARY_PATH"));
    env.remove(QStringLiteral("VORLO_SIM_BENCH"));
    env.remove(QStringLiteral("VORLO_TRACE"));
    return env;
}

// True once the process has its SIGTERM handler in place, read from the
// kernel's view of it, so the test never races the program's start-up.
bool CatchesSigterm(qint64 pid) {
    // The SigCgt line of /proc/<pid>/status is a hex mask of caught signals, where bit n-1 stands
    // for signal n. On Linux SIGTERM is 15, so the check is bit 14 (0x4000).
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    // A process that is gone or not yet visible reads as not ready, so qWaitFor keeps polling
    // until its own timeout.
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            // mid(7) skips the seven characters of "SigCgt:". Text that does not parse as hex
            // gives 0, which reads as not caught.
            const quint64 mask = line.mid(7).trimmed().toULongLong(nullptr, 16);
            return (mask & (quint64{1} << (SIGTERM - 1))) != 0;
        }
    }
    return false;
}

// exitCode stays -1 unless the program exited normally, so a start failure, crash or kill never
// passes as exit code 0. err holds everything the program wrote on stderr.
struct Ended {
    int exitCode = -1;
    QString err;
};

// Starts `program`, waits until it is up with its window, closes it as a
// desktop session does and returns how it ended.
Ended StartThenClose(const QString &program, const QStringList &args,
                     const QProcessEnvironment &env) {
    QProcess vorlo;
    vorlo.setProcessEnvironment(env);
    vorlo.start(program, args);
    Ended run;
    // Not started within 10 s: the defaults come back (-1, empty err), and the caller's check for
    // 0 fails.
    if (!vorlo.waitForStarted(10000))
        return run;
    // SIGTERM is sent only once the handler is in place; otherwise the default action would end
    // the process as a crash. If the handler never shows within 20 s, kill ends the process and
    // exitCode stays -1.
    if (QTest::qWaitFor([&] { return CatchesSigterm(vorlo.processId()); }, 20000))
        vorlo.terminate();
    else
        vorlo.kill();
    vorlo.waitForFinished(10000);
    // Read after the wait, so it includes whatever the program wrote while shutting down.
    run.err = QString::fromLocal8Bit(vorlo.readAllStandardError());
    if (vorlo.exitStatus() == QProcess::NormalExit)
        run.exitCode = vorlo.exitCode();
    return run;
}

// The trailing newline makes this match a whole line only. For example, a driver bound at
// "/a/lib2" does not satisfy a check for "/a/lib".
QString BoundLine(const QString &path) {
    return QStringLiteral("Vorlo: board driver ") + path + QLatin1Char('\n');
}
} // namespace

// Uses the built program with only CleanEnvironment. Waiting for SigCgt first means the SIGTERM
// reaches the program's handler. A NormalExit with code 0 then shows the handler turned the signal
// into an orderly exit.
TEST(Program, RunsOnTheSimulatedBoardAndEndsCleanlyWhenClosed) {
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    QProcess vorlo;
    vorlo.setProcessEnvironment(CleanEnvironment(state.path()));
    vorlo.start(QStringLiteral(VORLO_PROGRAM), {});
    ASSERT_TRUE(vorlo.waitForStarted(10000));
    // On timeout, the program's stderr explains where start-up stalled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return CatchesSigterm(vorlo.processId()); }, 20000))
        << vorlo.readAllStandardError().toStdString();
    vorlo.terminate(); // what a desktop session sends when it closes the window's program
    ASSERT_TRUE(vorlo.waitForFinished(10000));
    EXPECT_EQ(vorlo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(vorlo.exitCode(), 0) << vorlo.readAllStandardError().toStdString();
}

// A copy of the program alone in an empty folder, so nothing beside it and no library path can
// supply the driver. It must exit on its own, non-zero, naming the library it lacks.
TEST(Program, WithoutTheDriverLibraryExitsNonZeroAndNamesIt) {
    QTemporaryDir alone;
    ASSERT_TRUE(alone.isValid());
    const QString copy = QDir(alone.path()).filePath(QStringLiteral("Vorlo"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VORLO_PROGRAM), copy));
    // A library in the current directory is never the program's driver, not
    // even through an empty or relative LD_LIBRARY_PATH entry.
    for (const char *libraryPath : {"", ":", "."}) {
        // A fresh environment each pass. "" leaves LD_LIBRARY_PATH unset, ":" gives two empty
        // entries, and "." gives a relative one. The dynamic loader reads an empty entry as the
        // current directory.
        QProcessEnvironment env = CleanEnvironment(alone.path());
        if (*libraryPath != '\0')
            env.insert(QStringLiteral("LD_LIBRARY_PATH"), QString::fromLatin1(libraryPath));
        QProcess vorlo;
        vorlo.setProcessEnvironment(env);
        // The working directory is the folder holding the simulated driver, so any lookup through
        // the current directory would find it; the test requires that none does.
        vorlo.setWorkingDirectory(QStringLiteral(SIM_DIR));
        vorlo.start(copy, {});
        ASSERT_TRUE(vorlo.waitForFinished(20000)) << libraryPath;
        EXPECT_EQ(vorlo.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(vorlo.exitCode(), 0);
        const QString err = QString::fromLocal8Bit(vorlo.readAllStandardError());
        EXPECT_TRUE(err.contains(QStringLiteral("libqoGPIBlink.so"))) << err.toStdString();
        // The bound-driver prefix must be absent, so no driver was bound at all.
        EXPECT_FALSE(err.contains(QStringLiteral("Vorlo: board driver "))) << err.toStdString();
    }
}

// The same lone copy, but LD_LIBRARY_PATH names the simulated driver's folder. The driver must be
// found through the system search and reported by its full path.
TEST(Program, FindsTheDriverOnTheSystemLibraryPath) {
    QTemporaryDir alone;
    ASSERT_TRUE(alone.isValid());
    const QString copy = QDir(alone.path()).filePath(QStringLiteral("Vorlo"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VORLO_PROGRAM), copy));
    QProcessEnvironment env = CleanEnvironment(alone.path());
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), QStringLiteral(SIM_DIR));
    const Ended run = StartThenClose(copy, {}, env);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The operator is told which library is bound.
    EXPECT_TRUE(run.err.contains(BoundLine(QStringLiteral(SIM_DIR "/" SIM_NAME))))
        << run.err.toStdString();
}

// The installed layout: the program in bin/, its simulated board in a folder
// of its own that comes after the system library path.
TEST(Program, InstalledLayoutPrefersADriverOnTheSystemPathOverItsSimulatedBoard) {
    // prefix plays the install root. standIn is a separate folder that the second run puts on the
    // library path.
    QTemporaryDir prefix, standIn;
    ASSERT_TRUE(prefix.isValid() && standIn.isValid());
    QDir root(prefix.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("bin")));
    const QString program = root.filePath(QStringLiteral("bin/Vorlo"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VORLO_PROGRAM), program));
    // cleanPath resolves any "." or ".." parts of SIM_RELATIVE_DIR against bin/. That way the
    // string compares equal to the path in the program's bound line.
    const QString simDir = QDir::cleanPath(root.filePath(QStringLiteral("bin/" SIM_RELATIVE_DIR)));
    ASSERT_TRUE(root.mkpath(simDir));
    const QString sim = simDir + QStringLiteral("/" SIM_NAME);
    ASSERT_TRUE(QFile::copy(QStringLiteral(SIM_DIR "/" SIM_NAME), sim));
    // Any complete driver will do as the real one; where it lies tells them apart.
    const QString real = QDir(standIn.path()).filePath(QStringLiteral(SIM_NAME));
    ASSERT_TRUE(QFile::copy(QStringLiteral(SIM_DIR "/" SIM_NAME), real));

    // First run with no library path: the only driver within reach is the one in the folder beside
    // bin/.
    QProcessEnvironment env = CleanEnvironment(prefix.path());
    const Ended simulated = StartThenClose(program, {}, env);
    EXPECT_EQ(simulated.exitCode, 0) << simulated.err.toStdString();
    EXPECT_TRUE(simulated.err.contains(BoundLine(sim))) << simulated.err.toStdString();

    // Second run, with standIn's copy on the library path while the bundled one still exists.
    // Binding standIn's copy shows the system path is searched first.
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), standIn.path());
    const Ended onSystemPath = StartThenClose(program, {}, env);
    EXPECT_EQ(onSystemPath.exitCode, 0) << onSystemPath.err.toStdString();
    EXPECT_TRUE(onSystemPath.err.contains(BoundLine(real))) << onSystemPath.err.toStdString();
}

// Each case runs with no platform, DISPLAY or WAYLAND_DISPLAY. Information requests print to
// stdout and leave stderr empty. Wrong arguments exit 2 with nothing on stdout and one stderr line
// naming the argument.
TEST(Program, VersionHelpAndWrongArgumentsAnswerWithoutADisplay) {
    struct Case {
        QStringList args;
        int exitCode;
        const char *stdoutStart; // nullptr: nothing on stdout, one line on stderr
    };
    const Case cases[] = {
        {{QStringLiteral("--version")}, 0, "vorlo " VORLO_VERSION "\n"},
        {{QStringLiteral("--help")}, 0, "Usage: vorlo"},
        {{QStringLiteral("--bench")}, 2, nullptr},
        {{QStringLiteral("file.yaml")}, 2, nullptr},
    };
    QTemporaryDir state;
    QProcessEnvironment env = CleanEnvironment(state.path());
    // Removing QT_QPA_PLATFORM undoes the offscreen setting CleanEnvironment inserted.
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    for (const Case &c : cases) {
        QProcess vorlo;
        vorlo.setProcessEnvironment(env);
        vorlo.start(QStringLiteral(VORLO_PROGRAM), c.args);
        ASSERT_TRUE(vorlo.waitForFinished(20000));
        EXPECT_EQ(vorlo.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(vorlo.exitCode(), c.exitCode) << c.args.join(' ').toStdString();
        const QString out = QString::fromLocal8Bit(vorlo.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(vorlo.readAllStandardError());
        if (c.stdoutStart != nullptr) {
            // startsWith lets the help text run on after "Usage: vorlo". The version answer
            // includes its newline, so it must be that exact first line.
            EXPECT_TRUE(out.startsWith(QString::fromLatin1(c.stdoutStart))) << out.toStdString();
            EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        } else {
            EXPECT_TRUE(out.isEmpty()) << out.toStdString();
            // A single newline means a single line. contains(args.first()) requires the message to
            // name the argument, e.g. "file.yaml".
            EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << err.toStdString();
            EXPECT_TRUE(err.contains(c.args.first())) << err.toStdString();
        }
    }
}

// With every display variable and QT_QPA_PLATFORM removed, only the toolkit's own -platform option
// selects offscreen. The window must still start and end with exit code 0 when closed.
TEST(Program, ToolkitPlatformOptionWorksWhereNoDisplayIsSet) {
    QTemporaryDir state;
    QProcessEnvironment env = CleanEnvironment(state.path());
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    const Ended run =
        StartThenClose(QStringLiteral(VORLO_PROGRAM),
                       {QStringLiteral("-platform"), QStringLiteral("offscreen")}, env);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
}

TEST(Program, WithoutADisplayExitsNonZeroInOneClearLine) {
    QTemporaryDir state;
    // No display named at all, and one named that nobody serves (a stale one).
    for (const char *display : {"", ":55"}) {
        QProcessEnvironment env = CleanEnvironment(state.path());
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
        // An empty entry leaves DISPLAY unset; ":55" sets it to a display no server answers.
        if (*display != '\0')
            env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        QProcess vorlo;
        vorlo.setProcessEnvironment(env);
        vorlo.start(QStringLiteral(VORLO_PROGRAM), {});
        ASSERT_TRUE(vorlo.waitForFinished(20000)) << display;
        EXPECT_EQ(vorlo.exitStatus(), QProcess::NormalExit) << display;
        // Exit code 1, and the one line must mention xvfb-run.
        EXPECT_EQ(vorlo.exitCode(), 1) << display;
        // trimmed drops the final newline, so any '\n' left means more than one line.
        const QString err = QString::fromLocal8Bit(vorlo.readAllStandardError()).trimmed();
        EXPECT_TRUE(err.contains(QStringLiteral("xvfb-run"))) << err.toStdString();
        EXPECT_FALSE(err.contains(QLatin1Char('\n'))) << err.toStdString();
    }
}

// LD_PRELOAD puts NO_CP932 in front, whose iconv_open fails with EINVAL for any name containing
// "932". The program must exit non-zero with one line that names CP932.
TEST(Program, WithoutTheCodePageConverterRefusesToStartInOneClearLine) {
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    QProcessEnvironment env = CleanEnvironment(state.path());
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(NO_CP932));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), state.path()); // keeps the toolkit quiet
    // Under the sanitizers their runtime must otherwise come first.
    env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) +
                                                   QStringLiteral(":verify_asan_link_order=0"));
    QProcess vorlo;
    vorlo.setProcessEnvironment(env);
    vorlo.start(QStringLiteral(VORLO_PROGRAM), {});
    ASSERT_TRUE(vorlo.waitForFinished(20000));
    EXPECT_EQ(vorlo.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(vorlo.exitCode(), 0);
    // After trimming, no '\n' may remain, so the message is a single line.
    const QString err = QString::fromLocal8Bit(vorlo.readAllStandardError()).trimmed();
    EXPECT_TRUE(err.contains(QStringLiteral("CP932"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QLatin1Char('\n'))) << err.toStdString();
}

// Three paths that cannot be written: a directory, a file in a folder that does not exist, and
// /dev/full, where writes fail with ENOSPC. Each must end the program with exit code 1 before it
// runs.
TEST(Program, RefusesToStartWhenTheTraceFileCannotBeWritten) {
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    for (const QString &path : {state.path(), state.filePath(QStringLiteral("absent/trace.txt")),
                                QStringLiteral("/dev/full")}) {
        QProcessEnvironment env = CleanEnvironment(state.path());
        env.insert(QStringLiteral("VORLO_TRACE"), path);
        QProcess vorlo;
        vorlo.setProcessEnvironment(env);
        vorlo.start(QStringLiteral(VORLO_PROGRAM), {});
        ASSERT_TRUE(vorlo.waitForFinished(20000)) << path.toStdString();
        EXPECT_EQ(vorlo.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(vorlo.exitCode(), 1) << path.toStdString();
        // The toolkit may add notes of its own; ours is one line naming the file.
        const QStringList ours = QString::fromLocal8Bit(vorlo.readAllStandardError())
                                     .split(QLatin1Char('\n'))
                                     .filter(QRegularExpression(QStringLiteral("^Vorlo: ")));
        // Exactly one line starting "Vorlo: ". The reason after the final ": " is left free.
        ASSERT_EQ(ours.size(), 1) << path.toStdString();
        EXPECT_TRUE(
            ours[0].startsWith(QStringLiteral("Vorlo: cannot write the driver trace file ") + path +
                               QStringLiteral(" (VORLO_TRACE): ")))
            << ours[0].toStdString();
    }
}

// After a normal run and close, the trace's first line must be the header. It must contain the
// simulated driver's full path, built as SIM_DIR joined with SIM_NAME.
TEST(Program, WithATraceFileRunsAndHeadsTheTraceWithTheDriverItBound) {
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    const QString trace = state.filePath(QStringLiteral("trace.txt"));
    QProcessEnvironment env = CleanEnvironment(state.path());
    env.insert(QStringLiteral("VORLO_TRACE"), trace);
    QProcess vorlo;
    vorlo.setProcessEnvironment(env);
    vorlo.start(QStringLiteral(VORLO_PROGRAM), {});
    ASSERT_TRUE(vorlo.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return CatchesSigterm(vorlo.processId()); }, 20000))
        << vorlo.readAllStandardError().toStdString();
    vorlo.terminate();
    ASSERT_TRUE(vorlo.waitForFinished(10000));
    EXPECT_EQ(vorlo.exitCode(), 0) << vorlo.readAllStandardError().toStdString();
    QFile file(trace);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.readLine();
    EXPECT_TRUE(header.startsWith("# Vorlo driver trace, started ")) << header.toStdString();
    EXPECT_TRUE(header.contains(QDir(QStringLiteral(SIM_DIR)).filePath(SIM_NAME).toLocal8Bit()))
        << header.toStdString();
}

namespace {
// A vorlo-host serving the simulated board on a free loopback port, stopped
// when the object goes.
class Host {
public:
    bool Start(const QProcessEnvironment &env, const QStringList &extra = {}) {
        process_.setProcessEnvironment(env);
        process_.start(QStringLiteral(VORLO_HOST),
                       QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                   QStringLiteral("--no-vxi11")} +
                           extra);
        // static, so the pattern is built once for every Host started.
        static const QRegularExpression listening(
            QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)\\n"));
        return QTest::qWaitFor(
                   [&] {
                       err_ += QString::fromLocal8Bit(process_.readAllStandardError());
                       const auto match = listening.match(err_);
                       if (match.hasMatch())
                           port_ = match.captured(1);
                       return !port_.isEmpty() || process_.state() == QProcess::NotRunning;
                   },
                   20000) &&
               !port_.isEmpty();
    }
    void Stop() {
        process_.terminate();
        process_.waitForFinished(10000);
    }
    // Any host still running when the test ends is stopped here.
    ~Host() { Stop(); }
    QString Address() const { return QStringLiteral("127.0.0.1:") + port_; }
    // What the host has written on stderr so far.
    const QString &Err() {
        // Gives the host up to 100 ms to write more, then returns the whole stderr so far, for
        // failure messages and checks.
        process_.waitForReadyRead(100);
        err_ += QString::fromLocal8Bit(process_.readAllStandardError());
        return err_;
    }

private:
    QProcess process_;
    QString err_;
    QString port_;
};

// The full path the program prints for the simulated driver, used to build expected bound lines.
QString SimulatedBoard() {
    return QDir(QStringLiteral(SIM_DIR)).filePath(QStringLiteral(SIM_NAME));
}
} // namespace

// With VORLO_BOARD set to the host's address, the program must bind through the host. Its line
// must read "<driver path> on board host <address>".
TEST(Program, UsesTheBoardAHostServesAndNamesTheHostAndItsDriver) {
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    const auto env = CleanEnvironment(state.path());
    Host host;
    ASSERT_TRUE(host.Start(env)) << host.Err().toStdString();
    auto remote = env;
    remote.insert(QStringLiteral("VORLO_BOARD"), host.Address());
    const Ended run = StartThenClose(QStringLiteral(VORLO_PROGRAM), {}, remote);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(BoundLine(SimulatedBoard() + " on board host " + host.Address())))
        << run.err.toStdString();
}

// Three hosts give three reasons to refuse: stopped (nothing listening), open but already serving
// one program, and guarded by a token file. Each refusal must be exit code 1 and one "Vorlo: "
// line naming the host address and containing the reason word.
TEST(Program, RefusesToStartWhenTheBoardHostCannotBeUsedSayingWhy) {
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    const auto env = CleanEnvironment(state.path());
    const QString tokenFile = QDir(state.path()).filePath(QStringLiteral("token"));
    {
        // Closed at the end of the block, so the token is complete on disk before the guarded host
        // reads it. Permissions are owner-only.
        QFile token(tokenFile);
        ASSERT_TRUE(token.open(QIODevice::WriteOnly));
        token.write("0123456789abcdef0123456789abcdef0123456789abcdef\n");
        token.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }

    Host open;
    ASSERT_TRUE(open.Start(env)) << open.Err().toStdString();
    Host guarded;
    ASSERT_TRUE(guarded.Start(env, {QStringLiteral("--token-file"), tokenFile}))
        << guarded.Err().toStdString();
    Host stopped;
    ASSERT_TRUE(stopped.Start(env)) << stopped.Err().toStdString();
    // The address stays known after the stop, but nothing listens there, so a connection gets
    // "Connection refused".
    stopped.Stop();

    // The open host busy with a first Vorlo.
    QProcess first;
    auto firstEnv = env;
    firstEnv.insert(QStringLiteral("VORLO_BOARD"), open.Address());
    first.setProcessEnvironment(firstEnv);
    first.start(QStringLiteral(VORLO_PROGRAM), {});
    // The first program's SIGTERM handler in place is what marks it as running before the busy
    // case is tried.
    ASSERT_TRUE(QTest::qWaitFor([&] { return CatchesSigterm(first.processId()); }, 20000));

    const struct {
        QString address;
        const char *why;
    } cases[] = {
        {stopped.Address(), "Connection refused"},
        {open.Address(), "busy"},
        {guarded.Address(), "token"},
    };
    for (const auto &c : cases) {
        auto remote = env;
        remote.insert(QStringLiteral("VORLO_BOARD"), c.address);
        QProcess vorlo;
        vorlo.setProcessEnvironment(remote);
        vorlo.start(QStringLiteral(VORLO_PROGRAM), {});
        ASSERT_TRUE(vorlo.waitForFinished(20000)) << c.why;
        EXPECT_EQ(vorlo.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(vorlo.exitCode(), 1) << c.why;
        const QString err = QString::fromLocal8Bit(vorlo.readAllStandardError());
        const QStringList lines =
            err.split(QLatin1Char('\n'), Qt::SkipEmptyParts).filter(QStringLiteral("Vorlo: "));
        ASSERT_EQ(lines.size(), 1) << err.toStdString();
        EXPECT_TRUE(lines[0].contains(QStringLiteral("board host ") + c.address))
            << err.toStdString();
        EXPECT_TRUE(lines[0].contains(QLatin1String(c.why))) << err.toStdString();
    }
    // The first program must still end with exit code 0 after the refused attempts.
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0);
    // The guarded host's own log must record the connection that came without a token.
    EXPECT_TRUE(guarded.Err().contains(QStringLiteral("no token"))) << guarded.Err().toStdString();
}
