#!/usr/bin/env python3
"""vorlo-host's VXI-11 gateway driven by our own small client: the calls that
pyvisa and lxi-tools never make (remote and local, docmd on the interface,
abort, service requests on the interrupt channel, the portmapper's other
versions), locks between links, the RPC layer's refusals, and input no real
client sends.

Each class starts one host on a zero-latency bench of its own (with its own
portmapper on a free port, never 111) and checks what the board did through
the simulated board's trace. Run one class: gateway_test.py RpcLayerTest.
"""
import os
import select
import socket
import struct
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vxi11_client import *  # noqa: E402,F403


class HostTestCase(unittest.TestCase):
    bench = ZERO_LATENCY_BENCH
    args = ()

    @classmethod
    def environment(cls):
        return {}

    @classmethod
    def setUpClass(cls):
        cls.host = Host(cls.bench, cls.args, cls.environment())

    @classmethod
    def tearDownClass(cls):
        code = cls.host.stop()
        log = cls.host.log()
        if code != 0:  # a sanitizer's report at exit, for one
            raise AssertionError(f"vorlo-host ended with {code}:\n" + "\n".join(log))

    def setUp(self):
        self.connections = []
        self.calls_before = len(self.host.calls())

    def tearDown(self):
        for c in self.connections:
            c.close()
        self.assertTrue(self.host.running(), "the host ended:\n" + "\n".join(self.host.log()))

    def core(self):
        c = self.host.core()
        self.connections.append(c)
        return c

    def connection(self, port):
        c = RpcConnection(port)
        self.connections.append(c)
        return c

    def new_calls(self):
        """The driver calls the board saw since the test began."""
        return self.host.calls()[self.calls_before:]

    def wait_for_polls(self, address):
        """Until the board has polled `address` since the test began: a read
        waiting for a message is under way (bounded by WAIT)."""
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            if any(c.startswith(f"qogspef({address})") for c in self.new_calls()):
                return
            time.sleep(0.01)
        self.fail(f"no read under way polls address {address}")

    def board_calls(self):
        """The new calls without the presence checks made before commands."""
        return [c for c in self.new_calls() if not c.startswith("qochkusb")]


