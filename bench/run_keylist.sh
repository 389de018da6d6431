#!/bin/sh
# Key list benchmark on a real keyring of about 900 keys (Debian's developer
# keyring). The GnuPG home is built once (gpg1 needs several minutes for the
# import) and kept outside the repository for the next run.
#
#   bench/run_keylist.sh [build-dir]     build dir defaults to ./build
#   bench/run_keylist.sh --prepare        only build the keyring home
#
# Environment: SIGILLA_BENCH_HOME overrides where the home is kept.
set -eu

cache=${XDG_CACHE_HOME:-$HOME/.cache}/sigilla-bench
bench_home=${SIGILLA_BENCH_HOME:-$cache/debian-keyring-home}
keyring=/usr/share/keyrings/debian-keyring.gpg

if [ ! -f "$keyring" ]; then
    if [ "$(id -u)" -eq 0 ]; then
        apt-get install -y debian-keyring
    else
        sudo apt-get install -y debian-keyring
    fi
fi

if [ ! -f "$bench_home/.complete" ]; then
    echo "Building $bench_home from $keyring (takes several minutes) ..."
    rm -rf "$bench_home"
    mkdir -p "$bench_home"
    chmod 700 "$bench_home"
    # gpg1 rejects the ECC keys and then ends with status 2, while the other
    # keys arrive; only a keyring with keys counts as done.
    status=0
    gpg1 --homedir "$bench_home" --batch --quiet --no-auto-check-trustdb \
        --import "$keyring" >"$bench_home/import.log" 2>&1 || status=$?
    echo "gpg1 --import ended with status $status"
    [ -f "$bench_home/secring.gpg" ] || : >"$bench_home/secring.gpg"
    gpg1 --homedir "$bench_home" --batch --check-trustdb >/dev/null 2>&1 || true
    [ -f "$bench_home/trustdb.gpg" ] || { echo "no trustdb.gpg in $bench_home" >&2; exit 1; }
    keys=$(gpg1 --homedir "$bench_home" --list-keys 2>/dev/null | grep -c '^pub' || true)
    [ "$keys" -gt 0 ] || { echo "no keys arrived in $bench_home" >&2; exit 1; }
    echo "$keys keys in $bench_home"
    touch "$bench_home/.complete"
fi

[ "${1:-}" = "--prepare" ] && exit 0

build=${1:-build}
bin="$build/bin/bench_keylist"
if [ ! -x "$bin" ]; then
    echo "$bin not found: build the target bench_keylist first" >&2
    exit 1
fi
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} exec "$bin" "$bench_home"
