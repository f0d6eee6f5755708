# Debian packages Vorlo needs, installed only when missing. Sourced by the run
# and test commands.

VORLO_BUILD_PACKAGES=(build-essential cmake ninja-build ccache qt6-base-dev libyaml-cpp-dev)
# A CJK font: the window's captions are Japanese.
VORLO_RUN_PACKAGES=(fonts-ipafont-gothic)
# "locales" brings the locale sources the locale-independence test compiles.
# "clang" and "libclang-rt-dev" (its libFuzzer and sanitizer runtimes) build
# the fuzz targets that CI runs for a short while.
VORLO_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev clang-format locales clang
    libclang-rt-dev)

vorlo_install_missing() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$pkg")
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "Installing missing Debian packages: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}
