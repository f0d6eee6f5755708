#!/usr/bin/env python3
"""Static checks of the Windows files: the board host (vorlo-host.exe) and the
simulated board (qoGPIBlink.dll), as mingw-w64 built them.

- Every file imports system DLLs only: the C and C++ runtimes are linked in.
- The DLL exports exactly the driver's functions, under their plain names.
- 32-bit only (this machine cannot run 32-bit code, so the calling convention
  is read from the code): each exported function removes from the stack what
  its stdcall declaration puts there (its `ret N`), and the host, where it
  calls the driver through its table, expects that many bytes gone.

The expected byte counts come from parsing the driver header, not from a list
kept here, so this script cannot agree with the code by copying it.

Usage: check_binaries.py --arch i686|x86_64 --header qoGPIBlink.h
                         --dll qoGPIBlink.dll --host vorlo-host.exe
                         [--objdump OBJDUMP] [--same-code-as DLL EXE]
With --same-code-as (for stripped copies): the disassembly checks are skipped
and the files' code must be byte for byte that of the named, checked files.
"""
import argparse
import re
import subprocess
import sys

# Why each DLL may be imported:
ALLOWED_IMPORTS = {
    # Processes, files, memory, loading the driver: the Windows API itself.
    "kernel32.dll",
    # Winsock, for the host's TCP listener.
    "ws2_32.dll",
    # The C runtime that every Windows since 2000 ships in System32, and
    # that mingw-w64's statically linked runtime sits on.
    "msvcrt.dll",
    # The Universal C runtime, part of Windows 10 and later, for a mingw-w64
    # configured for it instead of msvcrt.
    "ucrtbase.dll",
}
# The Universal C runtime's API sets (api-ms-win-crt-stdio-l1-1-0.dll, ...).
ALLOWED_IMPORT_PREFIXES = ("api-ms-win-crt-",)

# Stack bytes of each argument type on 32-bit Windows: every argument takes
# a multiple of 4 bytes.
SCALAR_SIZES = {"uint8_t": 1, "int8_t": 1, "uint16_t": 2, "int16_t": 2, "uint32_t": 4,
                "int32_t": 4, "char": 1}


def fail(message):
    raise SystemExit(f"FAILED: {message}")


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


# --- The header ---------------------------------------------------------------

