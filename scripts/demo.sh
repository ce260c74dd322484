#!/usr/bin/env bash
# The run command: builds the client and starts, on 127.0.0.1, everything a merchant's day needs:
#   - the tax-site sandbox (sandbox/taxsite), the stand-in for the e-tax site, where the browser is
#     logged in as soon as it opens;
#   - a mail server that keeps every mail it receives (sandbox/mail) as .eml files in build/demo/mail;
#   - the service sandbox with the demo merchant (demo / demo123), whose tax region points at the
#     tax-site sandbox and whose buyers send a new invoice request every 20 to 60 seconds; its state
#     is kept in build/demo/sandbox-state.json;
#   - the client on the service sandbox, with its data in build/demo-data (logs in its logs/), its
#     own mailbox on that mail server, and Debian's Chromium as the merchant's browser.
# Without a display the client runs under Xvfb. Ending the client ends the sandboxes and the
# browser it opened. After the summary the terminal shows only the demo's own short lines (the
# processes and how to stop them, one line per issued invoice and per mail); the client's log and
# its console output stay in build/demo-data/logs/.
#
# scripts/demo.sh --check [ROAD ...] runs the same road headless and without a person instead
# (tests/e2e/road_check.py): one request approved, issued, mailed and reported, then checked from
# outside; and the same with one fault at a time. It prints one line per check and exits non-zero
# when any fails.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="$ROOT/build/demo"
DATA_DIR="${KESTROVA_DEMO_DATA_DIR:-$ROOT/build/demo-data}"
PYTHON=/usr/bin/python3  # Debian's, which has aiosmtpd
JOBS="$(nproc)"

"$ROOT/scripts/bootstrap.sh"
# The demo's tools live beside the tests, so the build has them; only what is run gets built.
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_BUILD_TESTS=ON >/dev/null

if [ "${1:-}" = "--check" ]; then
  shift
  cmake --build "$BUILD_DIR" --parallel "$JOBS" --target kestrova_road_driver kestrova-demo-mailbox
  exec "$PYTHON" "$ROOT/tests/e2e/road_check.py" --driver "$BUILD_DIR/tests/e2e/kestrova_road_driver" \
    --demo-mailbox "$BUILD_DIR/tests/e2e/kestrova-demo-mailbox" --work "$BUILD_DIR/roads" "$@"
