#!/usr/bin/env python3
"""Writes the starting inputs of fuzz_host_frames and fuzz_client_replies:
well-formed payloads of every kind, laid out by hand from the board host
protocol page (a frame's length is not part of them).

    python3 fuzz/wire_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# name: (result, arguments); b byte, i int32, R 61-byte record, s text,
# B byte pointer, F error flag pointer, v nothing.
FUNCTIONS = [
    ("qochkusb", "b", ""), ("qogetmver", "i", ""), ("qoredrom61", "R", "b"),
    ("qowrtrom61", "v", "bR"), ("qowrtdef", "v", ""), ("qogetgrlog", "R", ""),
    ("qoadc", "v", "BB"), ("qogetpot", "v", "BBb"), ("qogout", "v", "bsb"),
    ("qoginp", "s", "bbb"), ("qogoutf", "v", "bsFb"), ("qoginpf", "s", "bFbb"),
    ("qogspef", "b", "bF"), ("qogsbr", "b", "bb"), ("qogsbrf", "b", "bbF"),
    ("qogsdc", "v", "b"), ("qogdcl", "v", ""), ("qogllo", "v", "b"),
    ("qoggtl", "v", "b"), ("qogren", "v", "b"), ("qogtrg", "v", "b"),
    ("qogifc", "v", ""),
]
RECORD = bytes((i * 3 + 1) & 0xFF for i in range(61))


def text(t):
    return b"\x01" + struct.pack("<H", len(t)) + t if t is not None else b"\x00"


def value(code, t):
    return {"b": b"\x16", "i": struct.pack("<i", -260), "R": RECORD, "s": text(t),
            "B": b"\x01\x07", "F": b"\x01\x00\x00", "v": b""}[code]


def write(target, name, data):
    with open(os.path.join(HERE, "corpus", target, name), "wb") as f:
        f.write(data)


def main():
    hello = b"\x01VRLO" + struct.pack("<H", 1) + b"\x89\xab\xcd\xef\x01\x23\x45\x67"
    write("fuzz_host_frames", "hello", hello + struct.pack("<H", 0))
    write("fuzz_host_frames", "hello_token", hello + struct.pack("<H", 40) + b"k" * 40)
    write("fuzz_host_frames", "hello_version_2", b"\x01VRLO" + struct.pack("<H", 2))
    for number, (name, result, args) in enumerate(FUNCTIONS):
        call = b"\x04" + bytes([number]) + b"".join(value(a, b"*IDN?") for a in args)
        write("fuzz_host_frames", "call_" + name, call)
        ret = b"\x05" + bytes([number]) + value(result, b"+1.234567E+00\n")
        ret += b"".join(value(a, None) for a in args if a in "BF")
        write("fuzz_client_replies", "return_" + name, bytes([number, 0]) + ret)
    # Null pointers and a null text both ways.
    write("fuzz_host_frames", "call_qogoutf_nulls", b"\x04\x0a\x16" + text(None) + b"\x00\x00\x00\x01")
    write("fuzz_client_replies", "return_qoginpf_nulls", b"\x0b\x04\x05\x0b" + text(None) + b"\x00\x00\x00")
    welcome = b"\x02" + struct.pack("<H", 1) + b"\x89\xab\xcd\xef\x01\x23\x45\x67"
    driver = b"/usr/lib/libqoGPIBlink.so"
    write("fuzz_client_replies", "welcome", b"\x00\x00" + welcome + struct.pack("<H", len(driver)) + driver)
    write("fuzz_client_replies", "refusal_busy",
          b"\x00\x00\x03\x04" + struct.pack("<H", 1) + b"\x00" * 8 + text(b"busy: 127.0.0.1:40000")[1:])


if __name__ == "__main__":
    main()
