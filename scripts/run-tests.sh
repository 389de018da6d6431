#!/bin/sh
# Installs what is missing, builds with warnings as errors and runs every
# test under a virtual X server (as an unprivileged user, so that file modes
# count), installs and purges the Debian package (as root), then fuzzes the
# RTF reader briefly.
set -eu
SIGILLA_ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$SIGILLA_ROOT/scripts/deps.sh"

sigilla_install_deps
"$SIGILLA_ROOT/scripts/check-format.sh"
# Tests must never see the user's own folders or desktop settings.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/run"
chmod 700 "$scratch/run"

# Root reads and writes whatever the modes say, so the permission cases
# would prove nothing: as root, the tests run as a user of their own.
as_tester=""
source_tree="$SIGILLA_ROOT"
if [ "$(id -u)" -eq 0 ]; then
    tester=sigilla-test
    if ! id "$tester" >/dev/null 2>&1; then
        useradd --system --user-group --no-create-home --home-dir /nonexistent \
            --shell /usr/sbin/nologin "$tester"
    fi
    as_tester="setpriv --reuid=$tester --regid=$tester --init-groups --"
    # A checkout under a private folder (root's home) is out of the
    # tester's reach: the tests then build from a copy it can read.
    if ! $as_tester test -r "$SIGILLA_ROOT/CMakeLists.txt"; then
        source_tree="$scratch/source"
        mkdir "$source_tree"
        tar -C "$SIGILLA_ROOT" --exclude='./build*' --exclude=./.git --exclude=./demo -cf - . |
            tar -C "$source_tree" -xf -
        chmod 755 "$scratch"
    fi
fi
build="$source_tree/build-test"
windows_build="$source_tree/build-windows-test"
checkout="$SIGILLA_ROOT"
SIGILLA_ROOT="$source_tree"
sigilla_build "$build" -- -DSIGILLA_WERROR=ON -DBUILD_TESTING=ON
# The Windows program from the same sources; its tool chain is built once
# and then taken from its cache.
"$source_tree/scripts/windows-build.sh" "$windows_build" -DSIGILLA_WERROR=ON -DBUILD_TESTING=ON
SIGILLA_ROOT="$checkout"
if [ -n "$as_tester" ]; then
    chown -R "$tester:$tester" "$scratch" "$build" "$windows_build"
    chmod 700 "$scratch/run"
fi

cd "$build"
HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share" \
XDG_CACHE_HOME="$scratch/home/.cache" XDG_RUNTIME_DIR="$scratch/run" \
    $as_tester xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j 2 --timeout 600

# The Windows tests under Wine, in a Wine installation of their own.
HOME="$scratch/home" WINEPREFIX="$scratch/wine" WINEDEBUG=-all \
    $as_tester "$SIGILLA_ROOT/tests/windows/run-under-wine.sh" "$windows_build"

# The Debian package, installed and purged for real (as root only).
"$SIGILLA_ROOT/tests/package/test-installed.sh" "$build"

"$SIGILLA_ROOT/scripts/fuzz.sh" "${SIGILLA_FUZZ_SECONDS:-30}" "$SIGILLA_ROOT/build-fuzz"
