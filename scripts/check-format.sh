#!/bin/sh
# Fails when a C++ file of ours differs from what .clang-format asks for.
set -eu
cd "$(dirname "$0")/.."
# shellcheck disable=SC2046
clang-format --dry-run --Werror $(git ls-files '*.cpp' '*.h')
