#!/bin/sh
# The Windows installer as an administrator uses it, in the Wine
# installation of the test run: a silent installation, the program started
# as a practice starts it, an installation over it that keeps the office's
# inst.ini, and a silent removal that keeps the user's keys and settings.
#
#   tests/windows/installer-test.sh WINDOWS_BUILD_DIR
set -eu
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/installer-test.XXXXXX")
program=""
cleanup() {
    [ -n "$program" ] && kill "$program" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# Up to 60 s for a condition that Wine reaches in its own time.
wait_for() {
    for _ in $(seq 600); do
        if eval "$1"; then return 0; fi
        sleep 0.1
    done
    return 1
}

cpack -G NSIS --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" ||
    { cat "$work/cpack.log"; fail "cpack made no installer"; }
installer=$(ls "$work"/package/Sigilla-*-win64.exe)

wine "$installer" /S
dir=$(winepath -u 'C:\Program Files\Sigilla' | sed 's:/$::')
appdata=$(winepath -u "$(wine cmd /c echo %APPDATA% | tr -d '\r')" | sed 's:/$::')

# What the folder holds, and nothing of the tests.
for file in Sigilla.exe sigilla-print.dll Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll \
    Qt6PrintSupport.dll libcurl.dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll \
    platforms/qwindows.dll styles/qwindowsvistastyle.dll translations/qtbase_de.qm \
    gpg/gpg.exe gpg/sign_key.asc gpg/passwort.rtf inst.ini Uninstall.exe; do
    [ -f "$dir/$file" ] || fail "$file was not installed"
done
[ ! -e "$dir/Qt6Test.dll" ] || fail "Qt's test library was installed"
menu=$(winepath -u 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Sigilla Toolbox')
[ -f "$menu/Sigilla Toolbox.lnk" ] || fail "no Start-menu entry"
grep -q '^progdir=C:\\Program Files\\Sigilla\\gpg' "$dir/inst.ini" ||
    fail "inst.ini does not name the installed gpg folder: $(cat "$dir/inst.ini")"
wine reg query 'HKCR\.gpg' | grep -q Sigilla.Dokument || fail ".gpg is not the toolbox's"
wine reg query 'HKCR\.pgp' | grep -q Sigilla.Dokument || fail ".pgp is not the toolbox's"
wine reg query 'HKCR\Sigilla.Dokument\shell\open\command' |
    grep -qF '"C:\Program Files\Sigilla\Sigilla.exe" "%1"' || fail "opening a document does not start the toolbox"

# Started from the installation, the toolbox makes the user's settings and
# shows itself with the office's caption.
wine "$dir/Sigilla.exe" &
program=$!
wait_for '[ -f "$appdata/gnupg/gnu.ini" ]' || fail "the first start made no gnu.ini"
wait_for 'xdotool search --name "^Sigilla Toolbox DMO 1.0.0$" >/dev/null' ||
    fail "the installed toolbox did not show"
kill "$program"
program=""
wineserver -w 2>/dev/null || true

# An installation over this one keeps the office's inst.ini.
sed -i 's/^arz=dmo/arz=abc/' "$dir/inst.ini"
wine "$installer" /S
grep -q '^arz=abc' "$dir/inst.ini" || fail "installing again replaced the office's inst.ini"

# The uninstaller runs from a copy of itself and returns at once.
wine "$dir/Uninstall.exe" /S
wait_for '[ ! -e "$dir/Sigilla.exe" ]' || fail "the uninstaller left the program"
wait_for '[ ! -e "$dir/inst.ini" ]' || fail "the uninstaller left inst.ini"
[ -f "$appdata/gnupg/gnu.ini" ] || fail "the uninstaller removed the user's settings"
! wine reg query 'HKCR\Sigilla.Dokument' >/dev/null 2>&1 || fail "the document type stayed"
echo "installer: installed, started, installed again and removed"
