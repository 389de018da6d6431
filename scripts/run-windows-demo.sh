#!/bin/sh
# The Windows program under Wine, staged as a practice receives it: builds
# the tool chain (once) and Sigilla.exe, puts the demo office's inst.ini,
# key and help text beside it in build-windows/bin and starts it in the Wine
# installation demo/wine. Arguments go to the program (a document to
# decrypt, say). Needs an X display: `xvfb-run -a scripts/run-windows-demo.sh`
# without one.
set -eu
SIGILLA_ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$SIGILLA_ROOT/scripts/deps.sh"

sigilla_install_deps
build="$SIGILLA_ROOT/build-windows"
"$SIGILLA_ROOT/scripts/windows-build.sh" "$build" -- --target Sigilla sigilla-print sigilla-windows-runtime
program="$build/bin"
cp "$SIGILLA_ROOT/resources/demo/gpg/sign_key.asc" "$SIGILLA_ROOT/resources/demo/gpg/passwort.rtf" \
    "$program/gpg/"

export WINEPREFIX="${WINEPREFIX:-$SIGILLA_ROOT/demo/wine}" WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wineboot --init >/dev/null 2>&1
# Frames drawn by Wine as Windows draws them, not by the X window manager:
# the toolbox then knows its frame and sits in the corner as on Windows.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null
# inst.ini names the gpg folder as Windows sees it.
progdir=$(winepath -w "$program/gpg" | sed 's/[|&\\]/\\&/g')
sed "s|@PROGDIR@|$progdir|" "$SIGILLA_ROOT/resources/demo/inst.ini" | sed 's/$/\r/' >"$program/inst.ini"
exec wine "$program/Sigilla.exe" "$@"
