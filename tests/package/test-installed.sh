#!/bin/sh
# Builds the Debian package in BUILD_DIR, installs it as a practice would,
# runs the installed toolbox under a virtual X server with a fresh home
# (caption from the installed inst.ini, key window, an encrypted document
# opened the way the desktop entry opens it) and purges it again, checking
# that nothing of it is left. Changes the machine's packages: root only.
#
#   tests/package/test-installed.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)

if [ "$(id -u)" -ne 0 ]; then
    echo "test-installed: skipped (installs a package; needs root)"
    exit 0
fi

fail() {
    echo "test-installed: FAIL: $*" >&2
    [ -s "$work/program.log" ] && sed 's/^/  program: /' "$work/program.log" >&2
    exit 1
}

work=$(mktemp -d)
xvfb_pid=""
program_pid=""
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# --- build and install -------------------------------------------------------
(cd "$build" && rm -f sigilla_*.deb && cpack -G DEB >"$work/cpack.log") ||
    { cat "$work/cpack.log" >&2; fail "cpack"; }
set -- "$build"/sigilla_*.deb
[ -f "$1" ] || fail "no package built"
deb=$1
if dpkg-query -W -f='${Status}' sigilla 2>/dev/null | grep -q installed; then
    dpkg --purge sigilla >/dev/null
fi
# Folders such as /opt may be there already and stay.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | while IFS= read -r path; do
    if [ -d "$path" ] && [ ! -L "$path" ]; then echo "$path"; fi
done >"$work/there-before"
# Recommends (cups) stay out: tests never touch the machine's print service.
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get install"; }
dpkg-query -W -f='${Conffiles}\n' sigilla | grep -q '^ /opt/sigilla/inst.ini ' ||
    fail "inst.ini is no conffile"
[ "$(readlink /opt/sigilla/gpg/gpg)" = /usr/bin/gpg1 ] || fail "gpg link"
dpkg -L sigilla >"$work/files"
grep -qx /opt/sigilla/sigilla-print.so "$work/files" || fail "print module not installed"

# --- a fresh practice user on a virtual screen -------------------------------
home="$work/home"
mkdir -p "$home" "$work/run"
chmod 700 "$work/run"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
deadline=$(($(date +%s) + 30))
until [ -s "$work/display" ]; do
    [ "$(date +%s)" -lt "$deadline" ] || fail "Xvfb did not start"
    sleep 0.1
done
# Becomes the program: started in the background, $! is the program itself,
# so a signal sent there reaches it and not a shell around it.
exec_as_user() {
    exec env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$work/run" \
        DISPLAY=":$(cat "$work/display")" LANG=C.UTF-8 "$@"
}
as_user() { (exec_as_user "$@"); }

# Prints the id of the visible window titled exactly $1 once it is there.
wait_window() {
    deadline=$(($(date +%s) + 60))
    while :; do
        id=$(as_user xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || true
        [ -n "$id" ] && { echo "$id"; return 0; }
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        kill -0 "$program_pid" 2>/dev/null || return 1
        sleep 0.2
    done
}
press() { # window, key
    as_user timeout 20 xdotool windowfocus --sync "$1" key --clearmodifiers "$2" ||
        fail "could not press $2"
}
wait_exit() {
    deadline=$(($(date +%s) + 30))
    while kill -0 "$program_pid" 2>/dev/null; do
        [ "$(date +%s)" -lt "$deadline" ] || fail "the toolbox did not end"
        sleep 0.1
    done
    wait "$program_pid" || true
    program_pid=""
}

ini_value() { sed -n "s/^$1=//p" /opt/sigilla/inst.ini | tr -d '\r'; }
caption="Sigilla Toolbox $(ini_value arz | tr '[:lower:]' '[:upper:]') $(ini_value version)"

exec_as_user /usr/bin/sigilla >"$work/program.log" 2>&1 &
program_pid=$!
toolbox=$(wait_window "$caption") || fail "no toolbox window \"$caption\""
press "$toolbox" ctrl+v
box=$(wait_window "Sigilla") || fail "no message box asking for a key"
press "$box" Return
new_key=$(wait_window "Neuen Schlüssel erstellen") || fail "no new-key window"
press "$new_key" Escape
wait_window "Schlüsselverwaltung" >/dev/null || fail "no key window"
# The key window closes only through its own command; a session that ends
# sends SIGTERM, which the program answers by quitting cleanly.
kill -TERM "$program_pid"
wait_exit

# --- an encrypted document, opened as the desktop entry opens it ------------
gnupg="$home/.config/gnupg"
[ -d "$gnupg" ] || fail "the first start made no key folder $gnupg"
cat >"$work/key.params" <<PARAMS
Key-Type: RSA
Key-Length: 1024
Subkey-Type: RSA
Subkey-Length: 1024
Name-Real: Praxis Test
Name-Email: praxis@example.org
Passphrase: geheim
%commit
PARAMS
as_user gpg1 --homedir "$gnupg" --batch --quiet --gen-key "$work/key.params" 2>"$work/gpg.log" ||
    { cat "$work/gpg.log" >&2; fail "gpg1 --gen-key"; }
echo "Befund" >"$work/befund.txt"
as_user gpg1 --homedir "$gnupg" --batch --quiet --trust-model always \
    -r praxis@example.org -o "$work/befund.txt.gpg" -e "$work/befund.txt" 2>>"$work/gpg.log" ||
    { cat "$work/gpg.log" >&2; fail "gpg1 --encrypt"; }
[ -s "$work/befund.txt.gpg" ] || fail "no encrypted document"

exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/sigilla.desktop)
set --
for word in $exec_line; do
    [ "$word" = "%f" ] && word="$work/befund.txt.gpg"
    set -- "$@" "$word"
done
exec_as_user "$@" >"$work/program.log" 2>&1 &
program_pid=$!
decrypt=$(wait_window "Datei entschlüsseln") || fail "no decrypt window for $exec_line"
press "$decrypt" Escape
toolbox=$(wait_window "$caption") || fail "the toolbox went away"

# --- another user starts the toolbox while this one runs -----------------------
# One toolbox per computer: the start ends, and says whose toolbox runs.
other=$(mktemp -d)
chmod 755 "$other"
mkdir -m 700 "$other/run"
chown -R nobody "$other"
setpriv --reuid=nobody --regid=nogroup --clear-groups -- env -i PATH=/usr/bin:/bin \
    HOME="$other" XDG_RUNTIME_DIR="$other/run" DISPLAY=":$(cat "$work/display")" LANG=C.UTF-8 \
    /usr/bin/sigilla >"$work/other.log" 2>&1 &
other_pid=$!
box=$(wait_window "Sigilla") || fail "no message box for another user's start"
press "$box" Return
wait "$other_pid" || fail "another user's start did not end well"
grep -q "the toolbox of another user runs on this computer: root" \
    "$other/.local/state/sigilla/sigilla.log" || fail "no log line for another user's start"
rm -rf "$other"

press "$toolbox" ctrl+x
wait_exit

# --- purge --------------------------------------------------------------------
dpkg --purge sigilla >"$work/purge.log" 2>&1 || { cat "$work/purge.log" >&2; fail "dpkg --purge"; }
while IFS= read -r path; do
    [ -e "$path" ] || [ -L "$path" ] || continue
    # Only folders that were there before may stay.
    [ -d "$path" ] && [ ! -L "$path" ] && grep -qxF "$path" "$work/there-before" && continue
    fail "left after purge: $path"
done <"$work/files"
[ ! -e /opt/sigilla ] || fail "/opt/sigilla left after purge"
echo "test-installed: passed"
