# Sourced by the bench scripts (with $root set to the repository): a free loopback port, and a
# headless Chromium on a debugging port with its own profile, through the tests' launcher.

free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# start_chromium PORT PROFILE: starts it in the background, its process id in $chromium, and
# returns once its debugging port answers.
start_chromium() {
  "$root/tests/cdp/chromium_launcher.sh" --remote-debugging-port="$1" --user-data-dir="$2" \
    --no-first-run about:blank >/dev/null 2>&1 &
  chromium=$!
  until curl -sf --noproxy '*' "http://127.0.0.1:$1/json/version" >/dev/null; do sleep 0.1; done
}

# serve_bench_page: serves bench/cdp over HTTP on a free port and starts a headless Chromium beside
# it; sets $debug_port and $page_url, and ends both (and the profile) when the script exits.
serve_bench_page() {
  page_port=$(free_port)
  debug_port=$(free_port)
  profile=$(mktemp -d)
  /usr/bin/python3 -m http.server "$page_port" --bind 127.0.0.1 --directory "$root/bench/cdp" >/dev/null 2>&1 &
  server=$!
  chromium=""
  trap stop_bench_page EXIT
  start_chromium "$debug_port" "$profile"
  page_url="http://127.0.0.1:$page_port/bench_page.html"
  until curl -sf --noproxy '*' "$page_url" >/dev/null; do sleep 0.1; done
}

stop_bench_page() {
  kill "$server" $chromium 2>/dev/null || true
  [ -z "$chromium" ] || wait "$chromium" 2>/dev/null || true
  rm -rf "$profile"
}
