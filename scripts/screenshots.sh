#!/usr/bin/env bash
# Writes one screenshot per page of the window to docs/screenshots/, on the
# simulated board's default bench with factory settings, on a virtual display.
# Run it again whenever a page's look changes, and commit the pictures.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vorlo_install_missing "${VORLO_BUILD_PACKAGES[@]}" "${VORLO_RUN_PACKAGES[@]}" \
    "${VORLO_SCREENSHOT_PACKAGES[@]}"

cmake --preset release >/dev/null
cmake --build --preset release --target vorlo_screenshots

state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
mkdir -p "$state/runtime" docs/screenshots
chmod 700 "$state/runtime"
# The same picture on every machine: factory settings, the built-in bench, one
# locale, a fixed screen, the platform's default style.
env -u VORLO_SIM_BENCH -u QT_QPA_PLATFORM -u QT_STYLE_OVERRIDE -u QT_SCALE_FACTOR \
    XDG_STATE_HOME="$state" XDG_RUNTIME_DIR="$state/runtime" LC_ALL=C.UTF-8 \
    xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
    build/release/bin/vorlo_screenshots docs/screenshots
