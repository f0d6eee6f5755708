#!/usr/bin/env bash
# Cross-compiles the board host (vorlo-host.exe) and the simulated board
# (qoGPIBlink.dll) for Windows with mingw-w64, 32-bit (build/windows-x86/bin)
# and 64-bit (build/windows-x64/bin), and runs their static checks: imports,
# exports and, for 32-bit, the stack bytes of every driver call.
#
# Usage: scripts/build-windows.sh [windows-x86|windows-x64]...   (default: both)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vorlo_install_missing "${VORLO_WINDOWS_PACKAGES[@]}"

presets=("$@")
if [ ${#presets[@]} -eq 0 ]; then
    presets=(windows-x86 windows-x64)
fi
for preset in "${presets[@]}"; do
    echo "== $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
    ctest --preset "$preset"
done
