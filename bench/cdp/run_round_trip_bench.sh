#!/bin/sh
# Runs kestrova_cdp_round_trip_bench against one headless Chromium showing the bench page.
# Usage: bench/cdp/run_round_trip_bench.sh [build-dir]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-"$root/build/bench"}
bench="$build/bench/cdp/kestrova_cdp_round_trip_bench"
[ -x "$bench" ] || { echo "build with -DKESTROVA_BUILD_BENCH=ON first: $bench" >&2; exit 2; }

. "$root/bench/headless_chromium.sh"
serve_bench_page
KESTROVA_BENCH_PORT=$debug_port KESTROVA_BENCH_URL="$page_url" "$bench"
