#!/usr/bin/env bash
# The installer under Wine, end to end:
#   installer_under_wine.sh <source root> <folder of KestrovaUpdaterCli.exe> <hold-file program>
#                           <work folder> <version> <staging signer>
# builds it with makensis, installs it silently into a folder with a Chinese name, checks the
# files, the install markers, the layout and the shortcuts, updates the installation with its own
# KestrovaUpdaterCli.exe (replacing files below _internal) while another process holds one of them
# open: the update is refused and the installation stays whole; once the file is free the update
# goes through and the updater starts again. Last it removes the installation: the merchant's data
# directory stays. Runs in the Wine prefix named by WINEPREFIX.
set -euo pipefail
SOURCE_ROOT="$1"
BINARIES="$2"
HOLD_FILE="$3"
WORK="$4"
VERSION="$5"
SIGN_STAGING="$6"
WINE=/usr/lib/wine/wine64
: "${WINEPREFIX:?the Wine prefix of the Windows check}"

fail() {
  echo "FAILED: $*" >&2
  exit 1
}
expect_file() { [ -f "$1" ] || fail "missing $1"; }
expect_content() { [ "$(cat "$1")" = "$2" ] || fail "$1 holds '$(cat "$1")', expected '$2'"; }

rm -rf "$WORK"
mkdir -p "$WORK"
"$SOURCE_ROOT/packaging/windows/installer/stage_installation.sh" "$WORK/stage" "$BINARIES"
makensis -V2 -DSTAGE_DIR="$WORK/stage" -DOUT_FILE="$WORK/KestrovaSetup.exe" -DVERSION="$VERSION" \
  "$SOURCE_ROOT/packaging/windows/installer/kestrova.nsi" >"$WORK/makensis.log" ||
  { cat "$WORK/makensis.log"; fail "makensis"; }

WIN_USER="$(whoami)"
USER_DIR="$WINEPREFIX/drive_c/users/$WIN_USER"
NAME="安装测试-$$"
INSTALL="$WINEPREFIX/drive_c/$NAME"
INSTALL_WIN="C:\\$NAME"
DATA="$USER_DIR/AppData/Roaming/Kestrova/ClientData"
START_MENU="$USER_DIR/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Kestrova客户端"
DESKTOP="$USER_DIR/Desktop"
trap 'rm -rf "$INSTALL"' EXIT

# Silent install: /D must come last and unquoted.
"$WINE" "$WORK/KestrovaSetup.exe" /S "/D=$INSTALL_WIN" || fail "the silent install"
for file in KestrovaUpdaterCli.exe unins000.exe unins000.dat; do expect_file "$INSTALL/$file"; done
while IFS= read -r file; do
  case "$file" in '' | '#'*) continue ;; esac
  expect_file "$INSTALL/$file"
done <"$SOURCE_ROOT/packaging/windows/gui_files.txt"
[ ! -e "$INSTALL/Qt6Core.dll" ] || fail "the runtime belongs below _internal"
expect_file "$START_MENU/Kestrova客户端.lnk"
expect_file "$DESKTOP/Kestrova客户端.lnk"

# An update that replaces two runtime files and adds one, staged as the wizard stages it.
STAGING="$DATA/updates/update-9.9.9"
mkdir -p "$STAGING/_internal/platforms"
printf 'Qt6Core of 9.9.9\n' >"$STAGING/_internal/Qt6Core.dll"
printf 'qwindows of 9.9.9\n' >"$STAGING/_internal/platforms/qwindows.dll"
printf 'new in 9.9.9\n' >"$STAGING/_internal/新模块.dll"
entries=""
for path in _internal/Qt6Core.dll _internal/platforms/qwindows.dll _internal/新模块.dll; do
  sum="$(sha256sum "$STAGING/$path" | cut -d' ' -f1)"
  size="$(stat -c %s "$STAGING/$path")"
  entries="$entries${entries:+,}{\"path\":\"$path\",\"sha256\":\"$sum\",\"size\":$size,\"url\":\"\"}"
done
printf '{"format":1,"version":"9.9.9","min_updater_version":"1","full_package_url":"","full_package_sha256":"","full_package_size":0,"files":[%s]}\n' \
  "$entries" >"$STAGING/manifest.json"
STAGING_WIN="C:\\users\\$WIN_USER\\AppData\\Roaming\\Kestrova\\ClientData\\updates\\update-9.9.9"
# The test build trusts only what the test-only key signed, as a real build trusts its publisher.
KEY_WIN="Z:$(printf '%s' "$SOURCE_ROOT/tests/data/update_signing/TEST_ONLY_release_signing_key.pem" | tr / '\\')"
"$WINE" "$SIGN_STAGING" "$STAGING_WIN" "$STAGING_WIN\\manifest.json" "$KEY_WIN" ||
  fail "the staged update could not be signed"
update() {
  "$WINE" "$INSTALL/KestrovaUpdaterCli.exe" --install-dir "$INSTALL_WIN" --staging-dir "$STAGING_WIN" \
    --manifest "$STAGING_WIN\\manifest.json"
}
old_core="$(cat "$INSTALL/_internal/Qt6Core.dll")"
old_qwindows="$(cat "$INSTALL/_internal/platforms/qwindows.dll")"

# Another process holds the second file open without sharing, as a running program holds a DLL.
coproc HOLDER { "$WINE" "$HOLD_FILE" "$INSTALL_WIN\\_internal\\platforms\\qwindows.dll"; }
read -r held <&"${HOLDER[0]}" || true
[ "${held%$'\r'}" = HELD ] || fail "the holder could not open the file: $held"
status=0
output="$(update)" || status=$?
[ "$status" -eq 1 ] || fail "an update over a held file ended with status $status: $output"
case "$output" in "更新失败："*) ;; *) fail "unexpected report: $output" ;; esac
expect_content "$INSTALL/_internal/Qt6Core.dll" "$old_core"
expect_content "$INSTALL/_internal/platforms/qwindows.dll" "$old_qwindows"
exec {HOLDER[1]}>&-
wait "$HOLDER_PID" || fail "the holder"

output="$(update)" || fail "the update once the file is free: $output"
case "$output" in "更新完成，已替换 3 个文件。"*) ;; *) fail "unexpected report: $output" ;; esac
expect_content "$INSTALL/_internal/Qt6Core.dll" "Qt6Core of 9.9.9"
expect_content "$INSTALL/_internal/platforms/qwindows.dll" "qwindows of 9.9.9"
expect_content "$INSTALL/_internal/新模块.dll" "new in 9.9.9"
ls "$INSTALL/_update_backups"/*/_internal/Qt6Core.dll >/dev/null || fail "no backup of Qt6Core.dll"
# The updated installation starts again: its updater answers a usage error with status 2.
status=0
"$WINE" "$INSTALL/KestrovaUpdaterCli.exe" >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "the updated updater ended with status $status"

# Silent removal in place (_?= keeps the uninstaller where it is and waits for it).
"$WINE" "$INSTALL/unins000.exe" /S "_?=$INSTALL_WIN" || fail "the silent removal"
remaining="$(cd "$INSTALL" && find . -mindepth 1 ! -name unins000.exe | sort)"
[ -z "$remaining" ] || fail "left behind: $remaining"
[ ! -e "$START_MENU" ] || fail "the start-menu folder stays"
[ ! -e "$DESKTOP/Kestrova客户端.lnk" ] || fail "the desktop shortcut stays"
expect_file "$STAGING/manifest.json"
echo "installer: installed, updated over a held file, removed; the data directory stays"
