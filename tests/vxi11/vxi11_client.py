"""What the gateway's end-to-end tests share: vorlo-host started as a process
on a bench of their own, and a small ONC RPC / VXI-11 client written here
from the protocol, for the calls that pyvisa and lxi-tools never make and for
the malformed input no real client sends.

Every socket talks to 127.0.0.1 only, and every wait is bounded: a socket time-out on each
receive, a deadline on each loop.

The host and the simulated board come from the environment CTest sets:
VORLO_HOST (the vorlo-host program) and VORLO_SIM (libqoGPIBlink.so).
"""
import os
import re
import select
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time

LOOPBACK = "127.0.0.1"
# No single wait in these tests should come near this; it only keeps a broken
# gateway from hanging the suite.
WAIT = 30.0

CORE, ABORT, INTR, PORTMAP = 0x0607AF, 0x0607B0, 0x0607B1, 100000

# Core channel procedures.
CREATE_LINK, DEVICE_WRITE, DEVICE_READ, DEVICE_READSTB = 10, 11, 12, 13
DEVICE_TRIGGER, DEVICE_CLEAR, DEVICE_REMOTE, DEVICE_LOCAL = 14, 15, 16, 17
DEVICE_LOCK, DEVICE_UNLOCK, DEVICE_ENABLE_SRQ, DEVICE_DOCMD = 18, 19, 20, 22
DESTROY_LINK, CREATE_INTR_CHAN, DESTROY_INTR_CHAN = 23, 25, 26
DEVICE_ABORT, DEVICE_INTR_SRQ = 1, 30

WAITLOCK, END, TERMCHRSET = 0x01, 0x08, 0x80
REQCNT, CHR, EOM = 0x01, 0x02, 0x04

REN_CONTROL, IFC_CONTROL, SEND_COMMAND = 0x020003, 0x020010, 0x020000

# Reply states.
MSG_ACCEPTED, MSG_DENIED = 0, 1
SUCCESS, PROG_UNAVAIL, PROG_MISMATCH, PROC_UNAVAIL, GARBAGE_ARGS = 0, 1, 2, 3, 4
RPC_MISMATCH, AUTH_ERROR = 0, 1
AUTH_BADCRED = 1


# -- XDR ----------------------------------------------------------------------------

class Pack:
    def __init__(self):
        self.data = bytearray()

    def u32(self, v):
        self.data += struct.pack(">I", v & 0xFFFFFFFF)
        return self

    def opaque(self, b):
        self.u32(len(b))
        self.data += b + bytes((4 - len(b) % 4) % 4)
        return self

    def bytes(self):
        return bytes(self.data)


def pack(*words):
    p = Pack()
    for w in words:
        if isinstance(w, (bytes, bytearray)):
            p.opaque(bytes(w))
        elif isinstance(w, str):
            p.opaque(w.encode())
        else:
            p.u32(int(w))
    return p.bytes()


class Unpack:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def u32(self):
        if self.pos + 4 > len(self.data):
            raise ValueError(f"reply too short at {self.pos}: {self.data.hex()}")
        (v,) = struct.unpack_from(">I", self.data, self.pos)
        self.pos += 4
        return v

    def opaque(self):
        n = self.u32()
        if self.pos + n > len(self.data):
            raise ValueError(f"opaque of {n} bytes past the reply's end")
        b = self.data[self.pos:self.pos + n]
        self.pos += n + (4 - n % 4) % 4
        return bytes(b)

    def done(self):
        if self.pos != len(self.data):
            raise ValueError(f"{len(self.data) - self.pos} bytes left over in the reply")


