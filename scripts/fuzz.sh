#!/bin/sh
# Fuzzes the RTF reader: configures a clang build with SIGILLA_FUZZ, builds
# fuzz_rtf and runs it on a scratch copy of the seed corpus, so that inputs
# the fuzzer finds never land in the repository.
#
#   scripts/fuzz.sh [SECONDS] [BUILD_DIR]     (default 60 s, build-fuzz beside the sources)
set -eu

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$root/build-fuzz}

if [ -z "${CXX:-}" ]; then
    if command -v clang++ >/dev/null 2>&1; then
        CC=clang CXX=clang++
    else
        CC=clang-14 CXX=clang++-14
    fi
fi
export CC CXX

cmake -S "$root" -B "$build" -DSIGILLA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzz_rtf -j "$(nproc)"

work=$(mktemp -d)
mkdir "$work/corpus" "$work/crashes"
cp "$root"/tests/gui/rtf_corpus/*.rtf "$work/corpus/"

# Fontconfig's caches live until exit; they are not the reader's leaks.
echo "leak:libfontconfig" >"$work/lsan.supp"
export LSAN_OPTIONS="suppressions=$work/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
if "$build/bin/fuzz_rtf" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
    -dict="$root/tests/gui/rtf.dict" -artifact_prefix="$work/crashes/" "$work/corpus"; then
    rm -rf "$work"
else
    echo "fuzz_rtf found a problem; inputs kept in $work/crashes" >&2
    exit 1
fi
