#!/bin/sh
# Key upload benchmark: our uploader against `curl -F` with the same form,
# both posting to the local test server on 127.0.0.1.
#
#   bench/run_upload.sh [build-dir] [rounds]     build dir defaults to ./build
set -eu

build=${1:-build}
rounds=${2:-30}
bin="$build/bin/bench_upload"
if [ ! -x "$bin" ]; then
    echo "$bin not found: build the target bench_upload first" >&2
    exit 1
fi
# The environment's proxy must not get between curl and the local server.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy
exec "$bin" "$rounds"
