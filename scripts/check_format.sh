#!/usr/bin/env bash
# Fails when a C++ source of the project does not match .clang-format; names every such file.
# scripts/check_format.sh --fix formats them in place.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
mapfile -d '' sources < <(find src tests bench \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${sources[@]}"
  exit 0
fi
unformatted=0
for source in "${sources[@]}"; do
  if ! clang-format --dry-run --Werror "$source" >/dev/null 2>&1; then
    echo "not formatted: $source"
    unformatted=1
  fi
done
exit "$unformatted"
