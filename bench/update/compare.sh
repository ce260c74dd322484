#!/bin/bash
# Runs the update benchmarks beside their reference tools and prints the ratios:
#   sha256_file vs sha256sum on the same 512 MiB file (aim: at least 0.9x the speed),
#   applying 2,000 files / 300 MiB vs cp -a of the same files (aim: at most 2.5x the time).
# Usage: bench/update/compare.sh BUILD_DIR   (configured with -DKESTROVA_BUILD_BENCH=ON)
set -euo pipefail
build_dir=${1:?usage: compare.sh BUILD_DIR}
bench=$build_dir/bench/update/kestrova_update_bench
export KESTROVA_BENCH_DIR=${KESTROVA_BENCH_DIR:-$build_dir/bench-data/update}
mkdir -p "$KESTROVA_BENCH_DIR"

"$bench" --benchmark_out="$KESTROVA_BENCH_DIR/result.json" --benchmark_out_format=json >/dev/null 2>&1
json=$(cat "$KESTROVA_BENCH_DIR/result.json")
ours() { python3 -c 'import json,sys; d=json.loads(sys.argv[1]); print([b["real_time"] for b in d["benchmarks"] if b["name"].startswith(sys.argv[2])][0]/1000)' "$json" "$1"; }

# Best of three, in seconds, after a warm-up run (both sides read from the page cache).
best_of_three() {
  "$@" >/dev/null
  local best=
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N); "$@" >/dev/null; end=$(date +%s.%N)
    best=$(python3 -c "import sys; t=$end-$start; b='$best'; print(t if not b else min(t, float(b)))")
  done
  echo "$best"
}

copy_tree() { rm -rf "$KESTROVA_BENCH_DIR/cp-copy"; cp -a "$KESTROVA_BENCH_DIR/staging" "$KESTROVA_BENCH_DIR/cp-copy"; }

sha_ours=$(ours BM_Sha256File)
sha_ref=$(best_of_three sha256sum "$KESTROVA_BENCH_DIR/hash-512MiB.bin")
apply_ours=$(ours BM_ApplyUpdate)
apply_ref=$(best_of_three copy_tree)

python3 - "$sha_ours" "$sha_ref" "$apply_ours" "$apply_ref" <<'PY'
import sys
sha_ours, sha_ref, apply_ours, apply_ref = map(float, sys.argv[1:])
print(f"sha256_file 512 MiB: {sha_ours:.3f} s ({512/sha_ours:.0f} MiB/s); sha256sum {sha_ref:.3f} s; "
      f"speed ratio {sha_ref/sha_ours:.2f}x (aim >= 0.9x)")
print(f"apply 2000 files / 300 MiB: {apply_ours:.3f} s; cp -a {apply_ref:.3f} s; "
      f"time ratio {apply_ours/apply_ref:.2f}x (aim <= 2.5x)")
PY
