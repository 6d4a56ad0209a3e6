#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the `zemro` command and sweeps the built-in emulator: prints the
# summary, writes the trace sweep.csv and the plot in three formats
# (sweep.svg, sweep.png, sweep.pdf) and the JSON document sweep.json in the
# current directory, then shows what a refused setting looks like.
# Usage: scripts/demo.sh [build-dir]   (env: CC/CXX, ZEMRO_CMAKE_ARGS)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
"$top/scripts/deps.sh"
cmake -S "$top" -B "$build" -G Ninja ${ZEMRO_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" --target zemro-cli
zemro="$build/zemro"
"$zemro" sweep --plot sweep.svg --csv sweep.csv
"$zemro" sweep --center 2.4G --span 10M --plot sweep.png 2>/dev/null
"$zemro" sweep --center 2.4G --span 10M --plot sweep.pdf 2>/dev/null
"$zemro" sweep --center 1G --span 20M --points 201 --json > sweep.json 2>/dev/null
echo "sweep.json: $(wc -c < sweep.json) bytes"
echo "--- a setting the instrument refuses (exit status 1):"
"$zemro" sweep --start 30G --stop 40G 2>&1 || echo "exit status $?"
