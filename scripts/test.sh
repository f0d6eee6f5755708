#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite
# headless through CTest. With "asan" as argument, builds and runs it under
# AddressSanitizer and UndefinedBehaviorSanitizer instead.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vorlo_install_missing "${VORLO_BUILD_PACKAGES[@]}" "${VORLO_RUN_PACKAGES[@]}" \
    "${VORLO_TEST_PACKAGES[@]}"

preset="${1:-dev}"
export QT_QPA_PLATFORM=offscreen
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset"
