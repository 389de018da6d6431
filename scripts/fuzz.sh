#!/bin/sh
# Fuzzes the readers of outside input (the RTF help text, profile files and
# gpg's key listing): configures a clang build with SIGILLA_FUZZ, builds the
# fuzz targets and runs each for its share of the time on a scratch copy of
# its seed corpus, so that inputs the fuzzer finds never land in the
# repository.
#
#   scripts/fuzz.sh [SECONDS] [BUILD_DIR]     (default 60 s in all, build-fuzz beside the sources)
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

cmake -S "$root" -B "$build" -DBUILD_TESTING=ON -DSIGILLA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# target, seed corpus, dictionary, longest input, libFuzzer's -len_control
# (0: inputs up to the longest at once instead of growing slowly from the
# seeds' size; settings files have values past 2047 characters, long lines
# and many keys, and each settings run writes the file, so 16 KiB keeps it
# quick enough)
targets="fuzz_rtf tests/gui/rtf_corpus tests/gui/rtf.dict 65536 100
fuzz_profilefile tests/core/profile_corpus tests/core/profile.dict 16384 0
fuzz_keylisting tests/core/keylisting_corpus tests/core/keylisting.dict 65536 100"
count=$(echo "$targets" | wc -l)
share=$((seconds / count))
[ "$share" -ge 1 ] || share=1

# shellcheck disable=SC2046
cmake --build "$build" -j "$(nproc)" $(echo "$targets" | awk '{ print "--target", $1 }')

work=$(mktemp -d)
# Fontconfig's caches live until exit; they are not the reader's leaks.
echo "leak:libfontconfig" >"$work/lsan.supp"
export LSAN_OPTIONS="suppressions=$work/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

failed=""
echo "$targets" | {
    while read -r target corpus dict maxlen lencontrol; do
        mkdir -p "$work/$target/corpus" "$work/$target/crashes"
        cp "$root/$corpus"/* "$work/$target/corpus/"
        if ! "$build/bin/$target" -max_total_time="$share" -max_len="$maxlen" -len_control="$lencontrol" -timeout=10 \
            -dict="$root/$dict" -artifact_prefix="$work/$target/crashes/" "$work/$target/corpus"; then
            echo "$target found a problem; inputs kept in $work/$target/crashes" >&2
            failed="$failed $target"
        fi
    done
    [ -z "$failed" ] || exit 1
} || exit 1
rm -rf "$work"