class RpcLayerTest(HostTestCase):
    def test_calls_outside_the_channels_programs_versions_and_procedures_are_refused(self):
        c = self.core()
        abort = self.connection(self.host.abort_port)
        cases = [
            ("another program", c, (0x123456, 1, 0), PROG_UNAVAIL),
            ("the abort program on the core channel", c, (ABORT, 1, 1), PROG_UNAVAIL),
            ("the core program on the abort channel", abort, (CORE, 1, 10), PROG_UNAVAIL),
            ("core procedure 99", c, (CORE, 1, 99), PROC_UNAVAIL),
            ("core procedure 21 (none)", c, (CORE, 1, 21), PROC_UNAVAIL),
            ("device_abort on the core channel", c, (CORE, 1, DEVICE_ABORT), PROC_UNAVAIL),
            ("create_link on the abort channel", abort, (ABORT, 1, CREATE_LINK), PROC_UNAVAIL),
        ]
        for what, conn, (prog, vers, proc), stat in cases:
            with self.subTest(what):
                r = conn.call(prog, vers, proc, pack(0, 0, 0, "gpib0,22"))
                self.assertEqual((r.state, r.stat), (MSG_ACCEPTED, stat))
        for what, conn, prog in (("core", c, CORE), ("abort", abort, ABORT)):
            for vers in (0, 2):
                with self.subTest(f"{what} channel, version {vers}"):
                    r = conn.call(prog, vers, 0)
                    self.assertEqual((r.stat, r.low, r.high), (PROG_MISMATCH, 1, 1))
        # Both channels still answer their NULL procedure.
        self.assertEqual(c.call(CORE, 1, 0).stat, SUCCESS)
        self.assertEqual(abort.call(ABORT, 1, 0).stat, SUCCESS)

    def test_arguments_that_do_not_decode_are_garbage(self):
        c = self.core()
        lid = c.link("gpib0,22")
        cases = [
            ("create_link cut short", CREATE_LINK, pack(1, 0)),
            ("create_link with lockDevice 2", CREATE_LINK, pack(1, 2, 0, "gpib0,22")),
            ("create_link with a word too many", CREATE_LINK, pack(1, 0, 0, "gpib0,22", 0)),
            ("a device name longer than 256", CREATE_LINK, pack(1, 0, 0, "g" * 257)),
            ("device_write without data", DEVICE_WRITE, pack(lid, 0, 0, END)),
            ("device_write claiming more than it has", DEVICE_WRITE,
             pack(lid, 0, 0, END, 100) + b"*IDN?\0\0\0"),
            ("device_read cut short", DEVICE_READ, pack(lid, 10, 0, 0, 0)),
            ("device_readstb with a word too many", DEVICE_READSTB, pack(lid, 0, 0, 0, 0)),
            ("device_lock cut short", DEVICE_LOCK, pack(lid, 0)),
            ("an SRQ handle of 41 bytes", DEVICE_ENABLE_SRQ, pack(lid, 1, b"h" * 41)),
            ("device_docmd without data", DEVICE_DOCMD, pack(lid, 0, 0, 0, REN_CONTROL, 1, 2)),
            ("destroy_link without a link", DESTROY_LINK, b""),
            ("create_intr_chan cut short", CREATE_INTR_CHAN, pack(0x7F000001, 1000)),
            ("destroy_intr_chan with arguments", DESTROY_INTR_CHAN, pack(0)),
            ("NULL with arguments", 0, pack(0)),
        ]
        for what, proc, args in cases:
            with self.subTest(what):
                self.assertEqual(c.call(CORE, 1, proc, args).stat, GARBAGE_ARGS)
        self.assertEqual(self.board_calls(), [], "a garbage call reached the board")
        self.assertEqual(c.query(lid, b"*IDN?"), IDN[22], "the connection is still served")

    def test_headers_that_are_not_rpc_version_2_without_credentials_are_denied(self):
        c = self.core()
        r = c.call(CORE, 1, 0, rpcvers=3)
        self.assertEqual((r.state, r.stat, r.low, r.high), (MSG_DENIED, RPC_MISMATCH, 2, 2))
        for flavour in (2, 3, 6):  # AUTH_SHORT, AUTH_DH, RPCSEC_GSS
            with self.subTest(flavour=flavour):
                r = c.call(CORE, 1, 0, cred=(flavour, b"\0" * 8))
                self.assertEqual((r.state, r.stat, r.auth_stat),
                                 (MSG_DENIED, AUTH_ERROR, AUTH_BADCRED))
        # AUTH_SYS credentials, as libtirpc clients may send them, are fine.
        sys_cred = pack(int(time.time()), "bench-pc", 1000, 1000, 0)
        self.assertEqual(c.call(CORE, 1, 0, cred=(1, sys_cred)).stat, SUCCESS)

    def test_records_in_fragments_and_calls_sent_ahead_are_answered_in_order(self):
        c = self.core()
        lid = c.link("gpib0,22")
        # One call cut into five fragments.
        self.assertEqual(c.reply(c.send_call(CORE, 1, DEVICE_WRITE,
                                             pack(lid, 1000, 0, END, b"*IDN?"), fragments=5))
                         .results().u32(), 0)
        # Three calls in one send, before any reply is read.
        calls = [(DEVICE_READ, c.read_args(lid)), (DEVICE_WRITE, pack(lid, 0, 0, END, b"*IDN?")),
                 (DEVICE_READ, c.read_args(lid))]
        stream = b""
        xids = []
        for proc, args in calls:
            c.xid += 1
            xids.append(c.xid)
            stream += record(call_message(c.xid, CORE, 1, proc, args))
        c.send(stream)
        first = c.reply(xids[0]).results()
        self.assertEqual((first.u32(), first.u32(), first.opaque()), (0, EOM, IDN[22]))
        self.assertEqual(c.reply(xids[1]).results().u32(), 0)
        third = c.reply(xids[2]).results()
        self.assertEqual((third.u32(), third.u32(), third.opaque()), (0, EOM, IDN[22]))

    def test_a_stream_that_breaks_the_rules_loses_its_connection_and_nobody_else_does(self):
        bystander = self.core()
        lid = bystander.link("gpib0,18")
        cases = [
            ("an oversize fragment", struct.pack(">I", 0x80000000 | 10_000_000),
             "record fragment of 10000000 bytes"),
            ("fragments adding up past the cap",
             struct.pack(">I", 40000) + b"\0" * 40000 + struct.pack(">I", 0x80000000 | 40000),
             "record fragment of 40000 bytes"),
            ("a reply instead of a call", record(pack(1, 1, 0, 0, 0, 0)), "not an RPC call"),
            ("a record too short for a header", record(pack(1)), "not an RPC call"),
        ]
        for what, stream, logged in cases:
            with self.subTest(what):
                before = len(self.host.wait_for_log(logged, 0))
                bad = self.core()
                bad.send(stream)
                self.assertTrue(bad.closed_by_peer(), "the connection was kept")
                self.assertEqual(len(self.host.wait_for_log(logged, before + 1)), before + 1)
                self.assertEqual(bystander.query(lid, b"*IDN?"), IDN[18])
        with self.core() as late:
            self.assertEqual(late.query(late.link("gpib0,22"), b"*IDN?"), IDN[22])

    def test_a_client_that_takes_no_replies_is_read_no_further_and_loses_none(self):
        sock = socket.socket()
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        sock.connect((LOOPBACK, self.host.core_port))
        sock.setblocking(False)
        self.addCleanup(sock.close)
        call = record(call_message(1, CORE, 1, 0))
        stream = call * 100_000
        limit = 8 * len(stream)  # 35 MB of calls, answered by 22 MB of replies
        sent = 0
        while sent < limit:
            _, writable, _ = select.select([], [sock], [], 1.0)
            if not writable:
                break  # the host stopped reading
            sent += sock.send(stream[sent % len(stream):])
        self.assertLess(sent, limit, "the host took every call and kept every reply")
        calls = sent // len(call)  # the last one may be cut; it stays unanswered
        reader = RpcConnection.over(sock)
        for _ in range(calls):
            self.assertEqual(Reply(reader.receive_record()).stat, SUCCESS)
        self.assertFalse(reader.has_data(0.2), "more replies than calls")

    def test_a_record_cut_off_by_the_end_of_the_stream_is_logged(self):
        c = self.core()
        c.send(struct.pack(">I", 0x80000000 | 100) + b"\0" * 10)
        c.sock.shutdown(socket.SHUT_WR)
        self.assertTrue(c.closed_by_peer())
        self.assertTrue(self.host.wait_for_log("in the middle of a record"))


class LinkTest(HostTestCase):
    def test_device_names(self):
        c = self.core()
        cases = [
            ("gpib0,22", 0, IDN[22]),
            ("GPIB0,18", 0, IDN[18]),
            ("inst0", 0, IDN[18]),  # --inst0's default, 18
            ("gpib0,0", 0, None),
            ("gpib0,30", 0, None),
            ("gpib0", 0, None),
            ("gpib0,31", 21, None),
            ("gpib0,022", 21, None),
            ("gpib0,5,3", 21, None),  # secondary addresses are not served
            ("gpib0,", 21, None),
            ("gpib0,-1", 21, None),
            ("gpib1,5", 3, None),
            ("inst1", 3, None),
            ("", 3, None),
        ]
        for name, error, idn in cases:
            with self.subTest(name):
                e, lid, abort_port, max_recv = c.create_link(name)
                self.assertEqual(e, error)
                if error:
                    continue
                self.assertEqual(abort_port, self.host.abort_port)
                self.assertGreaterEqual(max_recv, 1024)
                if idn is not None:
                    self.assertEqual(c.query(lid, b"*IDN?"), idn)
                self.assertEqual(c.destroy_link(lid), 0)

    def test_a_destroyed_or_foreign_link_is_invalid_for_every_call(self):
        owner = self.core()
        other = self.core()
        gone = owner.link("gpib0,22")
        self.assertEqual(owner.destroy_link(gone), 0)
        foreign = owner.link("gpib0,22")
        for conn, lid, what in ((owner, gone, "destroyed"), (other, foreign, "another's")):
            cases = [
                ("device_write", lambda: conn.write(lid, b"*IDN?")[0]),
                ("device_read", lambda: conn.read(lid)[0]),
                ("device_readstb", lambda: conn.readstb(lid)[0]),
                ("device_trigger", lambda: conn.generic(DEVICE_TRIGGER, lid)),
                ("device_clear", lambda: conn.generic(DEVICE_CLEAR, lid)),
                ("device_remote", lambda: conn.generic(DEVICE_REMOTE, lid)),
                ("device_local", lambda: conn.generic(DEVICE_LOCAL, lid)),
                ("device_lock", lambda: conn.lock(lid)),
                ("device_unlock", lambda: conn.unlock(lid)),
                ("device_enable_srq", lambda: conn.enable_srq(lid, True, b"x")),
                ("device_docmd", lambda: conn.docmd(lid, REN_CONTROL, b"\0\1")[0]),
                ("destroy_link", lambda: conn.destroy_link(lid)),
            ]
            for name, call in cases:
                with self.subTest(f"{name} on a {what} link"):
                    self.assertEqual(call(), 4)
        self.assertEqual(self.board_calls(), [])
        self.assertEqual(owner.query(foreign, b"*IDN?"), IDN[22], "the owner's link still works")


