# Debian packages Vorlo needs, installed only when missing. Sourced by the run
# and test commands.

VORLO_BUILD_PACKAGES=(build-essential cmake ninja-build ccache qt6-base-dev libyaml-cpp-dev)
# A CJK font: the window's captions are Japanese.
VORLO_RUN_PACKAGES=(fonts-ipafont-gothic)
# "locales" brings the locale sources the locale-independence test compiles;
# python3 runs the trace summary script in its test; the real window is
# driven on a virtual display (xvfb, xdotool) in one end-to-end test; "clang"
# and "libclang-rt-dev" (its libFuzzer and sanitizer runtimes) build the fuzz
# targets that CI runs for a short while; pyvisa with its pure-Python backend
# and lxi-tools are the VXI-11 clients the board host's gateway is tested with.
VORLO_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev clang-format locales python3 xvfb xauth xdotool
    clang libclang-rt-dev python3-pyvisa-py lxi-tools)
# Building the .deb (dpkg-shlibdeps computes its dependencies, "file" finds
# the programs and libraries for it) and checking what it installs: the
# desktop entry and metainfo validators, man to lay out the man page, and a
# virtual display to start the installed program on.
VORLO_PACKAGE_PACKAGES=(dpkg-dev file desktop-file-utils appstream man-db xvfb xauth)
# Screenshots of the window: a virtual display.
VORLO_SCREENSHOT_PACKAGES=(xvfb xauth)
# Rendering the icon's PNG sizes from its SVG (scripts/icons.sh only).
VORLO_ICON_PACKAGES=(librsvg2-bin)
# The Windows builds, cross-compiled with mingw-w64 (the -posix compilers: see
# cmake/toolchain-*.cmake), and their static checks (objdump, python3).
VORLO_WINDOWS_PACKAGES=(cmake ninja-build ccache python3 g++-mingw-w64-i686-posix
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-i686 binutils-mingw-w64-x86-64)
# Running the 64-bit Windows host against the real window: wine64 alone. Never
# wine32: this machine cannot run 32-bit code, and with it installed wine
# starts every program with the 32-bit loader.
VORLO_WINE_PACKAGES=(wine64 xvfb xauth xdotool)
# The benchmarks: start-up is timed on fresh virtual X displays; the VXI-11
# gateway is measured with lxi-tools and pyvisa.
VORLO_BENCH_PACKAGES=(libbenchmark-dev xvfb python3-pyvisa-py lxi-tools)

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
