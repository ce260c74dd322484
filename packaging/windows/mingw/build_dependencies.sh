#!/usr/bin/env bash
# Builds the third-party libraries of the Windows check with MinGW-w64 from Debian's source
# packages, each once into its own cache folder named by the source package's version:
#   $KESTROVA_WINDOWS_CACHE/<name>-<version>/{include,lib}
# A folder counts only once its `.complete` stamp exists, so an interrupted build starts over.
# Prints the cache folders as CMake definitions for the Windows build, one per line.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
CACHE="${KESTROVA_WINDOWS_CACHE:-$HOME/.cache/kestrova-windows}"
JOBS="${KESTROVA_WINDOWS_JOBS:-4}"
TOOLCHAIN="$HERE/../../../cmake/mingw-w64-x86_64.cmake"
HOST=x86_64-w64-mingw32
mkdir -p "$CACHE/sources"

log() { echo "windows-deps: $*" >&2; }

# The version apt would fetch for a source package.
source_version() {
  apt-get source --print-uris -qq "$1" 2>/dev/null |
    sed -n "s/^'[^']*' $1_\([^ ]*\)\.dsc .*/\1/p" | head -n1 | sed 's/^[0-9]*://'
}

# Unpacks a source package (with Debian's patches) into a fresh work folder; prints that folder.
unpack_source() {
  local name="$1" version="$2" work="$CACHE/sources/$1-$2"
  rm -rf "$work"
  mkdir -p "$work"
  # The version apt offers now, which source_version named (it may carry an epoch apt wants).
  (cd "$work" && apt-get source --download-only -qq "$name" >/dev/null 2>&1) || {
    log "cannot fetch the source of $name $version (is a deb-src line configured?)"
    return 1
  }
  (cd "$work" && dpkg-source -x --no-check ./*.dsc tree >/dev/null)
  echo "$work/tree"
}

# Runs `build_<name> <source tree> <prefix>` unless the prefix is complete already. With a third
# argument "installed" the sources come from the installed Debian package of that name instead.
cached_build() {
  local name="$1" package="$2" origin="${3:-source}" version prefix tree
  if [ "$origin" = installed ]; then
    version="$(dpkg-query -W -f='${Version}' "$package")"
  else
    version="$(source_version "$package")"
  fi
  [ -n "$version" ] || { log "no source package $package"; return 1; }
  prefix="$CACHE/$name-$version"
  if [ ! -f "$prefix/.complete" ]; then
    log "building $name $version"
    rm -rf "$prefix"
    if [ "$origin" = installed ]; then
      tree="$CACHE/sources/$package-$version"
      rm -rf "$tree" && mkdir -p "$tree"
    else
      tree="$(unpack_source "$package" "$version")" || return 1
    fi
    "build_$name" "$tree" "$prefix" >"$CACHE/sources/$name-$version.log" 2>&1 || {
      log "building $name failed; see $CACHE/sources/$name-$version.log"
      tail -n 30 "$CACHE/sources/$name-$version.log" >&2
      return 1
    }
    rm -rf "$CACHE/sources/$package-$version"
    touch "$prefix/.complete"
  fi
  echo "$prefix"
}

cmake_cross() {
  cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@"
}

# libcrypto only: TLS comes from Schannel through libcurl.
build_openssl() {
  cd "$1"
  ./Configure mingw64 no-shared no-tests no-engine no-module no-legacy no-dso no-async \
    --cross-compile-prefix=$HOST- --prefix="$2" --libdir=lib
  make -j"$JOBS" build_libs
  make install_dev
}

# Schannel for TLS (the Windows certificate store) and SSPI; HTTP(S) and SMTP(S) only.
build_curl() {
  cmake_cross -S "$1" -B "$1/build" -DCMAKE_INSTALL_PREFIX="$2" -DBUILD_SHARED_LIBS=OFF \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
    -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DUSE_NGHTTP2=OFF -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DCURL_DISABLE_DICT=ON \
    -DCURL_DISABLE_TELNET=ON -DCURL_DISABLE_TFTP=ON -DCURL_DISABLE_RTSP=ON -DCURL_DISABLE_GOPHER=ON \
    -DCURL_DISABLE_MQTT=ON -DCURL_DISABLE_IMAP=ON -DCURL_DISABLE_POP3=ON -DCURL_DISABLE_FTP=ON \
    -DCURL_DISABLE_FILE=ON -DCURL_DISABLE_SMB=ON -DENABLE_MANUAL=OFF -DCURL_LTO=OFF
  cmake --build "$1/build" --parallel "$JOBS"
  cmake --install "$1/build"
}

# The amalgamation is generated on the build machine (tclsh), then compiled for Windows.
build_sqlite() {
  cd "$1"
  mkdir -p generate && cd generate
  ../configure --disable-tcl >/dev/null
  make sqlite3.c sqlite3.h
  mkdir -p "$2/include" "$2/lib"
  $HOST-gcc -O2 -DSQLITE_ENABLE_COLUMN_METADATA=1 -DSQLITE_THREADSAFE=1 -DSQLITE_DQS=0 \
    -c sqlite3.c -o sqlite3.o
  $HOST-ar rcs "$2/lib/libsqlite3.a" sqlite3.o
  cp sqlite3.h sqlite3ext.h "$2/include/"
}

build_sqlitecpp() {
  cmake_cross -S "$1" -B "$1/build" -DCMAKE_INSTALL_PREFIX="$2" -DSQLITECPP_INTERNAL_SQLITE=OFF \
    -DSQLITECPP_RUN_CPPLINT=OFF -DSQLITECPP_RUN_CPPCHECK=OFF -DSQLITECPP_BUILD_EXAMPLES=OFF \
    -DSQLITECPP_BUILD_TESTS=OFF -DSQLITE_ENABLE_COLUMN_METADATA=ON \
    -DSQLite3_INCLUDE_DIR="$SQLITE_PREFIX/include" -DSQLite3_LIBRARY="$SQLITE_PREFIX/lib/libsqlite3.a"
  cmake --build "$1/build" --parallel "$JOBS"
  cmake --install "$1/build"
}

# date's tz.cpp without a time-zone database download: the +08:00 fall-back serves China time.
build_date() {
  mkdir -p "$2/lib"
  $HOST-g++-posix -std=c++20 -O2 -DUSE_OS_TZDB=0 -DHAS_REMOTE_API=0 -DAUTO_DOWNLOAD=0 \
    -I"$1/include" -c "$1/src/tz.cpp" -o "$1/tz.o"
  $HOST-ar rcs "$2/lib/libdate-tz.a" "$1/tz.o"
  cp -r "$1/include" "$2/include"
}

build_fmt() {
  cmake_cross -S "$1" -B "$1/build" -DCMAKE_INSTALL_PREFIX="$2" -DBUILD_SHARED_LIBS=OFF \
    -DFMT_DOC=OFF -DFMT_TEST=OFF -DFMT_INSTALL=ON
  cmake --build "$1/build" --parallel "$JOBS"
  cmake --install "$1/build"
}

# Compiled once here rather than header-only in every file that logs.
build_spdlog() {
  cmake_cross -S "$1" -B "$1/build" -DCMAKE_INSTALL_PREFIX="$2" -DSPDLOG_FMT_EXTERNAL=ON \
    -DSPDLOG_BUILD_EXAMPLE=OFF -DSPDLOG_BUILD_TESTS=OFF -DSPDLOG_BUILD_BENCH=OFF -DSPDLOG_INSTALL=ON \
    -Dfmt_DIR="$FMT_PREFIX/lib/cmake/fmt"
  cmake --build "$1/build" --parallel "$JOBS"
  cmake --install "$1/build"
}

# GoogleTest comes as sources with Debian's googletest package.
build_googletest() {
  cmake_cross -S /usr/src/googletest -B "$1/build" -DCMAKE_INSTALL_PREFIX="$2" \
    -Dgtest_disable_pthreads=OFF -DBUILD_GMOCK=ON
  cmake --build "$1/build" --parallel "$JOBS"
  cmake --install "$1/build"
}

OPENSSL_PREFIX="$(cached_build openssl openssl)"
CURL_PREFIX="$(cached_build curl curl)"
SQLITE_PREFIX="$(cached_build sqlite sqlite3)"
export SQLITE_PREFIX
SQLITECPP_PREFIX="$(cached_build sqlitecpp sqlitecpp)"
DATE_PREFIX="$(cached_build date howardhinnant-date)"
GOOGLETEST_PREFIX="$(cached_build googletest googletest installed)"
FMT_PREFIX="$(cached_build fmt fmtlib)"
export FMT_PREFIX
SPDLOG_PREFIX="$(cached_build spdlog spdlog)"

# Header-only libraries: links to the build machine's headers (never its whole include folder,
# whose C library headers are not Windows').
HEADERS="$CACHE/headers"
mkdir -p "$HEADERS"
for dir in nlohmann boost CLI; do
  ln -sfn "/usr/include/$dir" "$HEADERS/$dir"
done

cat <<DEFS
-DKESTROVA_MINGW_OPENSSL=$OPENSSL_PREFIX
-DKESTROVA_MINGW_CURL=$CURL_PREFIX
-DKESTROVA_MINGW_SQLITE=$SQLITE_PREFIX
-DKESTROVA_MINGW_SQLITECPP=$SQLITECPP_PREFIX
-DKESTROVA_MINGW_DATE=$DATE_PREFIX
-DKESTROVA_MINGW_GOOGLETEST=$GOOGLETEST_PREFIX
-DKESTROVA_MINGW_FMT=$FMT_PREFIX
-DKESTROVA_MINGW_SPDLOG=$SPDLOG_PREFIX
-DKESTROVA_MINGW_HEADERS=$HEADERS
DEFS
