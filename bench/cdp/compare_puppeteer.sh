#!/bin/sh
# Runs the step-sequence benchmark of our library and of puppeteer-core side by side against one
# headless Chromium and prints both medians. puppeteer-core is installed from npm into the build
# folder on first use. Usage: bench/cdp/compare_puppeteer.sh [build-dir]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-"$root/build/bench"}
iterations=500
bench="$build/bench/cdp/kestrova_cdp_bench"
[ -x "$bench" ] || { echo "build with -DKESTROVA_BUILD_BENCH=ON first: $bench" >&2; exit 2; }

node_dir="$build/bench-node"
if [ ! -d "$node_dir/node_modules/puppeteer-core" ]; then
  mkdir -p "$node_dir"
  npm install --prefix "$node_dir" --no-audit --no-fund puppeteer-core >/dev/null
fi
cp "$root/bench/cdp/puppeteer_sequence.mjs" "$node_dir/"

. "$root/bench/headless_chromium.sh"
serve_bench_page
url=$page_url

ours=$(KESTROVA_BENCH_PORT=$debug_port KESTROVA_BENCH_URL=$url "$bench" --benchmark_format=json |
  /usr/bin/python3 -c 'import json,sys; print(json.dumps({b["name"].split("/")[0]: {"median_us": b["median_us"], "p90_us": b["p90_us"]} for b in json.load(sys.stdin)["benchmarks"]}))')
theirs=$(node "$node_dir/puppeteer_sequence.mjs" "$debug_port" "$url" "$iterations")
/usr/bin/python3 - "$ours" "$theirs" <<'PY'
import json, sys
ours, theirs = json.loads(sys.argv[1]), json.loads(sys.argv[2])
sequence, elements = ours["BM_StepSequence"], ours["BM_ElementOperations"]
print(f"{'step sequence':16}{'median us':>12}{'p90 us':>12}")
print(f"{'kestrova_cdp':16}{sequence['median_us']:12.0f}{sequence['p90_us']:12.0f}")
print(f"{'puppeteer-core':16}{theirs['median_us']:12.0f}{theirs['p90_us']:12.0f}")
print(f"median ratio ours/puppeteer: {sequence['median_us'] / theirs['median_us']:.2f}")
print(f"element operations (4 look-ups, 6 element calls, no input events): "
      f"median {elements['median_us']:.0f} us, p90 {elements['p90_us']:.0f} us")
PY
