#!/bin/sh
# Runs the flow test programs (faults, stops, roads, lines: real headless Chromium on the sandbox) round
# after round while every core is kept busy, and prints how many rounds passed. A check that the
# flow waits for the site and not for time; not part of the test command.
#   stress-ng --cpu $(nproc) keeps the cores busy (installed with apt-get when missing and run as
#   root), else one shell busy loop per core. KESTROVA_STRESS_NICE (default 0) lowers the load's
#   priority; KESTROVA_STRESS_CPUS (a taskset list such as "0-1") pins the tests and a load of one
#   worker per listed core to those cores, a small loaded machine inside a shared one.
# Usage: bench/taxsite/stress_flow_tests.sh [build-dir] [rounds]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-"$root/build/dev"}
rounds=${2:-20}
niceness=${KESTROVA_STRESS_NICE:-0}
programs="flow_faults flow_stops flow_roads flow_lines"
for program in $programs; do
  [ -x "$build/tests/taxsite/kestrova_taxsite_${program}_tests" ] ||
    { echo "build the tests first (-DKESTROVA_BUILD_TESTS=ON): $build" >&2; exit 2; }
done

if ! command -v stress-ng >/dev/null 2>&1 && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  apt-get install -y stress-ng >/dev/null 2>&1 || echo "stress-ng could not be installed; busy loops instead" >&2
fi
pin=""
if [ -n "${KESTROVA_STRESS_CPUS:-}" ]; then
  pin="taskset -c $KESTROVA_STRESS_CPUS"
fi
cores=$($pin nproc)
logs=$(mktemp -d)
load=""
stop_load() {
  [ -z "$load" ] || kill $load 2>/dev/null || true
  [ -z "$load" ] || wait $load 2>/dev/null || true
}
trap stop_load EXIT
if command -v stress-ng >/dev/null 2>&1; then
  $pin nice -n "$niceness" stress-ng --cpu "$cores" --quiet &
  load=$!
  echo "load: stress-ng --cpu $cores (nice $niceness)${pin:+ on cpus $KESTROVA_STRESS_CPUS}"
else
  i=0
  while [ "$i" -lt "$cores" ]; do
    $pin nice -n "$niceness" sh -c 'while :; do :; done' &
    load="$load $!"
    i=$((i + 1))
  done
  echo "load: $cores busy loops (nice $niceness)${pin:+ on cpus $KESTROVA_STRESS_CPUS}"
fi

passed=0
round=1
while [ "$round" -le "$rounds" ]; do
  pids=""
  for program in $programs; do
    KESTROVA_SOURCE_ROOT="$root" $pin "$build/tests/taxsite/kestrova_taxsite_${program}_tests" \
      >"$logs/$round-$program.log" 2>&1 &
    pids="$pids $!:$program"
  done
  failed=""
  for entry in $pids; do
    wait "${entry%%:*}" || failed="$failed ${entry#*:}"
  done
  if [ -z "$failed" ]; then
    passed=$((passed + 1))
    echo "round $round: passed"
  else
    echo "round $round: failed:$failed (logs in $logs)"
  fi
  round=$((round + 1))
done
echo "passed $passed of $rounds rounds"
[ "$passed" -eq "$rounds" ]