class DeviceTest(HostTestCase):
    def test_a_message_goes_to_the_bus_once_whole_at_its_end_without_the_clients_line_end(self):
        c = self.core()
        lid = c.link("gpib0,22")
        self.assertEqual(c.write(lid, b"*ID", flags=0), (0, 3))
        self.assertEqual(c.write(lid, b"N?\r\n", flags=END), (0, 4))
        self.assertEqual(c.read(lid), (0, EOM, IDN[22]))
        self.assertEqual(self.board_calls()[0], 'qogoutf(22, "*IDN?", 1)')
        self.assertEqual(sum("bus  22 <-" in line for line in self.host.trace()), 1)

    def test_a_nul_in_a_message_is_a_parameter_error_and_nothing_is_sent(self):
        c = self.core()
        lid = c.link("gpib0,22")
        self.assertEqual(c.write(lid, b"*ID", flags=0), (0, 3))
        self.assertEqual(c.write(lid, b"N?\0"), (5, 0))
        self.assertEqual(self.board_calls(), [])
        # What was held before the NUL went with it.
        self.assertEqual(c.query(lid, b"*CLS;*IDN?"), IDN[22])

    def test_reads_end_for_the_reasons_they_give(self):
        c = self.core()
        lid = c.link("gpib0,22")
        c.write(lid, b"*IDN?")
        pieces = [
            (dict(size=6), 0, REQCNT, b"VORLO,"),
            (dict(size=100, flags=TERMCHRSET, term=ord(",")), 0, CHR, b"SIM-SRC 2200,"),
            (dict(size=4, flags=TERMCHRSET, term=ord("\n")), 0, REQCNT, b"SRC2"),
            (dict(size=100), 0, EOM, b"2-0001,2.10\n"),
        ]
        for kw, error, reason, data in pieces:
            with self.subTest(**kw):
                self.assertEqual(c.read(lid, **kw), (error, reason, data))
        # One board read served all four pieces.
        self.assertEqual(sum(call.startswith("qoginpf") for call in self.new_calls()), 1)
        c.write(lid, b"*IDN?")
        self.assertEqual(c.read(lid, size=100, flags=TERMCHRSET, term=ord("\n")),
                         (0, CHR | EOM, IDN[22]))

    def test_a_read_waits_for_a_message_no_longer_than_its_io_timeout(self):
        c = self.core()
        for name in ("gpib0,22", "gpib0,5"):  # nothing asked; silent
            lid = c.link(name)
            with self.subTest(name):
                self.assertEqual(c.read(lid, io_timeout=0), (15, 0, b""))
                started = time.monotonic()
                self.assertEqual(c.read(lid, io_timeout=300), (15, 0, b""))
                self.assertGreaterEqual(time.monotonic() - started, 0.3)
        self.assertFalse(any(call.startswith("qoginp") for call in self.new_calls()),
                         "a read without a message went to the board")
        lid = c.link("gpib0,22")
        self.assertEqual(c.query(lid, b"*IDN?"), IDN[22], "the next query finds no leftover")

    def test_an_instrument_that_is_not_there_is_an_io_error_not_a_success(self):
        c = self.core()
        lid = c.link("gpib0,7")
        self.assertEqual(c.write(lid, b"*IDN?"), (17, 0))
        self.assertEqual(c.read(lid, io_timeout=500)[0], 17)
        self.assertEqual(c.readstb(lid)[0], 17)

    def test_remote_local_clear_and_trigger_reach_the_bus(self):
        c = self.core()
        dmm = c.link("gpib0,18")
        bus = c.link("gpib0")
        cases = [
            ("device_remote", DEVICE_REMOTE, dmm, 0, ["qogren(1)"]),
            ("device_local on an instrument", DEVICE_LOCAL, dmm, 0, ["qoggtl(18)"]),
            ("device_local on the interface", DEVICE_LOCAL, bus, 0, ["qogren(0)"]),
            ("device_remote on the interface", DEVICE_REMOTE, bus, 0, ["qogren(1)"]),
            ("device_clear on an instrument", DEVICE_CLEAR, dmm, 0, ["qogsdc(18)"]),
            ("device_clear on the interface", DEVICE_CLEAR, bus, 0, ["qogdcl()"]),
            ("device_trigger on an instrument", DEVICE_TRIGGER, dmm, 0, ["qogtrg(18)"]),
            ("device_trigger on the interface", DEVICE_TRIGGER, bus, 8, []),
        ]
        for what, proc, lid, error, calls in cases:
            with self.subTest(what):
                before = len(self.board_calls())
                self.assertEqual(c.generic(proc, lid), error)
                self.assertEqual(self.board_calls()[before:], calls)
        # The trigger made a reading; the clear before it had emptied the queue.
        self.assertEqual(c.read(dmm), (0, EOM, b"+1.234567E+00\n"))

    def test_clear_empties_what_the_link_and_the_instrument_hold(self):
        c = self.core()
        lid = c.link("gpib0,22")
        c.write(lid, b"*IDN?")
        self.assertEqual(c.read(lid, size=5)[2], b"VORLO")
        c.write(lid, b"*ID", flags=0)
        self.assertEqual(c.generic(DEVICE_CLEAR, lid), 0)
        self.assertEqual(c.read(lid, io_timeout=0), (15, 0, b""), "the rest of the answer stayed")
        self.assertEqual(c.readstb(lid), (0, 0))
        self.assertEqual(c.query(lid, b"*IDN?"), IDN[22], "the held *ID stayed")

    def test_docmd_on_the_interface_drives_ren_and_ifc_and_refuses_the_rest(self):
        c = self.core()
        bus = c.link("gpib0")
        dmm = c.link("gpib0,18")
        cases = [
            ("REN on, network order", (bus, REN_CONTROL, b"\0\1", True), 0, ["qogren(1)"]),
            ("REN off, network order", (bus, REN_CONTROL, b"\0\0", True), 0, ["qogren(0)"]),
            ("REN on, little-endian", (bus, REN_CONTROL, b"\1\0", False), 0, ["qogren(1)"]),
            ("REN off, little-endian", (bus, REN_CONTROL, b"\0\0", False), 0, ["qogren(0)"]),
            ("IFC", (bus, IFC_CONTROL, b"", True), 0, ["qogifc()"]),
            ("REN with one byte", (bus, REN_CONTROL, b"\1", True), 5, []),
            ("send command bytes", (bus, SEND_COMMAND, b"?", True), 8, []),
            ("bus status", (bus, 0x020001, b"\0\1", True), 8, []),
            ("REN on an instrument's link", (dmm, REN_CONTROL, b"\0\1", True), 8, []),
        ]
        for what, (lid, cmd, data, order), error, calls in cases:
            with self.subTest(what):
                before = len(self.board_calls())
                self.assertEqual(c.docmd(lid, cmd, data, network_order=order), (error, b""))
                self.assertEqual(self.board_calls()[before:], calls)
        trace = "\n".join(self.host.trace())
        self.assertIn("bus  REN asserted", trace)
        self.assertIn("bus  IFC", trace)

    def test_reads_and_writes_on_the_interface_are_not_supported(self):
        c = self.core()
        bus = c.link("gpib0")
        self.assertEqual(c.write(bus, b"*IDN?"), (8, 0))
        self.assertEqual(c.read(bus), (8, 0, b""))
        self.assertEqual(c.readstb(bus), (8, 0))
        self.assertEqual(self.board_calls(), [])


