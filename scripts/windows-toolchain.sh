#!/bin/sh
# Builds what the Windows program needs and Debian does not ship for MinGW:
# Qt's qtbase, GnuPG 1.4 and libcurl, each from Debian's own source package,
# cross-built with Debian's MinGW-w64. The results go into a cache outside
# the checkout, one folder per source version, compiler and build options,
# so a warm cache costs seconds. Prints the cache folder of this set-up.
#
#   scripts/windows-toolchain.sh            build what is missing
#   SIGILLA_WINDOWS_CACHE=/path ...         another cache folder
set -eu
SIGILLA_ROOT=$(cd "$(dirname "$0")/.." && pwd)

# The source versions built and tested; a newer Debian revision is taken
# only by changing these lines.
QT_SOURCE="qt6-base 6.4.2+dfsg-10"
GNUPG_SOURCE="gnupg1 1.4.23-1.1"
CURL_SOURCE="curl 7.88.1-10+deb12u15"

mingw=x86_64-w64-mingw32
jobs=${SIGILLA_JOBS:-2}

if [ -n "${SIGILLA_WINDOWS_CACHE:-}" ]; then
    cache=$SIGILLA_WINDOWS_CACHE
elif [ "$(id -u)" -eq 0 ]; then
    cache=/var/cache/sigilla-windows
else
    cache=${XDG_CACHE_HOME:-$HOME/.cache}/sigilla-windows
fi
mkdir -p "$cache"

say() { echo "windows-toolchain: $*" >&2; }
fail() { say "$*"; exit 1; }

for tool in $mingw-gcc-posix $mingw-g++-posix $mingw-windres $mingw-strip cmake ninja make apt-get; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool fehlt (scripts/deps.sh installiert es)"
done
compiler=$($mingw-gcc-posix -dumpfullversion)-$(dpkg-query -W -f '${Version}' gcc-mingw-w64-x86-64-posix)

# What a build depends on besides its source: compiler, options, toolchain
# file. Part of the folder name, so a change builds anew beside the old.
key() {
    { echo "$compiler"; cat "$SIGILLA_ROOT/cmake/mingw-w64.cmake"; echo "$*"; } |
        sha256sum | cut -c1-12
}

# Debian's source lists, private to the cache: the system's apt set-up is
# neither needed nor touched.
apt_dir=$cache/apt
apt_opts="-o Dir::Etc::SourceList=$apt_dir/sources.list -o Dir::Etc::SourceParts=/dev/null \
-o Dir::State::Lists=$apt_dir/lists -o Dir::Cache=$apt_dir/cache -o Debug::NoLocking=1 \
-o APT::Sandbox::User=root"
apt_ready=""
apt_prepare() {
    [ -n "$apt_ready" ] && return 0
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    cat >"$apt_dir/sources.list" <<EOF
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian-security bookworm-security main
EOF
    # shellcheck disable=SC2086
    apt-get $apt_opts -q update >&2 || fail "Debians Quellpaketlisten sind nicht erreichbar"
    apt_ready=1
}

# Fetches one source package's upstream tarball into $cache/sources and
# checks it against the .dsc's SHA-256. The Debian part is not needed (and
# for gnupg1 the mirror no longer has it).
fetch_orig() { # package version -> prints the tarball's path
    pkg=$1 version=$2
    dest=$cache/sources
    mkdir -p "$dest"
    existing=$(ls "$dest/${pkg}_"*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -n1 || true)
    if [ -n "$existing" ] && [ -f "$dest/${pkg}_${version}.verified" ]; then
        echo "$existing"
        return 0
    fi
    apt_prepare
    work=$(mktemp -d "$dest/fetch.XXXXXX")
    # shellcheck disable=SC2086
    (cd "$work" && apt-get $apt_opts -q source --download-only "$pkg=$version" >&2) || true
    dsc=$work/${pkg}_$version.dsc
    [ -f "$dsc" ] || fail "Quellpaket $pkg $version ist nicht zu bekommen (apt-cache showsrc $pkg zeigt, welche Versionen der Spiegel hat)"
    orig=$(sed -n '/^Checksums-Sha256:/,/^[^ ]/p' "$dsc" | awk '/\.orig\.tar\.[a-z0-9]+$/ {print $1 "  " $3}')
    [ -n "$orig" ] || fail "$dsc nennt keinen Upstream-Tarball"
    name=$(echo "$orig" | awk '{print $2}')
    [ -f "$work/$name" ] || fail "Quellpaket $pkg $version: $name fehlt auf dem Spiegel"
    (cd "$work" && echo "$orig" | sha256sum -c --quiet -) || fail "$name stimmt nicht mit $dsc überein"
    mv "$work/$name" "$dest/$name"
    touch "$dest/${pkg}_${version}.verified"
    rm -rf "$work"
    echo "$dest/$name"
}

