#!/usr/bin/env bash
# The test command: installs what is missing, builds from a clean build directory, runs every test;
# then builds the optimised configuration with its tests (warnings are errors there too) and runs
# its unit tests. The Windows check (scripts/windows-check.sh) runs beside the Linux builds and
# tests; its failure fails the command too.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${KESTROVA_TEST_BUILD_DIR:-$ROOT/build/test}"
RELEASE_DIR="$ROOT/build/ci-release"

"$ROOT/scripts/bootstrap.sh"

# The three builds and their tests take about 10 GB at their peak. Say so at the start when the disk
# has less, so that a run that fails for want of space is read as that.
NEEDED_KB=$((10 * 1024 * 1024))
free_kb="$(df --output=avail -k "$ROOT" | tail -n 1 | tr -d ' ')"
if [ "$free_kb" -lt "$NEEDED_KB" ]; then
  echo "Warning: only $((free_kb / 1024)) MB free on the build disk; the test command needs about 10 GB." >&2
fi

# A compiler cache, where the machine has one, makes a rebuild of unchanged sources cheap; the
# build is still made from clean.
LAUNCHER=()
if command -v ccache >/dev/null; then
  LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

WINDOWS_LOG="$ROOT/build/windows-check.log"
mkdir -p "$ROOT/build"
"$ROOT/scripts/windows-check.sh" >"$WINDOWS_LOG" 2>&1 &
windows_check=$!
trap 'kill "$windows_check" 2>/dev/null || true' INT TERM

linux_status=0
rm -rf "$BUILD_DIR" "$RELEASE_DIR"
{
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTROVA_BUILD_TESTS=ON "${LAUNCHER[@]}" &&
    cmake --build "$BUILD_DIR" --parallel &&
    (cd "$BUILD_DIR" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600) &&
    (cd "$ROOT" && cmake --preset ci-release "${LAUNCHER[@]}" &&
      cmake --build --preset ci-release --parallel &&
      ctest --preset ci-release --parallel "$(nproc)" --timeout 600)
} || linux_status=$?

windows_status=0
wait "$windows_check" || windows_status=$?
tail -n 40 "$WINDOWS_LOG"
if [ "$windows_status" -ne 0 ]; then
  echo "The Windows check failed (status $windows_status); its whole log: $WINDOWS_LOG"
fi
[ "$linux_status" -eq 0 ] && [ "$windows_status" -eq 0 ]