def parse_header(path):
    """The driver's functions: name -> (declared argument bytes, hidden
    result pointer bytes, declaration text)."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)

    structs = {}
    for m in re.finditer(r"typedef\s+struct\s+\w*\s*\{([^}]*)\}\s*(\w+)\s*;", text):
        size = 0
        for field in re.finditer(r"(\w+)\s+\w+\s*(?:\[(\d+)\])?\s*;", m.group(1)):
            if field.group(1) not in SCALAR_SIZES:
                fail(f"field type {field.group(1)} of {m.group(2)} unknown to this check")
            size += SCALAR_SIZES[field.group(1)] * int(field.group(2) or 1)
        structs[m.group(2)] = size

    def stack_bytes(param):
        param = param.strip()
        if "*" in param:
            return 4
        words = [w for w in re.findall(r"\w+", param) if w != "const"]
        kind = words[0]
        if kind in structs:
            return (structs[kind] + 3) // 4 * 4
        if kind in SCALAR_SIZES:
            return max(4, SCALAR_SIZES[kind])
        fail(f"argument type '{param}' unknown to this check")

    functions = {}
    for m in re.finditer(r"QOGPIB_API\s+([^;()]+?)\s*QOGPIB_CALL\s+(\w+)\s*\(([^)]*)\)\s*;", text):
        result, name, params = m.group(1).strip(), m.group(2), m.group(3).strip()
        declared = 0 if params in ("", "void") else sum(
            stack_bytes(p) for p in params.split(","))
        # A record returned by value that does not fit a register pair goes to
        # storage the caller passes as a hidden first argument, which the
        # stdcall function removes with the others.
        returned = structs.get(result.replace("const", "").strip())
        hidden = 4 if returned is not None and returned not in (1, 2, 4, 8) else 0
        functions[name] = (declared, hidden, " ".join(m.group(0).split()))
    if not functions:
        fail(f"no driver function declarations found in {path}")
    return functions


# --- objdump ------------------------------------------------------------------

def private_headers(objdump, path):
    return run(objdump, "-p", path)


def imports(headers):
    return re.findall(r"^\s*DLL Name:\s*(\S+)", headers, flags=re.M)


def exports(headers):
    """Exported name -> RVA."""
    rvas = {}
    m = re.search(r"Export Address Table -- Ordinal Base (\d+)\n(.*?)\n\n", headers, flags=re.S)
    if m is None:
        return {}
    for line in m.group(2).splitlines():
        e = re.match(r"\s*\[\s*(\d+)\]\s*\+base\[\s*\d+\]\s*([0-9a-f]+)", line)
        if e:
            rvas[int(e.group(1))] = int(e.group(2), 16)
    names = {}
    m = re.search(r"\[Ordinal/Name Pointer\] Table\n(.*?)(?:\n\n|\Z)", headers, flags=re.S)
    for line in (m.group(1).splitlines() if m else []):
        e = re.match(r"\s*\[\s*(\d+)\]\s*(\S+)", line)
        if e:
            names[e.group(2)] = rvas.get(int(e.group(1)))
    return names


def image_base(headers):
    return int(re.search(r"^ImageBase\s+([0-9a-fA-F]+)", headers, flags=re.M).group(1), 16)


def disassemble(objdump, path, demangle=False):
    """Functions in file order: [(address, label, [(address, mnemonic, operands)])]."""
    args = [objdump, "-d", "--no-show-raw-insn", "-j", ".text", path]
    if demangle:
        args.insert(2, "-C")
    functions = []
    for line in run(*args).splitlines():
        label = re.match(r"^([0-9a-f]+) <(.*)>:$", line)
        if label:
            functions.append((int(label.group(1), 16), label.group(2), []))
            continue
        insn = re.match(r"^\s*([0-9a-f]+):\s+(\S+)\s*(.*)$", line)
        if insn and functions:
            functions[-1][2].append((int(insn.group(1), 16), insn.group(2), insn.group(3)))
    return functions


def text_section(objdump, path):
    dump = run(objdump, "-s", "-j", ".text", path)
    return [line.split()[1:5] for line in dump.splitlines() if re.match(r"^ [0-9a-f]+ ", line)]


# --- The checks ---------------------------------------------------------------

def check_imports(objdump, path, headers):
    dlls = imports(headers)
    if not dlls:
        fail(f"{path}: no import table found")
    bad = [d for d in dlls
           if d.lower() not in ALLOWED_IMPORTS and not d.lower().startswith(ALLOWED_IMPORT_PREFIXES)]
    print(f"{path}: imports {', '.join(dlls)}")
    if bad:
        fail(f"{path} imports {', '.join(bad)}, which a Windows PC does not have by itself")


def check_exports(path, headers, functions):
    names = exports(headers)
    print(f"{path}: exports {len(names)} names: {' '.join(sorted(names))}")
    decorated = [n for n in names if "@" in n or n.startswith("_")]
    if decorated:
        fail(f"{path} exports decorated names: {', '.join(decorated)}")
    missing = sorted(set(functions) - set(names))
    extra = sorted(set(names) - set(functions))
    if missing or extra:
        fail(f"{path}: missing exports {missing}, exports beyond the driver's {extra}")
    return names


def popped_by_returns(instructions):
    """The byte counts of the function's returns (0 for a plain ret)."""
    counts = set()
    for _, mnemonic, operands in instructions:
        if mnemonic in ("ret", "retl"):
            m = re.match(r"\$0x([0-9a-f]+)", operands)
            counts.add(int(m.group(1), 16) if m else 0)
    return counts


def check_dll_returns(objdump, path, headers, functions, export_rvas):
    base = image_base(headers)
    by_address = {}
    code = disassemble(objdump, path)
    for address, label, instructions in code:
        by_address.setdefault(address, (label, instructions))
    print(f"{path}: bytes each exported function removes from the stack (ret N):")
    for name in sorted(functions):
        declared, hidden, _ = functions[name]
        expected = declared + hidden
        address = base + export_rvas[name]
        if address not in by_address:
            fail(f"{path}: no function symbol at {name}'s export address {address:#x} "
                 "(the disassembly checks need the unstripped build)")
        label, instructions = by_address[address]
        # Code the compiler moved out of line ("name.cold") belongs to it too.
        for _, other, more in code:
            if other == label + ".cold":
                instructions = instructions + more
        counts = popped_by_returns(instructions)
        why = f"{declared} declared" + (f" + {hidden} hidden result pointer" if hidden else "")
        print(f"  {name:12} {label:20} ret {sorted(counts)}  expected {expected} ({why})")
        if counts != {expected}:
            fail(f"{path}: {name} removes {sorted(counts)} bytes, its declaration {expected}")


def frame_size(instructions):
    """The bytes the function's prologue reserves below its saved registers
    (sub $N,%esp among its first instructions), 0 when there is none."""
    for _, mnemonic, operands in instructions[:12]:
        m = re.match(r"\$0x([0-9a-f]+),%esp$", operands)
        if mnemonic in ("sub", "subl") and m:
            return int(m.group(1), 16)
    return 0


