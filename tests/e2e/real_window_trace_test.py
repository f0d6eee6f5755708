#!/usr/bin/env python3
"""The real program on a virtual display, driven as an operator drives it
(mouse and keyboard through the X server), with VORLO_TRACE set: the trace
holds exactly the driver calls the clicks made, and the summary script reads
it.

Usage: real_window_trace_test.py VORLO TRACE_SUMMARY

drive() is also used by the Windows host test (tests/windows), which clicks
the same way through a board host.
"""
import os
import select
import signal
import subprocess
import sys
import tempfile
import time

# Where the controls are, in window pixels: the page area starts below the
# tab row, and each control is clicked at its middle, so a pixel or two of
# font difference does not matter.
PAGE = (2, 26)
TABS = {"EEPROM": (75, 10), "GOUT GINP": (140, 10), "OPC": (195, 10), "RX LOG": (270, 10),
        "ADC": (395, 10)}


def control(left, top, width, height):
    return (PAGE[0] + left + width // 2, PAGE[1] + top + height // 2)


MEMO2 = control(55, 30, 427, 89)
BUTTON11 = control(3, 28, 46, 25)   # 送信
BUTTON20 = control(3, 125, 46, 25)  # 受信
BUTTON14 = control(3, 295, 122, 25)  # シリアル ポール 実行
BUTTON24 = control(3, 326, 81, 25)  # Read "1"


def run(*args, **kw):
    kw.setdefault("timeout", 60)  # nothing here may hang the test
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw)


def start_xvfb():
    """A virtual display on a number the X server picks itself, so that two
    of these tests side by side never take the same one. Returns (process,
    display) once it accepts clients."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24",
                             "-nolisten", "tcp"], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    end = time.monotonic() + 20
    while not number.endswith(b"\n") and time.monotonic() < end:
        ready, _, _ = select.select([read_end], [], [], max(0.0, end - time.monotonic()))
        if not ready:
            break
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip().isdigit():
        xvfb.kill()
        xvfb.wait()
        raise SystemExit("the virtual display did not start")
    return xvfb, ":" + number.strip().decode()


def wait_for(what, test, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if test():
            return
        time.sleep(0.05)
    raise SystemExit(f"timed out waiting for {what}")


def drive(vorlo, tmp, extra_env=None, board_pages=False):
    """Starts `vorlo` on a virtual display with its driver trace in `tmp`,
    clicks the text page and the OPC page (then, with `board_pages`, the three
    pages that read the board when selected), and ends it with SIGTERM.
    Returns (trace file, failures)."""
    failures = []
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, XDG_STATE_HOME=tmp,
               XDG_RUNTIME_DIR=tmp, VORLO_TRACE=os.path.join(tmp, "trace.txt"))
    for name in ("QT_QPA_PLATFORM", "VORLO_SIM_BENCH", "WAYLAND_DISPLAY", "LD_LIBRARY_PATH",
                 "VORLO_BOARD", "VORLO_BOARD_TOKEN_FILE"):
        env.pop(name, None)
    env.update(extra_env or {})
    vorlo_process = None
    try:
        wait_for("the virtual display",
                 lambda: subprocess.run(["xdotool", "getdisplaygeometry"], env=env,
                                        capture_output=True).returncode == 0)
        vorlo_process = subprocess.Popen([vorlo], env=env, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE, text=True)
        window = run("xdotool", "search", "--sync", "--onlyvisible", "--name", "^Vorlo$",
                     env=env).stdout.split()[0]
        run("xdotool", "windowmove", "--sync", window, "0", "0", env=env)
        run("xdotool", "windowfocus", "--sync", window, env=env)

        def click(point, pause=0.3):
            run("xdotool", "mousemove", "--window", window, str(point[0]), str(point[1]),
                "click", "1", env=env)
            time.sleep(pause)

        # The text page: type a query, send it, read the answer.
        click(TABS["GOUT GINP"])
        click(MEMO2)
        run("xdotool", "type", "--delay", "20", "*IDN?", env=env)
        click(BUTTON11)
        click(BUTTON20)
        # The serial poll page with its start-up values, then its answer.
        click(TABS["OPC"])
        click(BUTTON14, pause=1.5)
        click(BUTTON24)
        if board_pages:
            # The settings block, the bus log block, the REN pin and ports.
            for page in ("EEPROM", "RX LOG", "ADC"):
                click(TABS[page], pause=0.5)

        vorlo_process.send_signal(signal.SIGTERM)
        out, err = vorlo_process.communicate(timeout=10)
        if vorlo_process.returncode != 0:
            failures.append(f"exit code {vorlo_process.returncode}: {err}")
    finally:
        if vorlo_process is not None and vorlo_process.poll() is None:
            vorlo_process.kill()
            vorlo_process.wait()
        xvfb.terminate()
        xvfb.wait()
    return env["VORLO_TRACE"], failures


def main():
    vorlo, summary_script = sys.argv[1], sys.argv[2]
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory() as tmp:
        trace, drive_failures = drive(vorlo, tmp)
        failures += drive_failures
        with open(trace, encoding="ascii") as f:
            lines = f.read().splitlines()
        records = [line.split("\t") for line in lines if not line.startswith("#")]
        check(all(len(r) == 6 for r in records), "every record has six fields")
        calls = [(r[2], r[3], r[4], r[5]) for r in records]

        # Exactly the calls the clicks made, in their order.
        expected_head = [
            ("qogout", 'address=18 text="*IDN?"(5) mode=1', "-", "-"),
            ("qoginp", "address=18 a=0 b=0", None, "-"),
            ("qogoutf", 'address=22 text="*CLS"(4) mode=1', "-", "0"),
            ("qogoutf", 'address=22 text="*RST"(4) mode=1', "-", "0"),
            ("qogoutf", 'address=22 text="*OPC?"(5) mode=1', "-", "0"),
        ]
        for i, (function, arguments, result, flag) in enumerate(expected_head):
            got = calls[i] if i < len(calls) else None
            check(got is not None and got[0] == function and got[1] == arguments
                  and (result is None or got[2] == result) and got[3] == flag,
                  f"call {i}: expected {function} {arguments}, got {got}")
        check(len(calls) > 1 and calls[1][2].startswith('"VORLO,SIM-DMM'),
              f"the instrument at 18 answered its identity: {calls[1:2]}")
        polls = calls[5:-1]
        check(len(polls) >= 2 and all(c[0] == "qogspef" and c[1] == "address=22" and c[3] == "0"
                                      for c in polls), "then serial polls of 22 without error")
        check(polls and polls[-1][2] == "16" and all(c[2] == "0" for c in polls[:-1]),
              "the polls read 0 until the status 16")
        check(calls and calls[-1] == ("qoginpf", "address=22 a=0 b=0", '"1\\n"(2)', "0"),
              f"and the last call read the answer 1: {calls[-1:]}")
        check(all(float(r[1]) >= 0 for r in records), "durations are numbers")

        summary = run(sys.executable, summary_script, trace).stdout
        for function, count in (("qogout", 1), ("qoginp", 1), ("qogoutf", 3),
                                ("qogspef", len(polls)), ("qoginpf", 1)):
            row = [line for line in summary.splitlines() if line.split()[:1] == [function]]
            check(len(row) == 1 and row[0].split()[1] == str(count),
                  f"summary row for {function} with {count} calls: {row}")

    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
