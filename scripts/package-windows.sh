#!/usr/bin/env bash
# Makes build/vorlo-host-<version>-windows-x86.zip for the Windows PC that has
# the board: the 32-bit vorlo-host.exe, README.txt, and the 32-bit simulated
# board in simulated-board/ for trying it without a board. Builds and checks
# the 32-bit files first (scripts/build-windows.sh windows-x86); the copies
# in the zip are stripped of their symbol tables, checked again, and must hold
# the same code as the checked files.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-windows.sh windows-x86

version=$(sed -n 's/^project(Vorlo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [ -z "$version" ]; then
    echo "package-windows.sh: no version in CMakeLists.txt's project()" >&2
    exit 1
fi
name="vorlo-host-$version-windows-x86"
bin=build/windows-x86/bin
stage=build/package-windows/$name
rm -rf build/package-windows "build/$name.zip"
mkdir -p "$stage/simulated-board"
i686-w64-mingw32-strip -o "$stage/vorlo-host.exe" "$bin/vorlo-host.exe"
i686-w64-mingw32-strip -o "$stage/simulated-board/qoGPIBlink.dll" "$bin/qoGPIBlink.dll"
# CR LF: the README is read in Notepad.
sed -e "s/@VERSION@/$version/" -e 's/$/\r/' packaging/windows/README.txt >"$stage/README.txt"

python3 tests/windows/check_binaries.py --arch i686 --header driver/include/qoGPIBlink.h \
    --dll "$stage/simulated-board/qoGPIBlink.dll" --host "$stage/vorlo-host.exe" \
    --same-code-as "$bin/qoGPIBlink.dll" "$bin/vorlo-host.exe"

python3 - "build/package-windows" "$name" "build/$name.zip" <<'PY'
import os, sys, zipfile
root, name, out = sys.argv[1:]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for folder, _, files in sorted(os.walk(os.path.join(root, name))):
        for f in sorted(files):
            path = os.path.join(folder, f)
            z.write(path, os.path.relpath(path, root))
PY
python3 -m zipfile -l "build/$name.zip"
echo "build/$name.zip"
