#!/usr/bin/env bash
# The run command: builds the client, starts the sandbox service on 127.0.0.1 with its demo account
# (demo / demo123; the service state is kept in build/demo/sandbox-state.json) and starts the client
# against it with a data directory of its own (build/demo-data). Without a display the client runs
# under Xvfb.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="$ROOT/build/demo"
DATA_DIR="${KESTROVA_DEMO_DATA_DIR:-$ROOT/build/demo-data}"

"$ROOT/scripts/bootstrap.sh"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" --parallel --target kestrova-client

SANDBOX_LOG="$BUILD_DIR/sandbox-service.log"
coproc SANDBOX { exec python3 "$ROOT/sandbox/service/server.py" --demo --state-file "$BUILD_DIR/sandbox-state.json" 2>"$SANDBOX_LOG"; }
trap 'kill "$SANDBOX_PID" 2>/dev/null || true' EXIT
read -r -t 20 ADDRESSES <&"${SANDBOX[0]}" || { echo "the sandbox service did not start; see $SANDBOX_LOG" >&2; exit 1; }
SERVICE_URL="$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["http_url"])' "$ADDRESSES")"
echo "sandbox service: $SERVICE_URL (log: $SANDBOX_LOG)"
echo "data directory:  $DATA_DIR"
echo "demo account:    demo / demo123"

export CLIENT_API_BASE_URL="$SERVICE_URL"
mkdir -p "$DATA_DIR"
CLIENT=("$BUILD_DIR/src/app/kestrova-client" --data-dir "$DATA_DIR")
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "no display: running the client under Xvfb"
  xvfb-run -a -s "-screen 0 1440x900x24" "${CLIENT[@]}"
else
  "${CLIENT[@]}"
fi
