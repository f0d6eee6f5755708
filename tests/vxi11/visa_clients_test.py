#!/usr/bin/env python3
"""vorlo-host's VXI-11 gateway as clients nobody here wrote use it: pyvisa
with the pyvisa-py backend, and lxi-tools. Both find the gateway through the
portmapper on port 111, which the host answers itself (or registers with, when
an rpcbind runs), so these tests take port 111 and run one at a time.

Run one class: visa_clients_test.py PyvisaTest.
"""
import os
import re
import subprocess
import sys
import time
import unittest
import warnings

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vxi11_client import IDN, WAIT, ZERO_LATENCY_BENCH, Host  # noqa: E402

try:
    import pyvisa
    import pyvisa.constants as VI
except ImportError as e:  # a missing client is a failure, not a pass
    raise SystemExit(f"pyvisa is missing ({e}): install python3-pyvisa-py (scripts/test.sh does)")


def resource(address):
    return f"TCPIP0::127.0.0.1::gpib0,{address}::INSTR"


def default_bench():
    """(address, *IDN? answer) of every instrument of the built-in bench."""
    with open(os.environ["VORLO_DEFAULT_BENCH"], encoding="utf-8") as f:
        text = f.read()
    found = re.findall(r'^  - address: (\d+)\n(?:    .*\n)*?    idn: "([^"]*)"', text, re.M)
    if not found:
        raise AssertionError("no instruments found in the default bench file")
    return [(int(a), idn) for a, idn in found]


class VisaTestCase(unittest.TestCase):
    bench = ZERO_LATENCY_BENCH

    @classmethod
    def setUpClass(cls):
        cls.host = Host(cls.bench, portmapper=None)  # port 111, as clients expect
        if cls.host.portmapper_port != 111 and not any(
                "registered with the portmapper" in line for line in cls.host.log()):
            log = cls.host.log()
            cls.host.stop()
            raise AssertionError("clients would not find this host through port 111 "
                                 "(another program holds it?):\n" + "\n".join(log))
        cls.rm = pyvisa.ResourceManager("@py")

    @classmethod
    def tearDownClass(cls):
        cls.rm.close()
        code = cls.host.stop()
        log = cls.host.log()
        if code != 0:  # a sanitizer's report at exit, for one
            raise AssertionError(f"vorlo-host ended with {code}:\n" + "\n".join(log))

    def open(self, address, timeout=2000, **kw):
        inst = self.rm.open_resource(resource(address), timeout=timeout, **kw)
        self.addCleanup(inst.close)
        return inst

    def tearDown(self):
        self.assertTrue(self.host.running(), "the host ended:\n" + "\n".join(self.host.log()))

    def assertVisaError(self, code, call, *args):
        with self.assertRaises(pyvisa.errors.VisaIOError) as caught:
            call(*args)
        self.assertEqual(caught.exception.error_code, code)


class DefaultBenchTest(VisaTestCase):
    bench = None  # the built-in bench, at its own bus latency

    def test_every_instrument_answers_its_identity(self):
        instruments = default_bench()
        self.assertGreaterEqual(len(instruments), 2)
        for address, idn in instruments:
            with self.subTest(address=address):
                self.assertEqual(self.open(address).query("*IDN?"), idn + "\n")


