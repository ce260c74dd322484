#!/bin/sh
# Runs kestrova_cdp_round_trip_bench against one headless Chromium showing the bench page.
# Usage: bench/cdp/run_round_trip_bench.sh [build-dir]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-"$root/build/bench"}
bench="$build/bench/cdp/kestrova_cdp_round_trip_bench"
[ -x "$bench" ] || { echo "build with -DKESTROVA_BUILD_BENCH=ON first: $bench" >&2; exit 2; }

. "$root/bench/headless_chromium.sh"
page_port=$(free_port)
debug_port=$(free_port)
profile=$(mktemp -d)
/usr/bin/python3 -m http.server "$page_port" --bind 127.0.0.1 --directory "$root/bench/cdp" >/dev/null 2>&1 &
server=$!
chromium=""
stop() {
  kill "$server" $chromium 2>/dev/null || true
  [ -z "$chromium" ] || wait "$chromium" 2>/dev/null || true
  rm -rf "$profile"
}
trap stop EXIT
start_chromium "$debug_port" "$profile"
until curl -sf --noproxy '*' "http://127.0.0.1:$page_port/bench_page.html" >/dev/null; do sleep 0.1; done
KESTROVA_BENCH_PORT=$debug_port KESTROVA_BENCH_URL="http://127.0.0.1:$page_port/bench_page.html" "$bench"
