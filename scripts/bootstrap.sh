#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the demo need.
# Non-interactive and idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  # toolchain and test frameworks
  cmake ninja-build g++ pkg-config git clang-format googletest libgtest-dev libgmock-dev libbenchmark-dev
  # the Windows check: MinGW-w64, Wine, NSIS; Debian source packages for the Windows libraries
  # (dpkg-source), tclsh for SQLite's single-file source
  g++-mingw-w64-x86-64-posix wine64 nsis dpkg-dev tcl
  # libraries
  qt6-base-dev qt6-base-dev-tools libcurl4-openssl-dev libssl-dev libsqlite3-dev libsqlitecpp-dev
  nlohmann-json3-dev libboost-dev libhowardhinnant-date-dev libcli11-dev libspdlog-dev libfmt-dev
  # the lists' Excel export
  libxlsxwriter-dev
  # run-time data
  tzdata ca-certificates openssl fonts-wqy-microhei
  # Qt's own Chinese texts (确定/取消 on message boxes), colour emoji for the run log's texts
  qt6-translations-l10n fonts-noto-color-emoji
  # real peers for the tests and the demo
  python3 python3-aiosmtpd python3-cryptography chromium xvfb xauth
  # reads the exported workbooks back in the export tests
  python3-openpyxl
  # the update test that watches the updater flush its files
  strace
  # reference tools of the benchmarks
  curl
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

# The Windows check builds its libraries from Debian's source packages: give apt the source
# archives of the Debian archives this machine already uses. Answers whether it added them.
SOURCE_LIST=/etc/apt/sources.list.d/kestrova-deb-src.sources
add_source_archives() {
  if [ -f "$SOURCE_LIST" ] || apt-get source --print-uris -qq sqlite3 >/dev/null 2>&1; then
    return 1
  fi
  echo "bootstrap: adding the Debian source archives"
  for sources in /etc/apt/sources.list.d/*.sources; do
    grep -q 'debian' "$sources" || continue
    sed 's/^Types: deb$/Types: deb-src/' "$sources"
    echo
  done | $SUDO tee "$SOURCE_LIST" >/dev/null
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*debian.*\)$/deb-src \1/p' /etc/apt/sources.list | $SUDO tee -a "$SOURCE_LIST" >/dev/null
  fi
}

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done

sources_added=false
if add_source_archives; then
  sources_added=true
fi
if [ ${#missing[@]} -eq 0 ] && [ "$sources_added" = false ]; then
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
# A fresh machine often runs apt at boot. dpkg's lock is waited for with apt's own time-out; the
# package lists' lock has none, so a command that fails while another apt holds a lock is retried
# for up to ten minutes.
APT=($SUDO apt-get -o DPkg::Lock::Timeout=600)
apt_waiting_for_locks() {
  local deadline=$((SECONDS + 600)) log
  log=$(mktemp)
  until "${APT[@]}" "$@" 2>"$log"; do
    cat "$log" >&2
    if ! grep -q -i 'lock' "$log" || [ "$SECONDS" -ge "$deadline" ]; then
      rm -f "$log"
      return 1
    fi
    echo "bootstrap: another package manager holds a lock; waiting"
    sleep 5
  done
  rm -f "$log"
}
apt_waiting_for_locks update -qq
if [ ${#missing[@]} -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}"
  apt_waiting_for_locks install -y -qq --no-install-recommends "${missing[@]}"
fi
