#!/usr/bin/env bash
# Side by side: 1,000 small JSON calls and 50 long-poll round trips through MerchantClientApi and
# through curl in a shell loop (the floor of a new connection per call), against one sandbox.
# Usage: bench/api/api_vs_curl.sh BUILD_DIR   (configured with -DKESTROVA_BUILD_BENCH=ON)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:?build directory}"
python=/usr/bin/python3

coproc SANDBOX { exec "$python" "$root/sandbox/service/server.py"; }
trap 'kill "$SANDBOX_PID" 2>/dev/null || true' EXIT
read -r address <&"${SANDBOX[0]}"
url="$("$python" -c 'import json,sys; print(json.loads(sys.argv[1])["http_url"])' "$address")"

KESTROVA_BENCH_URL="$url" "$build/bench/api/kestrova_api_bench" --benchmark_format=json > /tmp/kestrova_api_bench.$$.json

curl -s -o /dev/null -X POST "$url/__sandbox__/seed" -d '{"username":"curl","password":"secret1"}'
login="$(curl -s -X POST "$url/api/client/login/" -H 'Content-Type: application/json' \
  -d '{"username":"curl","password":"secret1","device_name":"c","device_uid":"c","version":"0.2.75"}')"
device_id="$("$python" -c 'import json,sys; print(json.loads(sys.argv[1])["device_id"])' "$login")"
device_token="$("$python" -c 'import json,sys; print(json.loads(sys.argv[1])["device_token"])' "$login")"
headers=(-H 'Content-Type: application/json' -H 'X-Client-Version: 0.2.75' -H "X-Device-ID: $device_id" -H "X-Device-Token: $device_token")

start=$(date +%s.%N)
for _ in $(seq 1000); do curl -s -o /dev/null "${headers[@]}" "$url/api/client/tax-regions/"; done
burst_curl=$(echo "($(date +%s.%N) - $start) * 1000" | bc -l)

start=$(date +%s.%N)
for _ in $(seq 50); do
  curl -s -o /dev/null "${headers[@]}" "$url/api/client/notifications/wait/" &
  curl -s -o /dev/null -X POST "$url/__sandbox__/buyer_request" -d '{"username":"curl","buyer":{"name":"b"},"total_amount":"1"}'
  wait %%
done
poll_curl=$(echo "($(date +%s.%N) - $start) * 1000 / 50" | bc -l)

"$python" - "$burst_curl" "$poll_curl" /tmp/kestrova_api_bench.$$.json <<'PY'
import json, sys
burst_curl, poll_curl = float(sys.argv[1]), float(sys.argv[2])
runs = {b["name"].split("/")[0]: b["real_time"] for b in json.load(open(sys.argv[3]))["benchmarks"]}
burst, poll = runs["BM_SmallJsonCallBurst"], runs["BM_LongPollRoundTrip"]
print("1000 small JSON calls: client %.0f ms, curl loop %.0f ms, ratio %.2f" % (burst, burst_curl, burst / burst_curl))
print("long-poll round trip:  client %.2f ms, curl loop %.2f ms, ratio %.2f" % (poll, poll_curl, poll / poll_curl))
PY
rm -f /tmp/kestrova_api_bench.$$.json
