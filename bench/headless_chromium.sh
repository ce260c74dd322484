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