def record(message, fragments=1):
    """`message` with record marking, cut into `fragments` pieces."""
    out = bytearray()
    step = max(1, -(-len(message) // fragments))
    pieces = [message[i:i + step] for i in range(0, len(message), step)] or [b""]
    for i, piece in enumerate(pieces):
        last = 0x80000000 if i == len(pieces) - 1 else 0
        out += struct.pack(">I", last | len(piece)) + piece
    return bytes(out)


def call_message(xid, prog, vers, proc, args=b"", rpcvers=2, cred=(0, b""), verf=(0, b"")):
    return pack(xid, 0, rpcvers, prog, vers, proc, cred[0], cred[1], verf[0], verf[1]) + args


class Reply:
    """One RPC reply, taken apart."""

    def __init__(self, message):
        u = Unpack(message)
        self.xid = u.u32()
        if u.u32() != 1:
            raise ValueError("not a reply")
        self.state = u.u32()
        self.stat = None
        self.low = self.high = None
        self.body = b""
        if self.state == MSG_ACCEPTED:
            u.u32()
            u.opaque()  # verifier
            self.stat = u.u32()
            if self.stat == PROG_MISMATCH:
                self.low, self.high = u.u32(), u.u32()
            self.body = message[u.pos:]
        else:
            self.stat = u.u32()
            if self.stat == RPC_MISMATCH:
                self.low, self.high = u.u32(), u.u32()
            else:
                self.auth_stat = u.u32()
            u.done()

    def results(self):
        if self.state != MSG_ACCEPTED or self.stat != SUCCESS:
            raise AssertionError(f"call not successful: state {self.state}, stat {self.stat}")
        return Unpack(self.body)


# -- Connections ----------------------------------------------------------------------

class RpcConnection:
    """One TCP connection carrying ONC RPC records."""

    def __init__(self, port, host=LOOPBACK, source=None):
        self.sock = socket.create_connection((host, port), timeout=WAIT,
                                             source_address=(source, 0) if source else None)
        self.sock.settimeout(WAIT)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.xid = 0x1000
        self.buffer = b""

    @classmethod
    def over(cls, sock):
        """One over a socket the test accepted itself (an interrupt channel,
        a portmapper's caller)."""
        conn = cls.__new__(cls)
        sock.settimeout(WAIT)
        conn.sock, conn.xid, conn.buffer = sock, 0x1000, b""
        return conn

    def close(self):
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def send(self, data):
        self.sock.sendall(data)

    def send_call(self, prog, vers, proc, args=b"", fragments=1, **header):
        self.xid += 1
        self.send(record(call_message(self.xid, prog, vers, proc, args, **header), fragments))
        return self.xid

    def _fill(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("closed by the gateway")
            self.buffer += chunk

    def receive_record(self):
        message = b""
        for _ in range(10000):
            self._fill(4)
            (mark,) = struct.unpack(">I", self.buffer[:4])
            size = mark & 0x7FFFFFFF
            self._fill(4 + size)
            message += self.buffer[4:4 + size]
            self.buffer = self.buffer[4 + size:]
            if mark & 0x80000000:
                return message
        raise ValueError("a reply of too many fragments")

    def reply(self, xid=None):
        r = Reply(self.receive_record())
        if xid is not None and r.xid != xid:
            raise AssertionError(f"reply to xid {r.xid:#x}, expected {xid:#x}")
        return r

    def call(self, prog, vers, proc, args=b"", **kw):
        return self.reply(self.send_call(prog, vers, proc, args, **kw))

    def has_data(self, wait=0.0):
        readable, _, _ = select.select([self.sock], [], [], wait)
        return bool(readable)

    def closed_by_peer(self):
        """True once the gateway has ended the connection (bounded by WAIT)."""
        try:
            self.sock.settimeout(WAIT)
            while True:
                if not self.sock.recv(65536):
                    return True
        except (ConnectionResetError, BrokenPipeError):
            return True
        except socket.timeout:
            return False


class Core(RpcConnection):
    """The core channel, one call at a time."""

    def proc(self, proc, args=b""):
        return self.call(CORE, 1, proc, args).results()

    def create_link(self, device, lock=False, lock_timeout=0, client_id=7):
        u = self.proc(CREATE_LINK, pack(client_id, int(lock), lock_timeout, device))
        error, lid, abort_port, max_recv = u.u32(), u.u32(), u.u32(), u.u32()
        u.done()
        return error, lid, abort_port, max_recv

    def link(self, device):
        error, lid, _, _ = self.create_link(device)
        if error != 0:
            raise AssertionError(f"create_link({device!r}) failed with {error}")
        return lid

    def write(self, lid, data, flags=END, io_timeout=2000, lock_timeout=0):
        u = self.proc(DEVICE_WRITE, pack(lid, io_timeout, lock_timeout, flags, data))
        result = (u.u32(), u.u32())
        u.done()
        return result

    def read_args(self, lid, size=1024, io_timeout=2000, lock_timeout=0, flags=0, term=0):
        return pack(lid, size, io_timeout, lock_timeout, flags, term)

    def read(self, lid, size=1024, io_timeout=2000, lock_timeout=0, flags=0, term=0):
        u = self.proc(DEVICE_READ, self.read_args(lid, size, io_timeout, lock_timeout, flags, term))
        result = (u.u32(), u.u32(), u.opaque())
        u.done()
        return result

    def query(self, lid, text):
        error, _ = self.write(lid, text)
        if error:
            raise AssertionError(f"write {text!r} failed with {error}")
        error, _, data = self.read(lid)
        if error:
            raise AssertionError(f"read after {text!r} failed with {error}")
        return data

    def generic(self, proc, lid, flags=0, lock_timeout=0, io_timeout=2000):
        u = self.proc(proc, pack(lid, flags, lock_timeout, io_timeout))
        if proc == DEVICE_READSTB:
            result = (u.u32(), u.u32())
        else:
            result = u.u32()
        u.done()
        return result

    def readstb(self, lid):
        return self.generic(DEVICE_READSTB, lid)

    def lock(self, lid, flags=0, lock_timeout=0):
        return self.error_only(DEVICE_LOCK, pack(lid, flags, lock_timeout))

    def unlock(self, lid):
        return self.error_only(DEVICE_UNLOCK, pack(lid))

    def destroy_link(self, lid):
        return self.error_only(DESTROY_LINK, pack(lid))

    def enable_srq(self, lid, enable, handle):
        return self.error_only(DEVICE_ENABLE_SRQ, pack(lid, int(enable), handle))

    def docmd(self, lid, cmd, data=b"", network_order=True, datasize=None):
        u = self.proc(DEVICE_DOCMD, pack(lid, 0, 2000, 0, cmd, int(network_order),
                                         len(data) if datasize is None else datasize, data))
        result = (u.u32(), u.opaque())
        u.done()
        return result

    def create_intr_chan(self, port, address=0x7F000001, prog=INTR, vers=1, family=0):
        return self.error_only(CREATE_INTR_CHAN, pack(address, port, prog, vers, family))

    def destroy_intr_chan(self):
        return self.error_only(DESTROY_INTR_CHAN)

    def error_only(self, proc, args=b""):
        u = self.proc(proc, args)
        error = u.u32()
        u.done()
        return error


# -- The host -------------------------------------------------------------------------

ZERO_LATENCY_BENCH = """
board:
  latency_ms: 0
  trace: trace.log
instruments:
  - address: 18
    idn: "VORLO,SIM-DMM 6.5,DMM18-0001,1.04"
    dialogues:
      - q: "MEAS:VOLT:DC?"
        r: "+1.234567E+00"
    trigger:
      r: "+1.234567E+00"
  - address: 22
    idn: "VORLO,SIM-SRC 2200,SRC22-0001,2.10"
  - address: 5
    idn: "VORLO,QUIET,0,0"
    fault: silent
"""

IDN = {18: b"VORLO,SIM-DMM 6.5,DMM18-0001,1.04\n", 22: b"VORLO,SIM-SRC 2200,SRC22-0001,2.10\n"}

START_LINE = re.compile(r"VXI-11 core channel on port (\d+), abort channel on port (\d+)"
                        r"(?:, portmapper on port (\d+))?")
VORLO_LINE = re.compile(r"listening on [^ ]*:(\d+)$")


class Host:
    """vorlo-host on a bench of the test's own (None: the built-in bench), in a
    folder of its own that also holds the board's settings and trace."""

    def __init__(self, bench=ZERO_LATENCY_BENCH, args=(), env=None, portmapper="0"):
        self.dir = tempfile.TemporaryDirectory(prefix="vorlo-vxi11-")
        environment = dict(os.environ)
        environment["XDG_STATE_HOME"] = self.dir.name
        environment.pop("VORLO_SIM_BENCH", None)
        if bench is not None:
            path = os.path.join(self.dir.name, "bench.yaml")
            with open(path, "w", encoding="utf-8") as f:
                f.write(bench)
            environment["VORLO_SIM_BENCH"] = path
        environment.update(env or {})
        command = [os.environ["VORLO_HOST"], "--driver", os.environ["VORLO_SIM"],
                   "--listen", f"{LOOPBACK}:0"]
        if portmapper is not None:
            command += ["--portmapper-port", portmapper]
        command += list(args)
        self.process = subprocess.Popen(command, env=environment, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.lines = []
        self.lock = threading.Lock()
        self.core_port = self.abort_port = self.portmapper_port = self.vorlo_port = None
        deadline = time.monotonic() + WAIT
        while self.core_port is None and time.monotonic() < deadline:
            line = self.process.stderr.readline().decode(errors="replace").rstrip("\n")
            if not line and self.process.poll() is not None:
                break
            self.lines.append(line)
            if m := VORLO_LINE.search(line):
                self.vorlo_port = int(m.group(1))
            if m := START_LINE.search(line):
                self.core_port, self.abort_port = int(m.group(1)), int(m.group(2))
                self.portmapper_port = int(m.group(3)) if m.group(3) else None
        if self.core_port is None:
            self.stop()
            raise AssertionError("vorlo-host did not start:\n" + "\n".join(self.lines))
        self.reader = threading.Thread(target=self._read_log, daemon=True)
        self.reader.start()

    def _read_log(self):
        for raw in self.process.stderr:
            with self.lock:
                self.lines.append(raw.decode(errors="replace").rstrip("\n"))

    def log(self):
        with self.lock:
            return list(self.lines)

    def wait_for_log(self, pattern, count=1):
        """The log lines matching `pattern` once there are `count` of them (or
        what there is after WAIT)."""
        deadline = time.monotonic() + WAIT
        while True:
            found = [line for line in self.log() if re.search(pattern, line)]
            if len(found) >= count or time.monotonic() >= deadline:
                return found
            time.sleep(0.02)

    def trace(self):
        path = os.path.join(self.dir.name, "trace.log")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8", errors="replace") as f:
            return [line.rstrip("\n") for line in f if not line.startswith("#")]

    def calls(self):
        """The driver calls in the trace, without their time stamps."""
        return [line.split("] call ", 1)[1] for line in self.trace() if "] call " in line]

    def core(self, **kw):
        return Core(self.core_port, **kw)

    def running(self):
        return self.process.poll() is None

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(WAIT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if hasattr(self, "reader"):
            self.reader.join(WAIT)
        self.process.stderr.close()
        self.dir.cleanup()
        return self.process.returncode
