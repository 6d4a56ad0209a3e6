#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the library, the emulator and every test, then runs them all.
# Usage: scripts/test.sh [build-dir]   (env: CC/CXX, ZEMRO_SANITIZE, ZEMRO_CMAKE_ARGS)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
extra=()
case "${CXX:-}" in *clang*) extra+=(clang libclang-rt-14-dev) ;; esac
"$top/scripts/deps.sh" "${extra[@]}"
case "${ZEMRO_SANITIZE:-}" in
  *address*) export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$top/tests/support/lsan.supp:print_suppressions=0" ;;
esac
cmake -S "$top" -B "$build" -G Ninja ${ZEMRO_SANITIZE:+-DZEMRO_SANITIZE=$ZEMRO_SANITIZE} ${ZEMRO_CMAKE_ARGS:-}
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300
