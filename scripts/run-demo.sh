#!/bin/sh
# Installs what is missing, builds, stages a demo installation as a practice
# receives it (program, inst.ini, gpg folder with gpg, the demo office key and
# the help text) in demo/ and starts the toolbox. Arguments go to the program.
set -eu
SIGILLA_ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$SIGILLA_ROOT/scripts/deps.sh"

sigilla_install_deps
sigilla_build "$SIGILLA_ROOT/build" Sigilla sigilla-exec sigilla-print

demo="$SIGILLA_ROOT/demo"
mkdir -p "$demo/gpg"
cp "$SIGILLA_ROOT/build/bin/Sigilla" "$SIGILLA_ROOT/build/bin/sigilla-exec" \
    "$SIGILLA_ROOT/build/bin/sigilla-print.so" "$demo/"
ln -sf "$(command -v gpg1)" "$demo/gpg/gpg"
cp "$SIGILLA_ROOT/resources/demo/gpg/sign_key.asc" "$SIGILLA_ROOT/resources/demo/gpg/passwort.rtf" "$demo/gpg/"
# sed with | as delimiter; a | in the checkout path is escaped first.
progdir=$(printf '%s' "$demo/gpg" | sed 's/[|&\\]/\\&/g')
sed "s|@PROGDIR@|$progdir|" "$SIGILLA_ROOT/resources/demo/inst.ini" >"$demo/inst.ini"

# Opening an encrypted document from the file manager starts the toolbox.
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
icons="${XDG_DATA_HOME:-$HOME/.local/share}/icons/hicolor/scalable/apps"
mkdir -p "$apps" "$icons"
exec_path=$(printf '%s' "$demo/Sigilla" | sed 's/[|&\\]/\\&/g; s/ /\\\\s/g')
sed "s|^Exec=sigilla|Exec=$exec_path|" "$SIGILLA_ROOT/resources/desktop/sigilla.desktop" >"$apps/sigilla.desktop"
cp "$SIGILLA_ROOT/resources/desktop/sigilla.svg" "$icons/sigilla.svg"
xdg-mime default sigilla.desktop application/pgp-encrypted 2>/dev/null || true

if locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    export LANG=de_DE.UTF-8 LANGUAGE=de
fi
exec "$demo/Sigilla" "$@"