class UnpluggedBoardTest(HostTestCase):
    bench = "board: {unplugged: true, latency_ms: 0, trace: trace.log}\n" \
            "instruments: [{address: 22, idn: 'X'}]\n"

    def test_no_call_reports_success_when_the_board_is_missing(self):
        c = self.core()
        lid = c.link("gpib0,22")
        bus = c.link("gpib0")
        cases = [
            ("device_write", lambda: c.write(lid, b"*IDN?")[0]),
            ("device_read", lambda: c.read(lid, io_timeout=200)[0]),
            ("device_readstb", lambda: c.readstb(lid)[0]),
            ("device_trigger", lambda: c.generic(DEVICE_TRIGGER, lid)),
            ("device_clear", lambda: c.generic(DEVICE_CLEAR, lid)),
            ("device_clear on the interface", lambda: c.generic(DEVICE_CLEAR, bus)),
            ("device_remote", lambda: c.generic(DEVICE_REMOTE, lid)),
            ("device_local", lambda: c.generic(DEVICE_LOCAL, lid)),
            ("device_local on the interface", lambda: c.generic(DEVICE_LOCAL, bus)),
            ("docmd REN", lambda: c.docmd(bus, REN_CONTROL, b"\0\1")[0]),
            ("docmd IFC", lambda: c.docmd(bus, IFC_CONTROL)[0]),
        ]
        for what, call in cases:
            with self.subTest(what):
                self.assertEqual(call(), 17)


