#!/bin/bash
# Runs the network benchmarks of the update system and prints their ratios:
#   downloading and verifying a route of 2,000 files / 300 MiB from the service sandbox, against
#   curl fetching the same files in one run plus sha256sum over them (aim: at most 1.5x the time);
#   the background verification at its 30 MiB/s setting (aim: within 5% of that rate).
# Usage: bench/update/compare_network.sh BUILD_DIR   (configured with -DKESTROVA_BUILD_BENCH=ON)
set -euo pipefail
build_dir=${1:?usage: compare_network.sh BUILD_DIR}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export KESTROVA_SOURCE_ROOT=$root
export KESTROVA_BENCH_DIR=${KESTROVA_BENCH_DIR:-$build_dir/bench-data/update}
mkdir -p "$KESTROVA_BENCH_DIR"

"$build_dir/bench/update/kestrova_update_network_bench" \
  --benchmark_out="$KESTROVA_BENCH_DIR/network.json" --benchmark_out_format=json >/dev/null 2>&1

python3 - "$KESTROVA_BENCH_DIR/network.json" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
ours = runs["BM_DownloadAndVerifyRoute"]["real_time"] / 1000
reference = runs["BM_CurlThenSha256sum"]["real_time"] / 1000
rate = runs["BM_VerificationAtItsRate"]["MiB_per_s"]
print(f"download and verify 2000 files / 300 MiB: {ours:.2f} s; curl + sha256sum {reference:.2f} s; "
      f"time ratio {ours / reference:.2f}x (aim <= 1.5x)")
print(f"verification at 30 MiB/s: {rate:.2f} MiB/s, {abs(rate - 30) / 30 * 100:.1f}% off (aim <= 5%)")
PY
