#!/bin/sh
# Debian's Chromium for tests, used as CHROME_PATH: headless, no background traffic, and as root
# without the sandbox (Chromium refuses to start as root with it). The product never adds these.
no_sandbox=""
if [ "$(id -u)" = "0" ]; then
  no_sandbox="--no-sandbox"
fi
exec /usr/bin/chromium --headless=new $no_sandbox \
  --disable-gpu --disable-dev-shm-usage \
  --disable-background-networking --disable-component-update --disable-sync --disable-default-apps \
  --disable-extensions --disable-features=Translate,MediaRouter,OptimizationHints --metrics-recording-only \
  --no-service-autorun --password-store=basic --use-mock-keychain \
  "$@"
