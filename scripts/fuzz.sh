#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets of fuzz/ (clang, ASan+UBSan) and runs each
# for a bounded time, all at once, on a scratch copy of its seed corpus: the
# committed corpus never grows from a run.  Prints per target the runs, the
# speed, the coverage and the findings; exits non-zero on any crash, leak,
# time-out or out-of-memory.
# Usage: scripts/fuzz.sh [seconds-per-target] [build-dir]   (env: ZEMRO_FUZZ_JOBS, ZEMRO_FUZZ_KEEP)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}
build=${2:-$top/build-fuzz}
jobs=${ZEMRO_FUZZ_JOBS:-$(nproc)}

"$top/scripts/deps.sh" clang libclang-rt-14-dev
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DZEMRO_BUILD_FUZZ=ON \
  -DZEMRO_SANITIZE=address,undefined -DZEMRO_BUILD_TESTS=OFF -DZEMRO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_targets

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zemro-fuzz.XXXXXX")
[ -n "${ZEMRO_FUZZ_KEEP:-}" ] || trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

targets=()
for dir in "$top"/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done

# One process per target, started together and each bounded by its own time.
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$scratch/$t/corpus" "$scratch/$t/findings"
  cp "$top/fuzz/corpus/$t/"* "$scratch/$t/corpus/"
  regressions=()
  [ -d "$top/fuzz/regressions/$t" ] && regressions=("$top/fuzz/regressions/$t")
  (
    cd "$scratch/$t/findings"
    # The known reproducers run first (as inputs, never written to).
    if [ ${#regressions[@]} -gt 0 ]; then
      "$build/fuzz/fuzz_$t" -runs=0 "${regressions[@]}" >"$scratch/$t/regressions.log" 2>&1 ||
        echo "regression reproducer fails" >"$scratch/$t/regressions.failed"
    fi
    exec "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
      -print_final_stats=1 "$scratch/$t/corpus" >"$scratch/$t/log" 2>&1
  ) &
  pids+=($!)
  # Never more processes than jobs at once.
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 0.2; done
done
status=()
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then status[$i]=0; else status[$i]=$?; fi
done

failed=0
printf '%-16s %12s %10s %8s %8s %8s  %s\n' target runs exec/s cov ft corpus findings
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  log=$scratch/$t/log
  stat() { sed -n "s/^stat::$1: *//p" "$log" | tail -1; }
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")
  found=$(find "$scratch/$t/findings" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  verdict="none"
  if [ "$found" -gt 0 ] || [ "${status[$i]}" -ne 0 ]; then
    verdict="$found file(s), exit ${status[$i]}"
    failed=1
  fi
  if [ -e "$scratch/$t/regressions.failed" ]; then verdict="$verdict; a regression reproducer fails"; failed=1; fi
  printf '%-16s %12s %10s %8s %8s %8s  %s\n' "$t" "$(stat number_of_executed_units)" "$(stat average_exec_per_sec)" \
    "${cov:--}" "${ft:--}" "${corp:--}" "$verdict"
done
if [ "$failed" -ne 0 ]; then
  for i in "${!targets[@]}"; do
    t=${targets[$i]}
    if [ "${status[$i]}" -ne 0 ] || [ -e "$scratch/$t/regressions.failed" ]; then
      echo "==== $t" >&2
      [ -e "$scratch/$t/regressions.log" ] && tail -40 "$scratch/$t/regressions.log" >&2
      # The report from its first line: what failed and where.
      grep -vE '^#[0-9]+' "$scratch/$t/log" |
        sed -n '/ERROR: \|check failed\|runtime error/,$p' | grep -v '^stat::' | head -50 >&2
      for f in "$scratch/$t/findings"/*; do
        [ -f "$f" ] && { echo "input $(basename "$f"):" >&2; xxd "$f" | head -20 >&2; }
      done
    fi
  done
  trap - EXIT
  echo "findings kept in $scratch" >&2
  exit 1
fi
