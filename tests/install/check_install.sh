#!/usr/bin/env bash
# Checks Vorlo as a user gets it: a DESTDIR install from the package build
# folder and the Debian package, each validated and started for real on a
# virtual display.
#   tests/install/check_install.sh BUILD_DIR DEB
# BUILD_DIR is configured for the prefix /usr (scripts/package.sh makes both).
set -euo pipefail
build=$(realpath "$1")
deb=$(realpath "$2")
source_dir=$(realpath "$(dirname "$0")/../..")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
pass() { echo "ok: $1"; passed=$((passed + 1)); }
fail() { echo "FAILED: $1"; failed=$((failed + 1)); }
check() { # check NAME COMMAND...: passes when the command succeeds
    local name=$1
    shift
    if "$@" >"$work/out" 2>&1; then pass "$name"; else fail "$name"; sed 's/^/    /' "$work/out"; fi
}

version=$(sed -n 's/^project(Vorlo VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
sim_rel=usr/lib/$multiarch/vorlo/libqoGPIBlink.so
expected_files=(
    usr/bin/vorlo
    usr/bin/vorlo-host
    "$sim_rel"
    usr/share/applications/org.vorlo.Vorlo.desktop
    usr/share/metainfo/org.vorlo.Vorlo.metainfo.xml
    usr/share/icons/hicolor/scalable/apps/org.vorlo.Vorlo.svg
    usr/share/man/man1/vorlo.1.gz
    usr/share/man/man1/vorlo-host.1.gz
)
for size in 16 22 24 32 48 64 128 256; do
    expected_files+=("usr/share/icons/hicolor/${size}x${size}/apps/org.vorlo.Vorlo.png")
done

# Starts ROOT/usr/bin/vorlo (through PATH, as the menu entry's command does)
# on a virtual display with a fresh state folder, waits until it handles
# SIGTERM (its window is up), closes it with SIGTERM as a desktop session
# does, and expects exit status 0 and a stderr line naming DRIVER as bound.
#   starts ROOT DRIVER [LD_LIBRARY_PATH]
starts() {
    local root=$1 driver=$2 libpath=${3:-}
    local command
    command=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/org.vorlo.Vorlo.desktop")
    mkdir -p "$work/state" "$work/runtime"
    chmod 700 "$work/runtime"
    PATH="$root/usr/bin:$PATH" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime" \
        LD_LIBRARY_PATH="$libpath" VORLO_BOARD="${VORLO_BOARD:-}" \
        VORLO_SIM_BENCH='' QT_QPA_PLATFORM='' \
        xvfb-run -a bash "$source_dir/tests/install/start_and_close.sh" "$command" "$work/err"
    local status=$?
    cat "$work/err"
    [ "$status" -eq 0 ] && grep -qxF "Vorlo: board driver $driver" "$work/err"
}

validates() { # validates ROOT: the desktop entry, the metainfo, the man page
    local root=$1
    desktop-file-validate "$root/usr/share/applications/org.vorlo.Vorlo.desktop" &&
        appstreamcli validate --no-net "$root/usr/share/metainfo/org.vorlo.Vorlo.metainfo.xml" &&
        # man warns on stderr about anything it cannot lay out
        ! LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/vorlo.1.gz" 2>&1 \
            >/dev/null | grep . &&
        ! LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l \
            "$root/usr/share/man/man1/vorlo-host.1.gz" 2>&1 >/dev/null | grep .
}

# Starts ROOT/usr/bin/vorlo-host on a free loopback port, then the installed
# program with VORLO_BOARD pointing at it: both bind the simulated board
# installed with them, and the program names the host's driver and the host.
#   host_serves ROOT
host_serves() {
    local root=$1 port status=0 i
    XDG_STATE_HOME="$work/state" "$root/usr/bin/vorlo-host" --listen 127.0.0.1:0 \
        2>"$work/host-err" &
    local host=$!
    for i in $(seq 50); do
        port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/host-err")
        [ -n "$port" ] && break
        sleep 0.1
    done
    cat "$work/host-err"
    if [ -z "$port" ] || ! grep -qF "board driver $root/$sim_rel," "$work/host-err"; then
        status=1
    else
        VORLO_BOARD=127.0.0.1:$port starts "$root" "$root/$sim_rel on board host 127.0.0.1:$port" ||
            status=1
    fi
    kill -TERM "$host" 2>/dev/null
    wait "$host" || status=1
    return "$status"
}

has_files() { # has_files ROOT
    local f missing=0
    for f in "${expected_files[@]}"; do
        [ -f "$1/$f" ] || { echo "missing: $f"; missing=1; }
    done
    [ "$missing" -eq 0 ]
}

echo "== DESTDIR install"
dest=$work/destdir
check "cmake --install with DESTDIR" env DESTDIR="$dest" cmake --install "$build"
check "installs every file" has_files "$dest"
check "nothing installed outside the prefix" bash -c "[ \"\$(ls '$dest')\" = usr ]"
check "desktop entry, metainfo and man page validate" validates "$dest"
check "vorlo --version shows the project version" \
    bash -c "[ \"\$('$dest/usr/bin/vorlo' --version)\" = 'vorlo $version' ]"
check "installed program starts on its simulated board and closes with 0" \
    starts "$dest" "$dest/$sim_rel"
mkdir -p "$work/standin"
cp "$dest/$sim_rel" "$work/standin/libqoGPIBlink.so"
check "a driver on the system library path is bound before the simulated board" \
    starts "$dest" "$work/standin/libqoGPIBlink.so" "$work/standin"
check "installed vorlo-host serves its simulated board to the installed program" \
    host_serves "$dest"

echo "== Debian package $(basename "$deb")"
check "named vorlo_<version>_amd64.deb" [ "$(basename "$deb")" = "vorlo_${version}_amd64.deb" ]
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's#^\./##' >"$work/contents"
deb_has_files() {
    local f missing=0
    for f in "${expected_files[@]}"; do
        grep -qxF "$f" "$work/contents" || { echo "missing: $f"; missing=1; }
    done
    [ "$missing" -eq 0 ]
}
check "holds every file (dpkg-deb -c)" deb_has_files
check "holds nothing outside /usr" bash -c "! grep -v '^usr/' '$work/contents' | grep -v '^\$'"
depends=$(dpkg-deb -f "$deb" Depends)
echo "    Depends: $depends"
check "depends on the CJK font and on computed library packages" \
    bash -c "grep -q 'fonts-ipafont-gothic' <<<'$depends' && grep -q 'libqt6widgets6 (>=' <<<'$depends' && grep -q 'libyaml-cpp' <<<'$depends'"
check "apt resolves its dependencies (simulated install)" apt-get install -s "$deb"

root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# The throw-away root holds no other package: its dependencies are this
# machine's, which the simulated install above resolved.
check "installs into a throw-away root (dpkg --root)" \
    dpkg --root="$root" --force-depends --force-not-root --log=/dev/null -i "$deb"
check "dpkg lists every file as installed" bash -c "[ \"\$(dpkg --root='$root' -s vorlo | sed -n 's/^Status: //p')\" = 'install ok installed' ]"
check "installed files validate" validates "$root"
check "menu entry's command starts the installed program on the simulated board, closes with 0" \
    starts "$root" "$root/$sim_rel"
check "vorlo-host from the package serves the packaged program" host_serves "$root"

echo "install checks: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
