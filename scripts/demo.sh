#!/usr/bin/env bash
# Builds the `zemro` command and sweeps the built-in emulator: prints a summary
# and writes the plot sweep.svg (and the trace sweep.csv) in the current directory.
# Usage: scripts/demo.sh [build-dir]   (env: CC/CXX, ZEMRO_CMAKE_ARGS)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
"$top/scripts/deps.sh"
cmake -S "$top" -B "$build" -G Ninja ${ZEMRO_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" --target zemro-cli
"$build/zemro" sweep --plot sweep.svg --csv sweep.csv
