#!/usr/bin/env bash
# The Windows implementations must stay compilable: every win32/ source is compiled for Windows
# with MinGW-w64 (syntax and types only; nothing is linked), and so is every source of core,
# platform and update with a Windows branch. Header-only libraries (and libcurl's headers) come from
# the Debian include folders, after MinGW's own headers.
set -euo pipefail
SOURCE_ROOT="$1"
GENERATED="$2"
COMPILER="${MINGW_CXX:-x86_64-w64-mingw32-g++-posix}"
status=0
while IFS= read -r source; do
  if ! "$COMPILER" -std=c++20 -fsyntax-only -Wall -Wextra -Werror -DUNICODE -D_UNICODE \
       -I"$SOURCE_ROOT/src" -I"$GENERATED" -idirafter /usr/include -idirafter /usr/include/x86_64-linux-gnu "$source"; then
    echo "does not compile for Windows: $source"
    status=1
  fi
done < <({ find "$SOURCE_ROOT/src" -path '*/win32/*.cpp'
           grep -rl --include='*.cpp' '_WIN32' "$SOURCE_ROOT/src/core" "$SOURCE_ROOT/src/platform"
           grep -rl --include='*.cpp' '_WIN32' "$SOURCE_ROOT/src/update"; } | sort -u)
exit $status