class LockTest(HostTestCase):
    def two_links(self, device="gpib0,22"):
        a, b = self.core(), self.core()
        return a, a.link(device), b, b.link(device)

    def test_a_lock_keeps_other_links_out_until_it_is_released(self):
        a, la, b, lb = self.two_links()
        self.assertEqual(a.lock(la), 0)
        self.assertEqual(a.lock(la), 11, "the holder locking again")
        cases = [
            ("device_lock", lambda: b.lock(lb)),
            ("device_write", lambda: b.write(lb, b"*IDN?")[0]),
            ("device_read", lambda: b.read(lb)[0]),
            ("device_readstb", lambda: b.readstb(lb)[0]),
            ("device_trigger", lambda: b.generic(DEVICE_TRIGGER, lb)),
            ("device_clear", lambda: b.generic(DEVICE_CLEAR, lb)),
            ("device_remote", lambda: b.generic(DEVICE_REMOTE, lb)),
            ("device_local", lambda: b.generic(DEVICE_LOCAL, lb)),
        ]
        for what, call in cases:
            with self.subTest(what):
                self.assertEqual(call(), 11)
        self.assertEqual(b.unlock(lb), 12, "unlocking a lock held by another")
        # Another address is not locked, and neither is the holder.
        self.assertEqual(b.query(b.link("gpib0,18"), b"*IDN?"), IDN[18])
        self.assertEqual(a.query(la, b"*IDN?"), IDN[22])
        self.assertEqual(a.unlock(la), 0)
        self.assertEqual(a.unlock(la), 12)
        self.assertEqual(b.query(lb, b"*IDN?"), IDN[22])

    def test_a_waiting_call_times_out_after_its_lock_timeout_or_gets_the_lock_when_released(self):
        a, la, b, lb = self.two_links()
        self.assertEqual(a.lock(la), 0)
        started = time.monotonic()
        self.assertEqual(b.lock(lb, WAITLOCK, 300), 11)
        self.assertGreaterEqual(time.monotonic() - started, 0.3, "it did not wait")
        self.assertEqual(b.write(lb, b"*IDN?", flags=END | WAITLOCK, lock_timeout=200), (11, 0))
        # Without the flag a lock timeout means nothing.
        self.assertEqual(b.lock(lb, 0, 20000), 11)

        xid = b.send_call(CORE, 1, DEVICE_LOCK, pack(lb, WAITLOCK, 25000))
        time.sleep(0.2)
        self.assertFalse(b.has_data(), "the waiting lock was answered while held by another")
        self.assertEqual(a.unlock(la), 0)
        self.assertEqual(b.reply(xid).results().u32(), 0)
        self.assertEqual(a.write(la, b"*IDN?")[0], 11, "the lock moved to the other link")
        self.assertEqual(b.unlock(lb), 0)

    def test_a_link_asked_for_locked_waits_for_the_lock(self):
        a, la, b, _ = self.two_links()
        self.assertEqual(a.lock(la), 0)
        self.assertEqual(b.create_link("gpib0,22", lock=True, lock_timeout=200)[0], 11)
        xid = b.send_call(CORE, 1, CREATE_LINK, pack(3, 1, 25000, "gpib0,22"))
        time.sleep(0.2)
        self.assertFalse(b.has_data())
        self.assertEqual(a.destroy_link(la), 0)  # a lock goes with its link
        u = b.reply(xid).results()
        error, lid = u.u32(), u.u32()
        self.assertEqual(error, 0)
        self.assertEqual(a.lock(a.link("gpib0,22")), 11, "the new link holds the lock")
        self.assertEqual(b.unlock(lid), 0)

    def test_a_lock_holds_one_address_whatever_name_it_was_taken_by(self):
        a, la, b, _ = self.two_links("inst0")
        self.assertEqual(a.lock(la), 0)
        self.assertEqual(b.lock(b.link("gpib0,18")), 11, "inst0 and gpib0,18 are one device")
        self.assertEqual(b.query(b.link("gpib0,22"), b"*IDN?"), IDN[22])

    def test_a_closed_connection_gives_up_its_links_and_their_locks(self):
        a, la, b, lb = self.two_links()
        self.assertEqual(a.lock(la), 0)
        xid = b.send_call(CORE, 1, DEVICE_LOCK, pack(lb, WAITLOCK, 25000))
        a.close()
        self.assertEqual(b.reply(xid).results().u32(), 0)

    def test_a_client_gone_in_the_middle_of_a_call_gives_up_the_call_and_its_lock(self):
        a, la, b, lb = self.two_links("gpib0,5")
        self.assertEqual(a.lock(la), 0)
        # A read without an end of its own (pyvisa's timeout=None) on an
        # instrument that never answers, and the client is gone.
        a.send_call(CORE, 1, DEVICE_READ, a.read_args(la, io_timeout=0xFFFFFFFF))
        self.wait_for_polls(5)
        a.close()
        self.assertEqual(b.lock(lb, WAITLOCK, 10000), 0)
        polls = self.new_calls().count("qogspef(5) = 0")
        time.sleep(0.3)
        self.assertEqual(self.new_calls().count("qogspef(5) = 0"), polls,
                         "the bus is still polled for a read nobody waits for")
        self.assertEqual(b.unlock(lb), 0)


class AbortTest(HostTestCase):
    def test_abort_ends_a_read_waiting_on_a_silent_instrument(self):
        c = self.core()
        lid = c.link("gpib0,5")
        c.write(lid, b"*IDN?")
        xid = c.send_call(CORE, 1, DEVICE_READ, c.read_args(lid, io_timeout=25000))
        self.wait_for_polls(5)
        abort = self.connection(self.host.abort_port)
        self.assertEqual(abort.call(ABORT, 1, DEVICE_ABORT, pack(lid)).results().u32(), 0)
        u = c.reply(xid).results()
        self.assertEqual((u.u32(), u.u32(), u.opaque()), (23, 0, b""))
        self.assertEqual(c.readstb(lid), (0, 0), "the link works after the abort")

    def test_abort_ends_a_wait_for_a_lock(self):
        a, b = self.core(), self.core()
        la, lb = a.link("gpib0,22"), b.link("gpib0,22")
        self.assertEqual(a.lock(la), 0)
        xid = b.send_call(CORE, 1, DEVICE_WRITE, pack(lb, 1000, 25000, END | WAITLOCK, b"*RST"))
        time.sleep(0.3)  # nothing shows a lock wait from outside; it starts at once
        abort = self.connection(self.host.abort_port)
        self.assertEqual(abort.call(ABORT, 1, DEVICE_ABORT, pack(lb)).results().u32(), 0)
        u = b.reply(xid).results()
        self.assertEqual((u.u32(), u.u32()), (23, 0))
        self.assertFalse(any("*RST" in call for call in self.new_calls()))

    def test_abort_with_nothing_under_way_changes_nothing_and_needs_a_real_link(self):
        c = self.core()
        lid = c.link("gpib0,22")
        abort = self.connection(self.host.abort_port)
        self.assertEqual(abort.call(ABORT, 1, DEVICE_ABORT, pack(lid)).results().u32(), 0)
        self.assertEqual(c.query(lid, b"*IDN?"), IDN[22], "an old abort hit a later call")
        self.assertEqual(abort.call(ABORT, 1, DEVICE_ABORT, pack(lid + 1000)).results().u32(), 4)
        self.assertEqual(abort.call(ABORT, 1, DEVICE_ABORT, b"").stat, GARBAGE_ARGS)


