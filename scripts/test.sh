#!/usr/bin/env bash
# The test command: installs what is missing, builds from a clean build directory, runs every test.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${KESTROVA_TEST_BUILD_DIR:-$ROOT/build/test}"

"$ROOT/scripts/bootstrap.sh"

rm -rf "$BUILD_DIR"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTROVA_BUILD_TESTS=ON
cmake --build "$BUILD_DIR" --parallel
cd "$BUILD_DIR"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
