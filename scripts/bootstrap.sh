#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the demo need.
# Non-interactive and idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  # toolchain and test frameworks
  cmake ninja-build g++ pkg-config git googletest libgtest-dev libgmock-dev libbenchmark-dev
  # the Windows implementations are compiled for Windows too
  g++-mingw-w64-x86-64-posix
  # libraries
  qt6-base-dev qt6-base-dev-tools libcurl4-openssl-dev libssl-dev libsqlite3-dev libsqlitecpp-dev
  nlohmann-json3-dev libboost-dev libhowardhinnant-date-dev libcli11-dev libspdlog-dev libfmt-dev
  # run-time data
  tzdata ca-certificates openssl fonts-wqy-microhei
  # real peers for the tests and the demo
  python3 python3-aiosmtpd python3-cryptography chromium xvfb xauth
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "bootstrap: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