class SrqTest(HostTestCase):
    def setUp(self):
        super().setUp()
        self.server = socket.socket()
        self.server.bind((LOOPBACK, 0))
        self.server.listen(1)
        self.server.settimeout(WAIT)

    def tearDown(self):
        self.server.close()
        super().tearDown()

    def interrupt_channel(self, c):
        self.assertEqual(c.create_intr_chan(self.server.getsockname()[1]), 0)
        channel, _ = self.server.accept()
        self.addCleanup(channel.close)
        return RpcConnection.over(channel)

    def srq(self, channel):
        u = Unpack(channel.receive_record())
        u.u32()
        header = [u.u32() for _ in range(5)]  # CALL, RPC version, program, version, procedure
        self.assertEqual(header, [0, 2, INTR, 1, DEVICE_INTR_SRQ])
        u.u32(), u.opaque(), u.u32(), u.opaque()
        handle = u.opaque()
        u.done()
        return handle

    def test_a_service_request_comes_on_the_interrupt_channel_with_the_links_handle(self):
        c = self.core()
        channel = self.interrupt_channel(c)
        lid = c.link("gpib0,18")
        self.assertEqual(c.enable_srq(lid, True, b"dmm-18"), 0)
        self.assertEqual(c.write(lid, b"*CLS;*SRE 16")[0], 0)
        self.assertEqual(c.write(lid, b"*IDN?")[0], 0)  # MAV requests service
        self.assertEqual(self.srq(channel), b"dmm-18")
        # The poll that saw the request kept the status byte for the client.
        self.assertEqual(c.readstb(lid), (0, 0x50))
        self.assertEqual(c.readstb(lid), (0, 0x10))
        self.assertEqual(c.read(lid), (0, EOM, IDN[18]))
        # Asked again, told again.
        c.write(lid, b"*IDN?")
        self.assertEqual(self.srq(channel), b"dmm-18")
        self.assertEqual(c.readstb(lid)[1] & 0x40, 0x40)
        c.read(lid)
        # Disabled: no more interrupts, and no more polls for them.
        self.assertEqual(c.enable_srq(lid, False, b""), 0)
        c.write(lid, b"*IDN?")
        time.sleep(0.2)
        self.assertFalse(channel.has_data())
        self.assertEqual(c.readstb(lid)[1] & 0x40, 0x40, "the request was not taken by a poll")

    def test_the_interrupt_channel_is_one_per_connection_and_goes_back_to_the_client_only(self):
        c = self.core()
        self.interrupt_channel(c)
        self.assertEqual(c.create_intr_chan(self.server.getsockname()[1]), 29)
        self.assertEqual(c.destroy_intr_chan(), 0)
        self.assertEqual(c.destroy_intr_chan(), 6)
        cases = [
            ("another program", dict(prog=0x0607AF), 5),
            ("another version", dict(vers=2), 5),
            ("UDP", dict(family=1), 5),
            ("port 0", dict(port=0), 5),
            ("port above 65535", dict(port=70000), 5),
        ]
        for what, kw, error in cases:
            with self.subTest(what):
                args = dict(port=self.server.getsockname()[1])
                args.update(kw)
                self.assertEqual(c.create_intr_chan(**args), error)
        # Nobody listens there: the channel is not established.
        spare = socket.socket()
        spare.bind((LOOPBACK, 0))
        port = spare.getsockname()[1]
        spare.close()
        self.assertEqual(c.create_intr_chan(port), 6)


class PortmapperTest(HostTestCase):
    def pm(self):
        return self.connection(self.host.portmapper_port)

    def test_getport_tells_the_core_and_abort_channels(self):
        pm = self.pm()
        cases = [
            ("core", (CORE, 1, 6), self.host.core_port),
            ("abort", (ABORT, 1, 6), self.host.abort_port),
            ("core over UDP", (CORE, 1, 17), 0),
            ("core version 2", (CORE, 2, 6), 0),
            ("interrupt program", (INTR, 1, 6), 0),
            ("another program", (100003, 3, 6), 0),
        ]
        for what, (prog, vers, prot), port in cases:
            with self.subTest(what):
                u = pm.call(PORTMAP, 2, 3, pack(prog, vers, prot, 0)).results()
                self.assertEqual(u.u32(), port)
                u.done()

    def test_getaddr_of_versions_3_and_4_answers_a_universal_address(self):
        pm = self.pm()
        for vers in (3, 4):
            with self.subTest(vers=vers):
                u = pm.call(PORTMAP, vers, 3, pack(CORE, 1, "tcp", "", "")).results()
                parts = u.opaque().decode().split(".")
                self.assertEqual(".".join(parts[:4]), LOOPBACK)
                self.assertEqual(int(parts[4]) * 256 + int(parts[5]), self.host.core_port)
                u = pm.call(PORTMAP, vers, 3, pack(CORE, 1, "udp", "", "")).results()
                self.assertEqual(u.opaque(), b"")

    def test_other_versions_and_procedures_are_refused_and_dump_lists_both_channels(self):
        pm = self.pm()
        r = pm.call(PORTMAP, 5, 3, pack(CORE, 1, "tcp", "", ""))
        self.assertEqual((r.stat, r.low, r.high), (PROG_MISMATCH, 2, 4))
        r = pm.call(PORTMAP, 1, 3, pack(CORE, 1, 6, 0))
        self.assertEqual((r.stat, r.low, r.high), (PROG_MISMATCH, 2, 4))
        self.assertEqual(pm.call(PORTMAP, 2, 5, b"").stat, PROC_UNAVAIL)  # CALLIT
        self.assertEqual(pm.call(PORTMAP, 2, 3, pack(CORE, 1)).stat, GARBAGE_ARGS)
        self.assertEqual(pm.call(CORE, 1, 0).stat, PROG_UNAVAIL)
        # SET from anyone is refused: the mappings are the host's own.
        u = pm.call(PORTMAP, 2, 1, pack(CORE, 1, 6, 9999)).results()
        self.assertEqual(u.u32(), 0)
        u = pm.call(PORTMAP, 2, 3, pack(CORE, 1, 6, 0)).results()
        self.assertEqual(u.u32(), self.host.core_port)
        u = pm.call(PORTMAP, 2, 4).results()
        entries = []
        while u.u32():
            entries.append((u.u32(), u.u32(), u.u32(), u.u32()))
        u.done()
        self.assertEqual(sorted(entries), [(CORE, 1, 6, self.host.core_port),
                                           (ABORT, 1, 6, self.host.abort_port)])


