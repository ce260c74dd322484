#!/usr/bin/env bash
# The Windows check: builds every Qt-free library, KestrovaUpdaterCli and their tests for 64-bit
# Windows with MinGW-w64 in a build folder of its own and runs the tests under Wine. The
# third-party libraries are built once into a cache (packaging/windows/mingw/build_dependencies.sh).
# Tests that need a peer only Linux has are skipped under Wine: packaging/windows/mingw/wine_skips.txt
# lists each with its reason.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${KESTROVA_WINDOWS_BUILD_DIR:-$ROOT/build/windows-check}"
JOBS="${KESTROVA_WINDOWS_JOBS:-$(nproc)}"
MINGW="$ROOT/packaging/windows/mingw"
# No menu entries or file associations on the build machine for what the tests install.
export WINEPREFIX="$BUILD_DIR/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d"

mapfile -t DEPENDENCIES < <(KESTROVA_WINDOWS_JOBS="$JOBS" "$MINGW/build_dependencies.sh")

rm -rf "$BUILD_DIR"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DCMAKE_C_FLAGS_DEBUG=-O0 \
  -DKESTROVA_BUILD_TESTS=ON -DKESTROVA_BUILD_GUI=OFF \
  -DKESTROVA_WINEPREFIX="$WINEPREFIX" "${DEPENDENCIES[@]}" ${KESTROVA_WINDOWS_CMAKE_ARGS:-}
cmake --build "$BUILD_DIR" --parallel "$JOBS"

# Wine links the prefix's Desktop and Documents to the home folder: give it one of the build's.
export HOME="$BUILD_DIR/home"
mkdir -p "$HOME"

# One Wine prefix for the whole run, made before the tests start so that they do not race to
# create it; its server is ended afterwards.
/usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
/usr/lib/wine/wineserver -w
trap '/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true' EXIT

# The test lines of the skip list: a test name pattern (a CTest regular expression), blanks, the reason.
skips="$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' -e '/^source /d' "$MINGW/wine_skips.txt" | awk '{print $1}' | paste -sd'|')"
cd "$BUILD_DIR"
# A parameterised test's name goes on with "  # GetParam() = ...".
# Under load wine64 now and then fails to start a program at all (no output, a few milliseconds):
# such a test is run once more; a test that fails twice fails the check.
ctest --output-on-failure --parallel "$JOBS" --timeout 600 --repeat until-pass:2 \
  ${skips:+-E "^($skips)( .*)?\$"}
