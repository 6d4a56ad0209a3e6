#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Formats the C and C++ sources of the repository with its .clang-format:
# every tracked .c, .cpp and .h file (the fuzzers' seed corpora are data,
# and generated code is never tracked).
# Usage: scripts/format.sh           reformats them in place
#        scripts/format.sh --check   changes nothing; names every difference
#                                    and exits non-zero when there is one
#   (env: CLANG_FORMAT, the program; default clang-format.  The settings were
#    chosen with clang-format 14, Debian's; another version may break lines
#    a little differently.)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

check=0
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac

clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null 2>&1; then
  # Installs it as root, or prints the command that would.
  "$top/scripts/deps.sh" clang-format
fi
command -v "$clang_format" >/dev/null 2>&1 ||
  { echo "format: $clang_format not found; install the Debian package clang-format" >&2; exit 1; }

mapfile -t files < <(git ls-files -- '*.c' '*.cpp' '*.h' ':!:fuzz/corpus/**')
[ ${#files[@]} -gt 0 ] || { echo "format: no C or C++ source found (not a git checkout?)" >&2; exit 1; }

if [ "$check" -eq 1 ]; then
  if ! "$clang_format" --style=file --dry-run -Werror "${files[@]}"; then
    echo "format: the sources above differ from .clang-format; run scripts/format.sh" >&2
    exit 1
  fi
  echo "format: ${#files[@]} files as .clang-format has them"
else
  "$clang_format" --style=file -i "${files[@]}"
fi
