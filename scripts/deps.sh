#!/bin/sh
# Installs what building, running and testing need on Debian 12, if missing.
# Sourced by the run and test scripts.
set -eu

SIGILLA_PACKAGES="build-essential cmake pkg-config
 qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins qt6-translations-l10n libgl-dev
 gnupg1 gnupg1-l10n xterm xdg-utils file shared-mime-info locales
 libcurl4-openssl-dev libcups2-dev fonts-dejavu-core fonts-liberation
 xvfb xauth xdotool x11-utils poppler-utils procps clang-14 libclang-rt-14-dev
 tinyproxy-bin openssl python3 curl cups printer-driver-cups-pdf ghostscript openbox libx11-dev
 appstream lintian clang-format
 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools ninja-build
 wine64 wine nsis"

sigilla_install_deps() {
    missing=""
    for package in $SIGILLA_PACKAGES; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing="$missing $package"
        fi
    done
    as_root=""
    [ "$(id -u)" -eq 0 ] || as_root="sudo"
    if [ -n "$missing" ]; then
        echo "Installing:$missing"
        $as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
        # shellcheck disable=SC2086
        $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
    fi
    # gpg speaks German under a German locale; make one available, and the
    # Latin-1 one of older installations for the tests.
    if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' ||
        ! locale -a 2>/dev/null | grep -qi '^de_DE\.iso88591$'; then
        $as_root sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/; s/^# *\(de_DE ISO-8859-1\)/\1/' /etc/locale.gen
        $as_root locale-gen >/dev/null
    fi
}

# sigilla_build BUILD_DIR [TARGET...] -- [CMAKE OPTION...]
sigilla_build() {
    build_dir=$1
    shift
    targets=""
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        targets="$targets --target $1"
        shift
    done
    [ $# -gt 0 ] && shift
    cmake -S "$SIGILLA_ROOT" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    # shellcheck disable=SC2086
    cmake --build "$build_dir" -j "$(nproc)" $targets
}
