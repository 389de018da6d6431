#!/bin/sh
# The program on a virtual X server as a user meets it, against anchors in
# the same rounds (order drawn per round):
#   - toolbox start to its map and first drawing, and its memory 3 s after
#     the map, against a bare Qt window (bench_bare_window);
#   - key window opened by a click on the toolbox, first and warm, on the
#     big keyring and on a small one, and by Ctrl+V with the pointer away
#     from the toolbox on the small one, against gpg1 --list-keys;
#   - the floor under those: the same click opening a bare modal Qt dialog
#     with a table of the small keyring's lines, against gpg1 --list-keys,
#     and the program's key window against it;
#   - the first upload, a click on "Online versenden" until the answer box
#     is drawn, against curl -F posting the same form to the same local
#     server;
#   - pointer onto a key row until the memo shows the fingerprint, against
#     gpg1 --fingerprint.
# Prints medians with min-max and the median of the per-round ratios.
#
#   bench/run_screen.sh [build-dir] [rounds]      defaults: ./build, 30
#
# SIGILLA_SCREEN_JOBS picks some of the jobs (start-program start-bare
# open-big open-small open-small-key open-bare upload hover), for a quick look.
#
# Needs the targets Sigilla sigilla-exec sigilla-print bench_bare_window xpaint
# bench_keywindow, and the keyring home bench/run_keylist.sh --prepare builds
# (installs debian-keyring). Packages: xvfb libxdamage-dev libxtst-dev.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-30}

if [ -z "${SIGILLA_SCREEN_INNER:-}" ]; then
    "$root/bench/run_keylist.sh" --prepare
    SIGILLA_SCREEN_INNER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$rounds"
fi

cache=${XDG_CACHE_HOME:-$HOME/.cache}/sigilla-bench
big=${SIGILLA_BENCH_HOME:-$cache/debian-keyring-home}
bin="$build/bin"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A few keys of the big keyring make the small home.
small="$scratch/small-home"
mkdir -p "$small" && chmod 700 "$small"
ids=$(gpg1 --homedir "$big" --with-colons --list-keys 2>/dev/null | awk -F: '/^pub/ {print $5}' | head -3)
# shellcheck disable=SC2086
gpg1 --homedir "$big" --export $ids 2>/dev/null | gpg1 --homedir "$small" --batch --quiet --import 2>/dev/null || true
: >"$small/secring.gpg"
gpg1 --homedir "$small" --batch --check-trustdb >/dev/null 2>&1 || true

# The program staged as installed, under a home of its own.
prog="$scratch/prog"
mkdir -p "$prog/gpg" "$scratch/home" "$scratch/run"
chmod 700 "$scratch/run"
cp "$bin/Sigilla" "$bin/sigilla-exec" "$bin/sigilla-print.so" "$prog/"
ln -s "$(command -v gpg1)" "$prog/gpg/gpg"
sed "s|@PROGDIR@|$prog/gpg|" "$root/resources/demo/inst.ini" >"$prog/inst.ini"
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" \
    XDG_DATA_HOME="$scratch/home/.local/share" XDG_CACHE_HOME="$scratch/home/.cache" \
    XDG_RUNTIME_DIR="$scratch/run"

# The environment's proxy must not get between curl and the local server.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy

out="$scratch/results"
: >"$out"
# One start each beforehand: the first start writes the user's settings.
"$bin/xpaint" start "$prog/Sigilla" >/dev/null || true
"$bin/xpaint" start "$bin/bench_bare_window" >/dev/null || true

jobs=${SIGILLA_SCREEN_JOBS:-start-program start-bare open-big open-small open-small-key open-bare upload hover}
round=1
while [ "$round" -le "$rounds" ]; do
    for job in $(printf '%s\n' $jobs | grep -vx hover | shuf); do
        case $job in
        start-program) line=$("$bin/xpaint" start "$prog/Sigilla" || true) ;;
        start-bare) line=$("$bin/xpaint" start "$bin/bench_bare_window" || true) ;;
        open-big) line=$("$bin/bench_keywindow" open "$big" || true) ;;
        open-small) line=$("$bin/bench_keywindow" open "$small" || true) ;;
        open-small-key) line=$("$bin/bench_keywindow" openkey "$small" || true) ;;
        open-bare) line=$("$bin/bench_keywindow" bare "$small" || true) ;;
        upload) line=$("$bin/bench_keywindow" upload "$small" || true) ;;
        esac
        echo "$round $job ${line:-failed}" >>"$out"
    done
    round=$((round + 1))