class SharingTest(HostTestCase):
    """Vorlo's own connection and VXI-11 links on one board."""

    def vorlo_client(self):
        probe = subprocess.Popen([os.environ["VORLO_PROBE"], f"{LOOPBACK}:{self.host.vorlo_port}"],
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(probe.stdout.close)
        self.addCleanup(probe.wait, WAIT)
        self.addCleanup(probe.stdin.close)
        self.assertEqual(probe.stdout.readline(), "ready\n")
        return probe

    def ask(self, probe, line, answers=1):
        probe.stdin.write(line + "\n")
        probe.stdin.flush()
        return [probe.stdout.readline().rstrip("\n") for _ in range(answers)]

    def test_queries_from_both_sides_at_once_each_get_their_own_answers(self):
        probe = self.vorlo_client()
        count = 300
        answers = []
        thread = threading.Thread(target=lambda: answers.extend(
            self.ask(probe, f"query 22 {count} *IDN?", count)))
        c = self.core()
        lid = c.link("gpib0,18")
        thread.start()
        vxi11 = [c.query(lid, b"MEAS:VOLT:DC?" if i % 2 else b"*IDN?") for i in range(count)]
        thread.join(WAIT)
        self.assertEqual(answers, ["0,0 " + IDN[22].hex()] * count)
        self.assertEqual(vxi11, [b"+1.234567E+00\n" if i % 2 else IDN[18] for i in range(count)])
        # The two did take turns: some Vorlo call came between a VXI-11
        # client's message and the read of its answer.
        calls = self.new_calls()
        between = 0
        for i, call in enumerate(calls):
            if call.startswith("qogoutf(18"):
                j = next(k for k in range(i, len(calls)) if calls[k].startswith("qoginpf(18"))
                between += any("(22" in other for other in calls[i:j])
        self.assertGreater(between, 0, "the clients never met on the board")

    def test_a_vxi11_read_waiting_for_a_message_leaves_the_board_to_vorlo(self):
        probe = self.vorlo_client()
        c = self.core()
        lid = c.link("gpib0,5")
        xid = c.send_call(CORE, 1, DEVICE_READ, c.read_args(lid, io_timeout=25000))
        self.wait_for_polls(5)
        self.assertEqual(self.ask(probe, "query 22 20 *IDN?", 20), ["0,0 " + IDN[22].hex()] * 20)
        self.assertFalse(c.has_data(), "the read ended by itself")
        abort = self.connection(self.host.abort_port)
        self.assertEqual(abort.call(ABORT, 1, DEVICE_ABORT, pack(lid)).results().u32(), 0)
        self.assertEqual(c.reply(xid).results().u32(), 23)

    def test_ren_as_the_board_shows_it_to_vorlo(self):
        probe = self.vorlo_client()
        c = self.core()
        bus = c.link("gpib0")
        dmm = c.link("gpib0,18")
        steps = [
            ("docmd REN on", lambda: c.docmd(bus, REN_CONTROL, b"\0\1")[0], "ren=1 srq=0"),
            ("docmd REN off", lambda: c.docmd(bus, REN_CONTROL, b"\0\0")[0], "ren=0 srq=0"),
            ("device_remote", lambda: c.generic(DEVICE_REMOTE, dmm), "ren=1 srq=0"),
            ("device_local on an instrument", lambda: c.generic(DEVICE_LOCAL, dmm),
             "ren=1 srq=0"),
            ("device_local on the interface", lambda: c.generic(DEVICE_LOCAL, bus),
             "ren=0 srq=0"),
            ("docmd IFC", lambda: c.docmd(bus, IFC_CONTROL)[0], "ren=0 srq=0"),
        ]
        for what, step, pins in steps:
            with self.subTest(what):
                self.assertEqual(step(), 0)
                self.assertEqual(self.ask(probe, "pins"), [pins])


class AllowedRangesTest(HostTestCase):
    """Peers at 127.0.0.2 and .3 reach the host as 198.51.100.7 and 192.0.2.9
    (see peer_rewrite.c): outside and inside --vxi11-allow's range."""
    args = ("--vxi11-allow", "192.0.2.0/24")

    @classmethod
    def environment(cls):
        if not os.path.isfile(os.environ["VORLO_PEER_REWRITE"]):
            raise AssertionError("peer_rewrite is not built: " + os.environ["VORLO_PEER_REWRITE"])
        asan = os.environ.get("ASAN_OPTIONS", "")
        # The sanitizer runtime wants to be loaded first; this library only
        # wraps accept() and needs no checking of its own.
        return {"LD_PRELOAD": os.environ["VORLO_PEER_REWRITE"],
                "ASAN_OPTIONS": (asan + ":" if asan else "") + "verify_asan_link_order=0"}

    def test_a_peer_outside_the_ranges_is_closed_at_once_with_one_line(self):
        for what, port in (("core", self.host.core_port), ("abort", self.host.abort_port),
                           ("portmapper", self.host.portmapper_port)):
            with self.subTest(what):
                before = len(self.host.wait_for_log("198.51.100.7", 0))
                outsider = RpcConnection(port, source="127.0.0.2")
                self.connections.append(outsider)
                try:
                    outsider.send(record(call_message(1, CORE, 1, 0)))
                except OSError:
                    pass  # already closed: as good
                self.assertTrue(outsider.closed_by_peer())
                lines = self.host.wait_for_log("198.51.100.7", before + 1)
                self.assertEqual(len(lines), before + 1)
                self.assertRegex(lines[-1], r"^vorlo-host: VXI-11 198\.51\.100\.7:\d+: refused, "
                                            r"not in the allowed ranges")
        self.assertEqual(self.board_calls(), [])

    def test_a_peer_inside_the_ranges_and_loopback_are_served(self):
        for source in ("127.0.0.3", "127.0.0.1"):
            with self.subTest(source=source):
                c = Core(self.host.core_port, source=source)
                self.connections.append(c)
                self.assertEqual(c.query(c.link("gpib0,22"), b"*IDN?"), IDN[22])
        self.assertFalse(any("192.0.2.9" in line for line in self.host.log()))

    def test_the_interrupt_channel_goes_back_to_the_peers_own_address_only(self):
        c = Core(self.host.core_port, source="127.0.0.3")  # 192.0.2.9 to the host
        self.connections.append(c)
        server = socket.socket()
        server.bind((LOOPBACK, 0))
        server.listen(1)
        self.addCleanup(server.close)
        self.assertEqual(c.create_intr_chan(server.getsockname()[1], address=0x7F000001), 5)
        self.assertFalse(select.select([server], [], [], 0.2)[0], "it connected all the same")


class StartTest(unittest.TestCase):
    """Options checked at start, and a portmapper that already runs."""

    def start(self, *args, **kw):
        host = Host(args=args, **kw)
        self.addCleanup(host.stop)
        return host

    def refused(self, *args):
        command = [os.environ["VORLO_HOST"], "--driver", os.environ["VORLO_SIM"],
                   "--listen", f"{LOOPBACK}:0", "--portmapper-port", "0", *args]
        return subprocess.run(command, capture_output=True, text=True, timeout=WAIT,
                              stdin=subprocess.DEVNULL)

    def test_options_that_would_open_the_bus_or_make_no_sense_stop_the_host_at_start(self):
        cases = [
            (("--vxi11-listen", "0.0.0.0"), "needs --vxi11-allow"),
            (("--vxi11-listen", "::"), "needs --vxi11-allow"),
            (("--vxi11-allow", "10.1/16"), "not an address range"),
            (("--vxi11-allow", "10.0.0.0/8,lab"), "not an address range"),
            (("--vxi11-listen", "lab-pc"), "--vxi11-listen"),
            (("--inst0", "31"), "--inst0"),
            (("--vxi11-port", "0"), "--vxi11-port"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = self.refused(*args)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertNotIn("core channel on port", result.stderr)

    def test_inst0_and_a_fixed_core_port(self):
        spare = socket.socket()
        spare.bind((LOOPBACK, 0))
        port = spare.getsockname()[1]
        spare.close()
        host = self.start("--inst0", "22", "--vxi11-port", str(port))
        self.assertEqual(host.core_port, port)
        with host.core() as c:
            self.assertEqual(c.query(c.link("inst0"), b"*IDN?"), IDN[22])

    def test_no_vxi11_serves_vorlo_alone(self):
        command = [os.environ["VORLO_HOST"], "--driver", os.environ["VORLO_SIM"],
                   "--listen", f"{LOOPBACK}:0", "--no-vxi11"]
        process = subprocess.Popen(command, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                   text=True)
        try:
            line = process.stderr.readline()
            self.assertIn("listening on", line)
        finally:
            process.terminate()
            rest = process.communicate(timeout=WAIT)[1]
        self.assertNotIn("VXI-11", line + rest)

    def test_a_running_portmapper_gets_the_core_channels_mapping_and_loses_it_at_stop(self):
        mapper = FakePortmapper(self)
        host = Host(portmapper=str(mapper.port))
        core_port = host.core_port
        self.assertIsNone(host.portmapper_port, "it answered the portmapper's port itself")
        self.assertTrue(any("registered with the portmapper" in line for line in host.log()))
        self.assertEqual(mapper.get(CORE), core_port)
        self.assertEqual(host.stop(), 0)
        self.assertIsNone(mapper.get(CORE))
        self.assertEqual(mapper.calls, [[0, 2, PORTMAP, 2, 1], [0, 2, PORTMAP, 2, 2]])

    def test_a_mapping_left_by_a_host_that_died_is_replaced_and_a_living_ones_kept(self):
        mapper = FakePortmapper(self)
        # A host killed before it could take its mapping back: nobody at its port.
        spare = socket.socket()
        spare.bind((LOOPBACK, 0))
        mapper.mappings[(CORE, 1, 6)] = spare.getsockname()[1]
        spare.close()
        host = Host(portmapper=str(mapper.port))
        self.addCleanup(host.stop)
        self.assertTrue(any("registered with the portmapper" in line for line in host.log()),
                        host.log())
        self.assertEqual(mapper.get(CORE), host.core_port)
        # Another host started now finds this one answering, and leaves it be.
        second = Host(portmapper=str(mapper.port))
        self.addCleanup(second.stop)
        self.assertTrue(any(f"port {host.core_port}, where a server answers" in line
                            for line in second.log()), second.log())
        self.assertEqual(mapper.get(CORE), host.core_port)


class FakePortmapper:
    """A portmapper version 2 on a free port that keeps mappings as RFC 1833
    says: SET refuses a program, version and protocol already mapped; UNSET
    takes the mapping away. It answers until its test ends."""

    def __init__(self, test):
        self.server = socket.socket()
        self.server.bind((LOOPBACK, 0))
        self.server.listen(4)
        self.server.settimeout(0.1)
        self.port = self.server.getsockname()[1]
        self.mappings, self.calls = {}, []
        self.lock = threading.Lock()
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.serve)
        self.thread.start()
        test.addCleanup(self.stop)

    def get(self, prog):
        with self.lock:
            return self.mappings.get((prog, 1, 6))

    def stop(self):
        self.done.set()
        self.thread.join(WAIT)
        self.server.close()

    def serve(self):
        deadline = time.monotonic() + 4 * WAIT
        while not self.done.is_set() and time.monotonic() < deadline:
            try:
                sock, _ = self.server.accept()
            except socket.timeout:
                continue
            with sock:
                u = Unpack(RpcConnection.over(sock).receive_record())
                xid = u.u32()
                header = [u.u32() for _ in range(5)]
                u.u32(), u.opaque(), u.u32(), u.opaque()
                prog, vers, prot, port = (u.u32() for _ in range(4))
                with self.lock:
                    self.calls.append(header)
                    key = (prog, vers, prot)
                    if header[4] == 1:  # SET
                        result = int(key not in self.mappings)
                        if result:
                            self.mappings[key] = port
                    elif header[4] == 2:  # UNSET
                        result = int(self.mappings.pop(key, None) is not None)
                    else:  # GETPORT
                        result = self.mappings.get(key, 0)
                sock.sendall(record(pack(xid, 1, 0, 0, 0, 0, result)))

if __name__ == "__main__":
    unittest.main(verbosity=2)