class PyvisaTest(VisaTestCase):
    def test_query_write_and_read_with_and_without_a_termination_character(self):
        inst = self.open(22)
        inst.write("*IDN?")
        self.assertEqual(inst.read(), IDN[22].decode(), "no termination: the answer as sent")
        inst.read_termination = "\n"
        self.assertEqual(inst.query("*IDN?"), IDN[22].decode().rstrip("\n"))
        # A termination character inside the answer ends each read there.
        inst.read_termination = ","
        inst.write("*IDN?")
        with warnings.catch_warnings():  # the last field ends with the message, not a ','
            warnings.simplefilter("ignore", UserWarning)
            fields = [inst.read() for _ in range(4)]
        self.assertEqual(fields, ["VORLO", "SIM-SRC 2200", "SRC22-0001", "2.10\n"])
        # Whatever line end the client writes, the instrument gets one message.
        inst.read_termination = "\n"
        for ending in ("", "\n", "\r\n"):
            with self.subTest(write_termination=repr(ending)):
                inst.write_termination = ending
                self.assertEqual(inst.query("*OPC?"), "1")
        writes = [line for line in self.host.trace() if "bus  22 <-" in line]
        self.assertTrue(all(line.endswith('"*OPC?\\n" EOI') for line in writes[-3:]), writes)

    def test_read_stb_before_and_after_a_message_is_available(self):
        inst = self.open(22)
        inst.write("*CLS")
        self.assertEqual(inst.read_stb(), 0)
        inst.write("*IDN?")
        self.assertEqual(inst.read_stb(), 16)
        self.assertEqual(inst.read(), IDN[22].decode())
        self.assertEqual(inst.read_stb(), 0)

    def test_clear_empties_the_instruments_output(self):
        inst = self.open(22, timeout=300)
        inst.write("*IDN?")
        inst.clear()
        self.assertEqual(inst.read_stb(), 0)
        self.assertVisaError(VI.StatusCode.error_timeout, inst.read)
        self.assertIn("SDC 22", "\n".join(self.host.trace()))

    def test_assert_trigger_makes_the_instrument_take_a_reading(self):
        inst = self.open(18)
        inst.assert_trigger()
        self.assertEqual(inst.read(), "+1.234567E+00\n")
        self.assertIn("GET 18", "\n".join(self.host.trace()))

    def test_a_lock_shuts_the_other_session_out_until_unlocked(self):
        # pyvisa-py asks for a lock without the wait flag, whatever time-out
        # it is given: a second session is refused at once. Waiting for a lock
        # is covered by our own client's tests.
        first, second = self.open(22), self.open(22)
        first.lock(timeout=100)
        self.assertVisaError(VI.StatusCode.error_resource_locked, second.lock, 100)
        self.assertVisaError(VI.StatusCode.error_resource_locked, second.read_stb)
        # pyvisa-py reports every failed write as an I/O error.
        self.assertRaises(pyvisa.errors.VisaIOError, second.write, "*RST")
        self.assertNotIn("*RST", "\n".join(self.host.trace()))
        self.assertEqual(first.query("*IDN?"), IDN[22].decode())
        first.unlock()
        second.lock(timeout=100)
        self.assertEqual(second.query("*IDN?"), IDN[22].decode())
        self.assertVisaError(VI.StatusCode.error_resource_locked, first.read_stb)
        second.unlock()
        self.assertEqual(first.read_stb(), 0)

    def test_an_instrument_that_says_nothing_times_out_and_the_session_lives_on(self):
        quiet = self.open(5, timeout=300)
        started = time.monotonic()
        self.assertVisaError(VI.StatusCode.error_timeout, quiet.query, "*IDN?")
        self.assertGreaterEqual(time.monotonic() - started, 0.3)
        self.assertEqual(quiet.read_stb(), 0)
        quiet.write("*CLS")
        self.assertVisaError(VI.StatusCode.error_timeout, quiet.read)
        self.assertEqual(self.open(18).query("*IDN?"), IDN[18].decode())

    def test_an_address_with_no_instrument_is_an_error_never_a_hang(self):
        empty = self.open(7)
        self.assertVisaError(VI.StatusCode.error_io, empty.write, "*IDN?")
        self.assertVisaError(VI.StatusCode.error_io, empty.read_stb)
        with self.assertRaises(Exception):  # pyvisa-py says "error creating link: 21"
            self.rm.open_resource("TCPIP0::127.0.0.1::gpib0,31::INSTR")


class LxiToolsTest(VisaTestCase):
    def lxi(self, *args):
        return subprocess.run(["lxi", *args], capture_output=True, text=True, timeout=WAIT,
                              stdin=subprocess.DEVNULL)

    def test_scpi_talks_to_inst0(self):
        result = self.lxi("scpi", "-a", "127.0.0.1", "*IDN?")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, IDN[18].decode())
        result = self.lxi("scpi", "-a", "127.0.0.1", "MEAS:VOLT:DC?")
        self.assertEqual(result.stdout, "+1.234567E+00\n")

    def test_benchmark_makes_every_query_it_counts(self):
        before = sum('bus  18 <- "*IDN?' in line for line in self.host.trace())
        result = self.lxi("benchmark", "-a", "127.0.0.1", "-c", "50")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertRegex(result.stdout, r"Result: [0-9.]+ requests/second")
        after = sum('bus  18 <- "*IDN?' in line for line in self.host.trace())
        self.assertEqual(after - before, 50)


if __name__ == "__main__":
    unittest.main(verbosity=2)