done
case " $jobs " in *" hover "*)
    "$bin/bench_keywindow" hover "$big" "$rounds" | awk '{print NR, "hover", $0}' >>"$out" ;;
esac

python3 - "$out" <<'PY'
import re, statistics, sys
rows = {}
for line in open(sys.argv[1]):
    r, job, *fields = line.split()
    fields = [f for f in fields if "=" in f]
    if not fields:
        continue
    rows.setdefault(job, {})[int(r)] = {k: float(v) for k, v in (f.split("=") for f in fields)}

def figure(job, key):
    return rows.get(job, {}), key

def show(name, num, den, unit="ms"):
    (nj, nk), (dj, dk) = num, den
    common = sorted(set(nj) & set(dj))
    a = [nj[r][nk] for r in common]
    b = [dj[r][dk] for r in common]
    if not common:
        print(f"{name:44s} no rounds")
        return
    ratios = [x / y for x, y in zip(a, b) if y > 0]
    fmt = lambda v: f"{statistics.median(v):9.1f} ({min(v):.1f}-{max(v):.1f})"
    print(f"{name:44s} {fmt(a)} {unit} vs {fmt(b)} {unit}  ratio {statistics.median(ratios):.3f}")

n = len(rows.get("start-program", {}))
print(f"{n} rounds; program vs anchor: median (min-max), median of per-round ratios")
show("toolbox start -> map / bare window", figure("start-program", "map"), figure("start-bare", "map"))
show("toolbox start -> first paint / bare window", figure("start-program", "paint"), figure("start-bare", "paint"))
show("RSS 3 s after map / bare window", figure("start-program", "rss"), figure("start-bare", "rss"), "kB")
show("PSS 3 s after map / bare window", figure("start-program", "pss"), figure("start-bare", "pss"), "kB")
show("key list, big, first opening / gpg1", figure("open-big", "first"), figure("open-big", "raw"))
show("key list, big, warm opening / gpg1", figure("open-big", "warm"), figure("open-big", "raw"))
show("key list, small, first opening / gpg1", figure("open-small", "first"), figure("open-small", "raw"))
show("key list, small, warm opening / gpg1", figure("open-small", "warm"), figure("open-small", "raw"))
show("key list, small, first by Ctrl+V / gpg1", figure("open-small-key", "first"), figure("open-small-key", "raw"))
show("key list, small, warm by Ctrl+V / gpg1", figure("open-small-key", "warm"), figure("open-small-key", "raw"))
show("bare Qt dialog, first opening / gpg1", figure("open-bare", "first"), figure("open-bare", "raw"))
show("bare Qt dialog, warm opening / gpg1", figure("open-bare", "warm"), figure("open-bare", "raw"))
show("key list, small, first / bare Qt dialog", figure("open-small", "first"), figure("open-bare", "first"))
show("key list, small, warm / bare Qt dialog", figure("open-small", "warm"), figure("open-bare", "warm"))
show("hover -> memo painted / gpg1 --fingerprint", figure("hover", "hover"), figure("hover", "raw"))
show("first upload -> answer box / curl -F", figure("upload", "first"), figure("upload", "raw"))
for job, key in (("open-small", "first"), ("open-small", "warm"), ("open-small-key", "first")):
    d = rows.get(job, {})
    if d:
        diff = [d[r][key] - d[r]["raw"] for r in d]
        how = " by Ctrl+V" if job.endswith("-key") else ""
        print(f"{'key list, small, ' + key + how + ' minus gpg1':44s} {statistics.median(diff):9.1f} ms")
PY
