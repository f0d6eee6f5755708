#!/usr/bin/env bash
# Builds the optimised `bench` preset and prints one table of the window's
# performance, every row against a baseline measured in the same run (medians
# of 3 to 11 runs; the full Google Benchmark report goes to
# build/bench/bench-details.txt).
#
# Rows:
#  1. The OPC page's serial poll loop over a driver that answers at once
#     (status 0 for N-1 polls, then bit 0, the only watched bit; the clock
#     stands still): process CPU per logged poll of one click, N = 100k and 1M,
#     wall time in brackets; baseline: the same N polls of that driver alone.
#  2. Resident memory the poll log keeps per logged poll (growth of the
#     current RSS across the click, free heap handed back before each
#     reading); baseline: the same lines appended in one step to a bare
#     QPlainTextEdit.
#  3. After a 1M-poll run: from the driver's last poll returning to the log
#     painted (the click returns, then the window is repainted and pending
#     events processed; offscreen, painting goes to the backing store); for
#     reference, the same lines appended in one step to a bare box and painted.
#  4. The next click after a 1M-line log: from its start to its first command
#     to the instrument (the window's clearing step comes first).
#  5. The loop against the simulated board at its own 2 ms per bus call
#     (built-in bench, instrument 22, the start-up commands): share of the
#     click's wall time spent outside the driver calls, each call timed by a
#     wrapper; process CPU time / wall time beside it.
#  6. The text page: an answer of 65,534 printable bytes (every other one a
#     blank, shown as a four-character name) and LF, from the click
#     to the answer painted; baseline: the same display text put into a bare
#     QPlainTextEdit of the same size and repainted.
#  7. Start-up of the whole program to its first painted window against a
#     bare Qt program of the same build (a main window holding eight tab
#     pages, same size), each on a new Xvfb per run, seen from outside through
#     the display's screen file: (a) as its only client, as under xvfb-run;
#     (b) with another client connected all along.
#  8. A serial poll (qogspef) of the simulated board at zero latency, through
#     the board host over loopback (a THostServer in the same process, the
#     remote table Vorlo binds): median and p99 of 5 x 20,000 timed calls;
#     baseline: the same calls to the simulated board loaded directly.
#  9. The OPC page's loop (a command, then serial polls to the time-out, the
#     tick counter moving 1 ms a look: 20,000 polls a run) through the host:
#     polls per second; baseline: the same loop on the board loaded directly.
# 10. A 65,535-byte answer (qogout of a query, qoginp of its answer) through
#     the host, and what it adds; baseline: the same query directly.
# 11. Resident memory (VmRSS) of an idle vorlo-host serving the simulated
#     board, read after its start line; baseline: a bare process (sleep).
# 12. The board host's VXI-11 gateway against the simulated bench at zero
#     latency: `lxi benchmark -c 1000` (*IDN? to inst0) in queries/s, median
#     of 3; baseline: the same query on the loaded library (qogoutf + qoginpf).
# 13. A pyvisa (pyvisa-py) query('*IDN?') through the gateway: median round
#     trip of 2000; baseline: pyvisa-py's SOCKET session to a loopback echo
#     server. Rows 12 and 13 take port 111 for the portmapper.
#
# VORLO_BENCH_STARTUP_RUNS sets the runs per program and situation of row 7.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vorlo_install_missing "${VORLO_BUILD_PACKAGES[@]}" "${VORLO_RUN_PACKAGES[@]}" \
    "${VORLO_BENCH_PACKAGES[@]}"

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null

bin=build/bench/bin
details=build/bench/bench-details.txt
echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
QT_QPA_PLATFORM=offscreen "$bin/page_bench" 2>"$details"
"$bin/startup_bench" "$bin/Vorlo" "$bin/bare_window" "${VORLO_BENCH_STARTUP_RUNS:-11}" \
    2>>"$details"
"$bin/host_bench" 2>>"$details"
echo
/usr/bin/python3 bench/vxi11_bench.py "$bin"
