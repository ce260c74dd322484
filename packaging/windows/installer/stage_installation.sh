#!/usr/bin/env bash
# Lays out one installation as the installer ships it:
#   stage_installation.sh <stage folder> <folder with KestrovaUpdaterCli.exe> [<GUI build folder>]
# The GUI build folder holds the files of ../gui_files.txt at their paths (the MSVC build after
# windeployqt --dir _internal). Without it, each GUI file is a stand-in that names itself.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
STAGE="$1"
BINARIES="$2"
GUI_BUILD="${3:-}"

rm -rf "$STAGE"
mkdir -p "$STAGE/_internal"
cp "$BINARIES/KestrovaUpdaterCli.exe" "$STAGE/"
while IFS= read -r file; do
  case "$file" in '' | '#'*) continue ;; esac
  mkdir -p "$(dirname "$STAGE/$file")"
  if [ -n "$GUI_BUILD" ]; then
    cp "$GUI_BUILD/$file" "$STAGE/$file"
  else
    printf 'stand-in for %s of the Windows GUI build\n' "$file" >"$STAGE/$file"
  fi
done <"$HERE/../gui_files.txt"
