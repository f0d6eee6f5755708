#!/usr/bin/env bash
# Installs what is missing, builds Vorlo for /usr and makes its Debian package
# vorlo_<version>_amd64.deb in the repository's top folder. Install it with
#     apt install ./vorlo_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vorlo_install_missing "${VORLO_BUILD_PACKAGES[@]}" "${VORLO_PACKAGE_PACKAGES[@]}"

cmake --preset package >/dev/null
cmake --build --preset package
rm -f build/package/vorlo_*.deb
(cd build/package && cpack -G DEB)
deb=$(ls build/package/vorlo_*.deb)
rm -f vorlo_*.deb
cp "$deb" .
echo "package: $(pwd)/$(basename "$deb")"
