#!/bin/sh
# Runs the Windows build's tests under Wine on an X server of their own:
# consoles and windows need one. WINEPREFIX names a fresh Wine installation,
# made here; nothing of an earlier run's registry or files is seen.
#
#   tests/windows/run-under-wine.sh WINDOWS_BUILD_DIR [CTEST ARGUMENTS...]
set -eu
build=$1
shift
: "${WINEPREFIX:?WINEPREFIX names the Wine installation for the tests}"
export WINEPREFIX WINEDEBUG="${WINEDEBUG:--all}"
# Wine asks for Mono and Gecko at its first start; the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
cd "$build"
exec xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
    wineboot --init >/dev/null 2>&1 || { echo "wineboot failed" >&2; exit 1; }
    status=0
    ctest --output-on-failure -j 2 --timeout 600 "$@" || status=$?
    wineserver -k 2>/dev/null || true
    exit $status' run-under-wine "$@"
