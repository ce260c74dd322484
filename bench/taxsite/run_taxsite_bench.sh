#!/bin/sh
# Issues invoices one after the other on the tax-site sandbox with the client at pace 0 and the
# sandbox's scripted page delays at 0, and prints the client's time and memory per invoice.
#   flow: the flow driver alone (default 50 invoices);
#   run:  a whole run of the tasks section, offscreen, with the UI thread's longest busy gap
#         (default 20 invoices);
#   tasks: varied tasks (1, 3 and 10 lines, with and without remark, two sellers; default 50),
#         then every issued invoice checked against its task from the sandbox's record.
# Usage: bench/taxsite/run_taxsite_bench.sh [build-dir] [invoices] [flow|run|tasks] [--jitter-ms N [--seed S]]
# With --jitter-ms the sandbox is asked to draw every page delay from 0 to N ms (seeded by S,
# default 1) before the run; a sandbox without that switch answers 404, which is reported.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-"$root/build/bench"}
kind=${3:-flow}
count=${2:-}
jitter_ms=""
seed=1
[ $# -lt 3 ] || shift 3
while [ $# -gt 0 ]; do
  case "$1" in
    --jitter-ms) jitter_ms=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
case "$kind" in
  flow) invoices=${count:-50} ;;
  run) invoices=${count:-20} ;;
  tasks) invoices=${count:-50} ;;
  *) echo "unknown bench: $kind" >&2; exit 2 ;;
esac
bench="$build/bench/taxsite/kestrova_taxsite_${kind}_bench"
[ -x "$bench" ] || { echo "build with -DKESTROVA_BUILD_BENCH=ON first: $bench" >&2; exit 2; }

. "$root/bench/headless_chromium.sh"
debug_port=$(free_port)
work=$(mktemp -d)
site_out="$work/site.out"
/usr/bin/python3 "$root/sandbox/taxsite/server.py" >"$site_out" 2>/dev/null &
site_pid=$!
chromium=""
stop() {
  kill "$site_pid" $chromium 2>/dev/null || true
  [ -z "$chromium" ] || wait "$chromium" 2>/dev/null || true
  rm -rf "$work"
}
trap stop EXIT
start_chromium "$debug_port" "$work/profile"
until [ -s "$site_out" ]; do sleep 0.1; done
site=$(head -n 1 "$site_out")

control() { curl -sf --noproxy '*' -X POST -H 'Content-Type: application/json' -d "$2" "$site/__control/$1"; }
control reset '{"switches": {"delay_scale": 0, "drawer_delay_ms": 0, "bank_prompt": "never"}}' >/dev/null
if [ -n "$jitter_ms" ]; then
  status=$(curl -s -o /dev/null -w '%{http_code}' --noproxy '*' -X POST -H 'Content-Type: application/json' \
    -d "{\"max_ms\": $jitter_ms, \"seed\": $seed}" "$site/__control/jitter")
  echo "jitter of 0 to $jitter_ms ms (seed $seed): the sandbox answered $status"
fi
cookie=$(control login '{}' | /usr/bin/python3 -c 'import json,sys; v=json.load(sys.stdin); print(v["cookie_name"] + "=" + v["cookie_value"])')

KESTROVA_BENCH_PORT=$debug_port KESTROVA_BENCH_SITE=$site KESTROVA_BENCH_COOKIE=$cookie \
  KESTROVA_BENCH_INVOICES=$invoices KESTROVA_BENCH_DIR="$work/pdf" "$bench" || bench_status=$?
if [ "$kind" = tasks ]; then
  /usr/bin/python3 "$root/bench/taxsite/check_tasks_bench.py" "$work/pdf/expected.json" "$site" || bench_status=$?
fi
issued=$(curl -sf --noproxy '*' "$site/__control/invoices" | /usr/bin/python3 -c 'import json,sys; print(len(json.load(sys.stdin)["invoices"]))')
echo "invoices issued on the sandbox: $issued"
exit "${bench_status:-0}"
