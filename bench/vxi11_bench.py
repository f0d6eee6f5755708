#!/usr/bin/env python3
"""The VXI-11 gateway's speed, each figure beside a baseline of the same run:

1. `lxi benchmark -c 1000` (*IDN? to inst0) through the gateway, against the
   simulated bench at zero latency: queries per second (median of 3 runs);
   baseline: the same query made directly on the simulated board, qogoutf +
   qoginpf through the loaded library (sim_driver_bench's QueryRoundTrip).
2. pyvisa (pyvisa-py) query('*IDN?') through the gateway: the median round
   trip of 2000, the Python client's own cost included; baseline: pyvisa-py's
   own SOCKET session querying a trivial echo server on loopback.

Usage: vxi11_bench.py BIN_DIR   (the bench preset's bin folder; port 111 is
taken for the portmapper, as clients expect it there)
"""
import json
import os
import re
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing left beside the test sources
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "vxi11"))

import pyvisa  # noqa: E402

from vxi11_client import Host  # noqa: E402

BENCH = """
board: {latency_ms: 0}
instruments:
  - {address: 18, idn: "VORLO,SIM-DMM,0,1.0"}
  - {address: 22}
"""

ECHO_SERVER = r"""
import socket, sys
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(1)
print(s.getsockname()[1], flush=True)
c, _ = s.accept()
c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
while True:
    data = c.recv(65536)
    if not data:
        break
    c.sendall(data)
"""


def lxi_rate():
    out = subprocess.run(["lxi", "benchmark", "-a", "127.0.0.1", "-c", "1000"], check=True,
                         capture_output=True, text=True, timeout=120).stdout
    return float(re.search(r"Result: ([0-9.]+) requests/second", out).group(1))


def direct_rate(bin_dir):
    out = subprocess.run([os.path.join(bin_dir, "sim_driver_bench"),
                          "--benchmark_filter=QueryRoundTrip", "--benchmark_repetitions=3",
                          "--benchmark_format=json"], check=True, capture_output=True,
                         text=True, timeout=300).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("aggregate_name") == "median"]
    ns = runs[0]["real_time"] if runs[0]["time_unit"] == "ns" else runs[0]["real_time"] * 1000
    return 1e9 / ns


def median_query_us(inst, count=2000, warm=200):
    for _ in range(warm):
        inst.query("*IDN?")
    times = []
    for _ in range(count):
        t = time.perf_counter_ns()
        inst.query("*IDN?")
        times.append(time.perf_counter_ns() - t)
    return statistics.median(times) / 1000


def main():
    bin_dir = sys.argv[1]
    os.environ["VORLO_HOST"] = os.path.join(bin_dir, "vorlo-host")
    os.environ["VORLO_SIM"] = os.path.join(bin_dir, "libqoGPIBlink.so")
    rm = pyvisa.ResourceManager("@py")
    host = Host(BENCH, portmapper=None)
    try:
        lxi = statistics.median(lxi_rate() for _ in range(3))
        inst = rm.open_resource("TCPIP0::127.0.0.1::gpib0,18::INSTR", read_termination="\n")
        gateway_us = median_query_us(inst)
        inst.close()
    finally:
        host.stop()
    direct = direct_rate(bin_dir)

    echo = subprocess.Popen([sys.executable, "-c", ECHO_SERVER], stdout=subprocess.PIPE,
                            text=True)
    try:
        port = int(echo.stdout.readline())
        sock = rm.open_resource(f"TCPIP0::127.0.0.1::{port}::SOCKET", read_termination="\n",
                                write_termination="\n")
        echo_us = median_query_us(sock)
        sock.close()
    finally:
        echo.terminate()
        echo.wait(30)
    rm.close()

    rows = [
        ("lxi benchmark -c 1000, *IDN? through the gateway (queries/s)", f"{lxi:,.0f}",
         f"qogoutf + qoginpf on the library: {direct:,.0f}"),
        ("pyvisa query('*IDN?') round trip, median of 2000", f"{gateway_us:.0f} µs",
         f"pyvisa-py SOCKET to a loopback echo server: {echo_us:.0f} µs"),
    ]
    width = max(len(r[0]) for r in rows)
    for what, value, baseline in rows:
        print(f"{what:<{width}}  {value:>10}  ({baseline})")


if __name__ == "__main__":
    main()
