#!/usr/bin/env bash
# Everything this machine can prove about the Windows builds: both builds and
# their static checks (scripts/build-windows.sh), the 32-bit zip
# (scripts/package-windows.sh), and the 64-bit vorlo-host.exe under wine64
# serving the real Linux Vorlo window (tests/windows/wine_host_test.py).
# Installs what is missing first (never wine32).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vorlo_install_missing "${VORLO_BUILD_PACKAGES[@]}" "${VORLO_RUN_PACKAGES[@]}" \
    "${VORLO_WINDOWS_PACKAGES[@]}" "${VORLO_WINE_PACKAGES[@]}"

scripts/build-windows.sh
scripts/package-windows.sh

# The Linux program and simulated board that the window test clicks.
cmake --preset dev >/dev/null
cmake --build --preset dev --target Vorlo qoGPIBlink

status=0
python3 tests/windows/wine_host_test.py build/dev/bin/Vorlo \
    build/windows-x64/bin/vorlo-host.exe build/windows-x64/bin/qoGPIBlink.dll || status=$?
if [ "$status" -eq 77 ]; then
    # Its tools were installed above: a skip here means the proof did not run.
    echo "test-windows.sh: the wine64 host test was skipped, which must not pass" >&2
    exit 1
fi
exit "$status"