def esp_after_call(instructions, index):
    """What the code after the call at `index` assumes the callee did to the
    stack: the bytes it removed, 'frame' when the caller restores the stack
    pointer from its frame pointer (right for any count), None when that
    cannot be told here.

    GCC builds this code with its outgoing argument area reserved once, in the
    prologue, and the stack pointer fixed in the body. After calling a function
    that removes its arguments it reserves them again (sub $N,%esp) before
    anything else uses the stack pointer; or, on the way out, its epilogue frees
    N bytes less than the prologue reserved (add $F-N,%esp; pop...; ret). A
    caller that expects to remove the arguments itself does neither."""
    reserved = frame_size(instructions)
    following = instructions[index + 1:]
    for k, (_, mnemonic, operands) in enumerate(following):
        if mnemonic.startswith("j"):
            return None
        if mnemonic in ("call", "calll", "push", "pushl", "pop", "popl", "ret", "retl"):
            return 0  # uses the stack as it stands
        if mnemonic == "leave":
            return "frame"
        if "%esp" not in operands:
            continue
        m = re.match(r"\$0x([0-9a-f]+),%esp$", operands)
        if mnemonic in ("sub", "subl") and m:
            return int(m.group(1), 16)
        if mnemonic in ("add", "addl") and m:
            after = [mn for _, mn, ops in following[k + 1:] if "%esp" in ops or mn in (
                "pop", "popl", "ret", "retl", "push", "pushl", "call", "calll")][:1]
            if after and after[0] in ("pop", "popl", "ret", "retl"):
                return reserved - int(m.group(1), 16)  # the epilogue
            return -int(m.group(1), 16)  # the caller removing arguments
        if operands.endswith("%esp") and "%ebp" in operands and mnemonic in ("lea", "mov"):
            return "frame"
        return 0
    return None


def check_host_calls(objdump, path, functions):
    code = disassemble(objdump, path, demangle=True)
    print(f"{path}: bytes the host expects each driver function to remove:")
    for name in sorted(functions):
        declared, hidden, _ = functions[name]
        expected = declared + hidden
        # The host calls the driver in one place per function: the generated
        # handler that serves that function's requests through the bound table.
        serving = [(label, instructions) for _, label, instructions in code
                   if f"Codec<&TQoGPIBlink::{name}," in label and "::Serve(" in label]
        if not serving:
            fail(f"{path}: no serving code for {name} found by its symbol "
                 "(the host's dispatch changed shape: update this check)")
        calls = [(label, instructions, i) for label, instructions in serving
                 for i, (_, mnemonic, operands) in enumerate(instructions)
                 if mnemonic in ("call", "calll") and operands.startswith("*")]
        if len(calls) != 1:
            fail(f"{path}: expected one call through the table serving {name}, "
                 f"found {len(calls)}")
        label, instructions, i = calls[0]
        # The compiler's own name for the pointer type it called through.
        pointer_type = re.search(rf"TQoGPIBlink::{name}, (.*?)>::Serve", label).group(1)
        assumed = esp_after_call(instructions, i)
        address, _, operands = instructions[i]
        print(f"  {name:12} call {operands:6} at {address:#x} then {assumed!s:5} "
              f"expected {expected:3}  through {pointer_type}")
        if assumed != "frame" and not (expected == 0 and assumed in (0, None)) and \
                assumed != expected:
            fail(f"{path}: after calling {name} the host assumes {assumed} bytes removed, "
                 f"the function removes {expected}")
        if "stdcall" not in pointer_type:
            fail(f"{path}: {name} is called through {pointer_type}, not a stdcall pointer")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--arch", choices=("i686", "x86_64"), required=True)
    parser.add_argument("--header", required=True)
    parser.add_argument("--dll", required=True)
    parser.add_argument("--host", required=True)
    parser.add_argument("--same-code-as", nargs=2, metavar=("DLL", "EXE"))
    parser.add_argument("--objdump", help="default: the mingw-w64 objdump of --arch")
    args = parser.parse_args()
    objdump = args.objdump or f"{args.arch}-w64-mingw32-objdump"

    functions = parse_header(args.header)
    print(f"{args.header}: {len(functions)} driver functions")
    dll_headers = private_headers(objdump, args.dll)
    host_headers = private_headers(objdump, args.host)
    check_imports(objdump, args.dll, dll_headers)
    check_imports(objdump, args.host, host_headers)
    export_rvas = check_exports(args.dll, dll_headers, functions)

    if args.same_code_as:
        for shipped, checked in zip((args.dll, args.host), args.same_code_as):
            if text_section(objdump, shipped) != text_section(objdump, checked):
                fail(f"{shipped}: its code differs from that of {checked}")
            print(f"{shipped}: the same code as {checked}")
    elif args.arch == "i686":
        check_dll_returns(objdump, args.dll, dll_headers, functions, export_rvas)
        check_host_calls(objdump, args.host, functions)
    print(f"{args.arch}: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
