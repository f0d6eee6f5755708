#!/usr/bin/env bash
# Renders the program icon's PNG sizes for the hicolor theme from its SVG.
# Run it after changing packaging/icons/org.vorlo.Vorlo.svg and commit the
# PNGs with it: the build then needs no SVG renderer.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vorlo_install_missing "${VORLO_ICON_PACKAGES[@]}"

svg=packaging/icons/org.vorlo.Vorlo.svg
for size in 16 22 24 32 48 64 128 256; do
    dir=packaging/icons/hicolor/${size}x${size}/apps
    mkdir -p "$dir"
    rsvg-convert --width "$size" --height "$size" "$svg" --output "$dir/org.vorlo.Vorlo.png"
done
echo "icons: rendered from $svg"
