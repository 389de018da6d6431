#!/bin/sh
# Builds the Windows program with the tool chain of windows-toolchain.sh
# (made first when missing): Sigilla.exe and everything it loads in
# BUILD_DIR/bin, gpg.exe in BUILD_DIR/bin/gpg.
#
#   scripts/windows-build.sh BUILD_DIR [CMAKE OPTION...] [-- CMAKE --build ARGUMENTS...]
set -eu
SIGILLA_ROOT=$(cd "$(dirname "$0")/.." && pwd)
build=$1
shift
options=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    options="$options $1"
    shift
done
[ $# -gt 0 ] && shift

toolchain=$("$SIGILLA_ROOT/scripts/windows-toolchain.sh")
qt=$(echo "$toolchain" | sed -n 's/^qt=//p')
gnupg=$(echo "$toolchain" | sed -n 's/^gnupg=//p')
curl=$(echo "$toolchain" | sed -n 's/^curl=//p')

# Qt's build tools (moc, uic, rcc) are Debian's own, for this machine.
# shellcheck disable=SC2086
cmake -S "$SIGILLA_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$SIGILLA_ROOT/cmake/mingw-w64.cmake" \
    -DCMAKE_PREFIX_PATH="$qt;$curl" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DSIGILLA_WINDOWS_GPG="$gnupg/bin/gpg.exe" -DSIGILLA_WINDOWS_CURL_DLL="$curl/bin/libcurl.dll" \
    -DCMAKE_CROSSCOMPILING_EMULATOR=wine $options >/dev/null
cmake --build "$build" -j "${SIGILLA_JOBS:-$(nproc)}" "$@"
