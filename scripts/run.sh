#!/usr/bin/env bash
# Installs what is missing, builds Vorlo and starts it on the simulated board.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vorlo_install_missing "${VORLO_BUILD_PACKAGES[@]}" "${VORLO_RUN_PACKAGES[@]}"

cmake --preset release >/dev/null
cmake --build --preset release --target Vorlo

# Vorlo itself says in one line when there is no display, and exits non-zero.
exec build/release/bin/Vorlo