fi
# build TARGET...: the build's progress on one line, its whole output in build/demo/build.log.
build() {
  local log="$BUILD_DIR/build.log" line
  echo "building the client: a first build takes about 5 minutes on 4 cores; later ones rebuild only what changed"
  if ! cmake --build "$BUILD_DIR" --parallel "$JOBS" --target "$@" 2>&1 | tee "$log" |
    while IFS= read -r line; do
      case "$line" in
        \[*/*\]*) printf '\r  %-70.70s' "$line" ;;
      esac
    done; then
    printf '\n'
    echo "demo: the build failed; see $log" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
  printf '\r  %-70s\n' "build done"
}
build kestrova-client kestrova-demo-mailbox

PIDS=()
BROWSER_PIDS="$BUILD_DIR/browser.pids"
# Ends the sandboxes, the watcher and every browser the client started for the demo.
# A process id whose process has ended (a mail server stopped by hand, a browser closed) may soon
# belong to another program, so each is ended only while it is still the demo's own: a child of
# this script, or a browser on the demo's data folder.
parent_of() { sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f2; }
stop_sandboxes() {
  for pid in "${PIDS[@]}"; do
    if [ "$(parent_of "$pid")" = "$$" ]; then kill "$pid" 2>/dev/null || true; fi
  done
  if [ -f "$BROWSER_PIDS" ]; then
    while read -r pid; do
      if tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "$DATA_DIR"; then
        kill "$pid" 2>/dev/null || true
      fi
    done <"$BROWSER_PIDS"
    rm -f "$BROWSER_PIDS"
  fi
}
trap stop_sandboxes EXIT

# start NAME COMMAND...: runs the command in the background, its output in build/demo/NAME.out
# and its errors in build/demo/NAME.log; waits for its first line (its address) and leaves that
# line in STARTED.
start() {
  local name=$1 out="$BUILD_DIR/$1.out" log="$BUILD_DIR/$1.log" deadline=$((SECONDS + 30))
  shift
  : >"$out"
  "$@" >"$out" 2>"$log" &
  local pid=$!
  PIDS+=("$pid")
  until [ "$(wc -l <"$out")" -ge 1 ]; do
    if ! kill -0 "$pid" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
      echo "demo: $name did not start; see $log" >&2
      cat "$log" >&2
      exit 1
    fi
    sleep 0.1
  done
  STARTED="$(head -n 1 "$out")"
}
json_field() { "$PYTHON" -c 'import json,sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$1" "$2"; }

mkdir -p "$BUILD_DIR" "$DATA_DIR/logs"
# Whole, as the browser's command line names it.
DATA_DIR="$(cd "$DATA_DIR" && pwd)"
start taxsite "$PYTHON" "$ROOT/sandbox/taxsite/server.py" --auto-login
TAXSITE_URL="$STARTED"
TAXSITE_PID="${PIDS[-1]}"
start mail "$PYTHON" "$ROOT/sandbox/mail/server.py" --maildir "$BUILD_DIR/mail" --tls-dir "$BUILD_DIR/mail-tls"
MAIL="$STARTED"
MAIL_PID="${PIDS[-1]}"
start service "$PYTHON" "$ROOT/sandbox/service/server.py" --demo \
  --state-file "$BUILD_DIR/sandbox-state.json" --taxsite-url "$TAXSITE_URL"
SERVICE="$STARTED"
SERVICE_PID="${PIDS[-1]}"
SERVICE_URL="$(json_field "$SERVICE" http_url)"
MAIL_PORT="$(json_field "$MAIL" port)"

# The demo merchant's own mailbox is the mail server, which takes any code: a fresh one each time.
"$PYTHON" -c 'import secrets; print(secrets.token_urlsafe(12))' |
  "$BUILD_DIR/tests/e2e/kestrova-demo-mailbox" --data-dir "$DATA_DIR" --address demo@mail.kestrova.test \
    --server 127.0.0.1 --port "$MAIL_PORT"

# The tax site opens in Debian's Chromium (as root only without its sandbox, which it refuses).
BROWSER="$BUILD_DIR/chromium.sh"
# Each browser it starts notes its process id, so that the demo closes it with the client; its
# own output goes to the client's folder of logs.
cat >"$BROWSER" <<LAUNCHER
#!/bin/sh
if [ "\$(id -u)" = "0" ]; then set -- --no-sandbox "\$@"; fi
echo \$\$ >>"$BROWSER_PIDS"
exec /usr/bin/chromium "\$@" >>"$DATA_DIR/logs/browser.log" 2>&1
LAUNCHER
chmod +x "$BROWSER"

# The client trusts the system's roots and the mail server's own authority.
TRUST="$BUILD_DIR/trust.pem"
cat /etc/ssl/certs/ca-certificates.crt "$(json_field "$MAIL" ca_file)" >"$TRUST" 2>/dev/null ||
  cp "$(json_field "$MAIL" ca_file)" "$TRUST"

cat <<SUMMARY
service sandbox:  $SERVICE_URL  (state: $BUILD_DIR/sandbox-state.json, log: $BUILD_DIR/service.log)
                  buyer requests every 20-60 s; off: curl -d '{"enabled": false}' $SERVICE_URL/__sandbox__/buyer_requests
tax-site sandbox: $TAXSITE_URL  (the demo merchant's tax region)
mail server:      127.0.0.1:$MAIL_PORT, implicit TLS, any login; mails kept in $BUILD_DIR/mail/
                  (the demo merchant's own mailbox: demo@mail.kestrova.test)
client data:      $DATA_DIR  (logs: $DATA_DIR/logs/)
demo account:     demo / demo123
stop the demo:    close the client window (or press Ctrl+C here): the sandboxes and the demo browser end with it

processes:        service $SERVICE_PID, tax site $TAXSITE_PID, mail server $MAIL_PID
  freeze the service:  kill -STOP $SERVICE_PID      and again:  kill -CONT $SERVICE_PID
  stop the mail server:  kill $MAIL_PID
  start it again:  $PYTHON $ROOT/sandbox/mail/server.py --maildir $BUILD_DIR/mail --tls-dir $BUILD_DIR/mail-tls --port $MAIL_PORT >/dev/null 2>&1 &
SUMMARY

# One short line per issued invoice (its PDF in the client's data) and per mail received; what
# earlier days left there is not announced again.
day_files() {
  find "$DATA_DIR/fapiao_pdf" "$BUILD_DIR/mail" \( -name '*.pdf' -o -name '*.eml' \) 2>/dev/null | sort
}
watch_day() {
  local seen="$BUILD_DIR/seen.txt" file
  day_files >"$seen"
  while sleep 2; do
    while IFS= read -r file; do
      grep -qxF "$file" "$seen" && continue
      echo "$file" >>"$seen"
      case "$file" in
        *.pdf) echo "invoice issued: $(basename "$file")" ;;
        *.eml) echo "mail received:  $(basename "$file")" ;;
      esac
    done < <(day_files)
  done
}
watch_day &
PIDS+=("$!")

export CLIENT_API_BASE_URL="$SERVICE_URL"
export SSL_CERT_FILE="$TRUST"
export CHROME_PATH="$BROWSER"
CLIENT=("$BUILD_DIR/src/app/kestrova-client" --data-dir "$DATA_DIR")
# The client writes its own log to logs/client.log; what it and the programs it opens print
# besides goes to logs/console.log, never to this terminal.
CONSOLE="$DATA_DIR/logs/console.log"
status=0
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "no display: running the client under Xvfb"
  xvfb-run -a -s "-screen 0 1440x900x24" "${CLIENT[@]}" >>"$CONSOLE" 2>&1 || status=$?
else
  "${CLIENT[@]}" >>"$CONSOLE" 2>&1 || status=$?
fi
echo "client closed (status $status); stopping the sandboxes and the demo browser"
exit "$status"
