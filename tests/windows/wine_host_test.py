#!/usr/bin/env python3
"""The board host at work: the 64-bit vorlo-host.exe runs under wine64 with
the Windows simulated board (qoGPIBlink.dll), or the Linux vorlo-host with the
Linux one, and serves the real Vorlo window on this machine. The same clicks
are made once against the Linux simulated board directly and once through the
host; the two driver traces must hold the same calls with the same arguments,
results and flags.

Usage: wine_host_test.py VORLO HOST_EXE DRIVER_DLL
       wine_host_test.py VORLO HOST DRIVER_SO      (a Linux host: no wine)

Exits 77 (skipped) with one line when a tool it needs is missing;
scripts/test-windows.sh installs them first.
"""
import difflib
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import real_window_trace_test as window  # noqa: E402

WINE64 = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver64"
SKIPPED = 77
# A new wine prefix takes ~10 s to create on these machines; allow a slow CI run.
HOST_START_SECONDS = 120


def windows_path(path):
    # A new prefix maps drive Z: to the Linux root.
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def calls(trace):
    """The trace's calls as (function, arguments, result, flag), the time
    columns left out. A run of identical calls counts once: how many serial
    polls read 0 before *RST is over depends on the wall clock, not on the
    driver."""
    with open(trace, encoding="ascii") as f:
        records = [line.split("\t") for line in f.read().splitlines()
                   if line and not line.startswith("#")]
    out = []
    for r in records:
        call = tuple(r[2:6])
        if not out or out[-1] != call:
            out.append(call)
    return out


class Host:
    """vorlo-host.exe under wine64 in a prefix of its own."""

    def __init__(self, exe, dll, prefix):
        self.wine = exe.lower().endswith(".exe")
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")  # no .NET or browser set-up
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "VORLO_SIM_BENCH"):
            self.env.pop(name, None)  # no wine windows; the default bench
        self.env["XDG_STATE_HOME"] = prefix  # the Linux board's settings, fresh
        self.dll = windows_path(dll) if self.wine else os.path.abspath(dll)
        # Only Vorlo's own protocol: the gateway's portmapper would want port 111.
        self.process = subprocess.Popen(
            ([WINE64] if self.wine else []) +
            [exe, "--driver", self.dll, "--listen", "127.0.0.1:0", "--no-vxi11"],
            env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE, text=True, errors="replace")
        self.lines = queue.Queue()
        self.stderr = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stderr:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def wait_for_line(self, pattern, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            try:
                line = self.lines.get(timeout=max(0.0, end - time.monotonic()))
            except queue.Empty:
                break
            if line is None:
                break
            self.stderr.append(line)
            m = re.search(pattern, line)
            if m:
                return m
        return None

    def stop(self):
        """Ctrl+C for the console program; the wine server of the prefix goes
        too. Returns whether the host said it stopped."""
        stopped = False
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
            stopped = self.wait_for_line(r"^vorlo-host: stopped$", 15) is not None
        try:
            self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        if self.wine:
            subprocess.run([WINESERVER, "-k"], env=self.env, capture_output=True, timeout=30)
        return stopped


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    vorlo, host_exe, dll = sys.argv[1:]
    wine = host_exe.lower().endswith(".exe")
    for tool in ((WINE64, WINESERVER) if wine else ()) + (shutil.which("Xvfb"),
                                                         shutil.which("xdotool")):
        if tool is None or not os.access(tool, os.X_OK):
            print(f"SKIPPED: wine_host_test needs wine64 ({WINE64}), Xvfb and xdotool; "
                  "scripts/test-windows.sh installs them")
            return SKIPPED

    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory() as tmp:
        direct_dir = os.path.join(tmp, "direct")
        hosted_dir = os.path.join(tmp, "hosted")
        os.mkdir(direct_dir)
        os.mkdir(hosted_dir)

        # Against the Linux simulated board beside the program.
        direct_trace, direct_failures = window.drive(vorlo, direct_dir, board_pages=True)
        failures += [f"direct: {f}" for f in direct_failures]

        prefix = os.path.join(tmp, "wineprefix")
        os.mkdir(prefix)
        host = Host(host_exe, dll, prefix)
        try:
            started = host.wait_for_line(
                r"^vorlo-host: board driver (.*), listening on 127\.0\.0\.1:(\d+)$",
                HOST_START_SECONDS)
            if started is None:
                raise SystemExit("FAILED: vorlo-host.exe printed no start line within "
                                 f"{HOST_START_SECONDS} s: {host.stderr}")
            print(started.group(0))
            check(started.group(1).lower() == host.dll.lower() if wine
                  else started.group(1) == host.dll,
                  f"the start line names the driver {host.dll}: {started.group(1)}")
            port = started.group(2)
            hosted_trace, hosted_failures = window.drive(
                vorlo, hosted_dir, {"VORLO_BOARD": f"127.0.0.1:{port}"}, board_pages=True)
            failures += [f"through the host: {f}" for f in hosted_failures]
        finally:
            stopped = host.stop()
        check(stopped, f"the host ends on Ctrl+C, saying so: {host.stderr}")

        direct, hosted = calls(direct_trace), calls(hosted_trace)
        print(f"direct: {len(direct)} distinct calls; through the host: {len(hosted)}")
        # Two empty traces would agree: the direct run must have made the calls
        # its clicks make, through every kind of argument and result.
        made = {c[0] for c in direct}
        check({"qogout", "qoginp", "qogoutf", "qogspef", "qoginpf", "qochkusb", "qoredrom61",
               "qogetgrlog", "qoadc", "qogetpot"} <= made,
              f"the clicks made the text, OPC and board pages' calls: {sorted(made)}")
        check(("qoginpf", "address=22 a=0 b=0", '"1\\n"(2)', "0") in direct,
              "the OPC page read its answer 1")
        if direct != hosted:
            diff = difflib.unified_diff(["\t".join(c) for c in direct],
                                        ["\t".join(c) for c in hosted],
                                        "direct", "through the host", lineterm="")
            failures.append("the traces differ:\n" + "\n".join(diff))
        with open(hosted_trace, encoding="ascii") as f:
            header = f.readline()
        check(f"127.0.0.1:{port}" in header, f"the trace header names the host: {header}")

    for failure in failures:
        print("FAILED:", failure)
    if not failures:
        print("wine_host_test: the traces agree")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