unpack() { # tarball folder
    mkdir -p "$2"
    tar -C "$2" --strip-components=1 -xf "$1"
}

# Each part is built in a scratch folder and moved into place whole, so an
# interrupted build never leaves a half folder that looks finished.
build_part() { # name key function
    target=$cache/$1-$2
    if [ -d "$target" ]; then
        echo "$target"
        return 0
    fi
    scratch=$(mktemp -d "$cache/build-$1.XXXXXX")
    say "baue $1 (einmalig, danach aus $cache)"
    started=$(date +%s)
    # Not inside || or a subshell: set -e must stop at the first failed step.
    trap 'rm -rf "$scratch"; say "$1 ließ sich nicht bauen"' EXIT
    "$3" "$scratch" "$scratch/prefix" >&2
    trap - EXIT
    rm -rf "$target.tmp"
    mv "$scratch/prefix" "$target.tmp"
    mv "$target.tmp" "$target"
    rm -rf "$scratch"
    say "$1 fertig nach $(($(date +%s) - started)) s"
    echo "$target"
}

qt_configure="-release -shared -xplatform win32-g++ -nomake examples -nomake tests \
-no-opengl -no-vulkan -no-dbus -no-icu -no-openssl -schannel -qt-zlib -qt-libpng -no-libjpeg \
-no-gif -no-ico -qt-freetype -qt-harfbuzz -qt-pcre -qt-doubleconversion \
-no-feature-sql -no-feature-concurrent -no-feature-xml -no-feature-network \
-no-feature-tabletevent"
build_qt() { # scratch prefix
    src=$1/src
    unpack "$(fetch_orig $QT_SOURCE)" "$src"
    mkdir "$1/build"
    cd "$1/build"
    # shellcheck disable=SC2086
    "$src/configure" -prefix "$2" $qt_configure -qt-host-path /usr -- -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$SIGILLA_ROOT/cmake/mingw-w64.cmake" \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    ninja -j "$jobs"
    cmake --install . --strip
}

gnupg_configure="--with-included-zlib --disable-asm --disable-card-support \
--disable-agent-support --disable-exec --disable-keyserver-helpers --disable-ldap \
--disable-nls --disable-gnupg-iconv --without-readline --with-included-regex \
--disable-dns-srv --disable-dns-cert --without-libcurl --without-libusb"
build_gnupg() {
    src=$1/src
    unpack "$(fetch_orig $GNUPG_SOURCE)" "$src"
    cd "$src"
    # gnupg 1.4 predates GCC 10's -fno-common default.
    # shellcheck disable=SC2086
    ./configure --host=$mingw $gnupg_configure CC=$mingw-gcc-posix CFLAGS="-O2 -fcommon"
    make -j "$jobs"
    mkdir -p "$2/bin"
    $mingw-strip -o "$2/bin/gpg.exe" g10/gpg.exe
}

curl_options="-DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON -DCURL_ZLIB=OFF \
-DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF -DCURL_BROTLI=OFF \
-DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DBUILD_SHARED_LIBS=ON \
-DENABLE_MANUAL=OFF -DCURL_DISABLE_LDAP=ON"
build_curl() {
    src=$1/src
    unpack "$(fetch_orig $CURL_SOURCE)" "$src"
    # shellcheck disable=SC2086
    cmake -S "$src" -B "$1/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$SIGILLA_ROOT/cmake/mingw-w64.cmake" \
        -DCMAKE_INSTALL_PREFIX="$2" $curl_options
    cmake --build "$1/build" -j "$jobs"
    cmake --install "$1/build" --strip
}

# A line each: name=folder, read by the build (scripts/windows-build.sh).
qt=$(build_part qt "$(echo $QT_SOURCE | cut -d' ' -f2)-$(key "$qt_configure")" build_qt)
gnupg=$(build_part gnupg "$(echo $GNUPG_SOURCE | cut -d' ' -f2)-$(key "$gnupg_configure")" build_gnupg)
curl=$(build_part curl "$(echo $CURL_SOURCE | cut -d' ' -f2)-$(key "$curl_options")" build_curl)
echo "qt=$qt"
echo "gnupg=$gnupg"
echo "curl=$curl"
