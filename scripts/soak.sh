#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Soaks the emulator: zemro-sim on loopback with --sweep-cap 20, one client
# (scripts/soak_client.c, built here) sweeping and fetching a trace in a loop
# over the raw socket, now and then on a new connection.  Samples the
# emulator's resident memory from /proc every few seconds, prints the
# figures, and fails when it grew more than 256 kB past the warm-up.
# Usage: scripts/soak.sh [seconds] [build-dir]
#   (env: ZEMRO_SOAK_POINTS, default 1001; ZEMRO_SOAK_RECONNECT, rounds per
#    connection, default 1000; ZEMRO_SOAK_INTERVAL, seconds between samples, default 10)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
build=${2:-$top/build}
points=${ZEMRO_SOAK_POINTS:-1001}
reconnect=${ZEMRO_SOAK_RECONNECT:-1000}
interval=${ZEMRO_SOAK_INTERVAL:-10}
limit_kb=256
# The first tenth of the run (at least one sample, at most 60 s) fills the
# caches, pools and buffers that a steady run then reuses.
warmup=$(( seconds / 10 ))
[ "$warmup" -lt "$interval" ] && warmup=$interval
[ "$warmup" -gt 60 ] && warmup=60
[ "$seconds" -gt "$warmup" ] || { echo "soak: run at least $((warmup + 1)) s" >&2; exit 2; }
sim=$build/zemro-sim
[ -x "$sim" ] || { echo "soak: $sim not found (build first, or name the build directory)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/zemro-soak.XXXXXX")
sim_pid=
client_pid=
finish() {
  # Only the processes started here, by their ids.
  [ -n "$client_pid" ] && kill "$client_pid" 2>/dev/null || true
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  [ -n "$client_pid" ] && wait "$client_pid" 2>/dev/null || true
  [ -n "$sim_pid" ] && wait "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

cc -O2 -o "$work/soak_client" "$top/scripts/soak_client.c"

"$sim" --port 0 --sweep-cap 20 >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
resource=
for _ in $(seq 1 100); do
  resource=$(grep -m1 '::SOCKET$' "$work/sim.out" || true)
  [ -n "$resource" ] && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$resource" ] || { echo "soak: zemro-sim did not start: $(cat "$work/sim.err")" >&2; exit 1; }
port=${resource#TCPIP::127.0.0.1::}
port=${port%%::SOCKET}

rss_kb() { awk '$1 == "VmRSS:" { print $2 }' "/proc/$sim_pid/status"; }
threads() { awk '$1 == "Threads:" { print $2 }' "/proc/$sim_pid/status"; }

"$work/soak_client" 127.0.0.1 "$port" "$seconds" "$points" "$reconnect" >"$work/client.out" 2>&1 &
client_pid=$!
echo "soak: $resource, $points points, $seconds s, a new connection every $reconnect rounds"
printf '%8s %10s %8s\n' seconds rss_kB threads
printf '%8d %10d %8s\n' 0 "$(rss_kb)" "$(threads)"
base=
peak=0
elapsed=0
while [ "$elapsed" -lt "$seconds" ]; do
  step=$interval
  [ $((elapsed + step)) -gt "$seconds" ] && step=$((seconds - elapsed))
  sleep "$step"
  elapsed=$((elapsed + step))
  kill -0 "$client_pid" 2>/dev/null || [ "$elapsed" -ge "$seconds" ] || break
  rss=$(rss_kb)
  printf '%8d %10d %8s\n' "$elapsed" "$rss" "$(threads)"
  if [ -z "$base" ] && [ "$elapsed" -ge "$warmup" ]; then base=$rss; fi
  [ -n "$base" ] && [ "$rss" -gt "$peak" ] && peak=$rss
done
client_status=0
wait "$client_pid" || client_status=$?
client_pid=
cat "$work/client.out"
[ "$client_status" -eq 0 ] || { echo "soak: the client failed (exit $client_status)" >&2; exit 1; }
[ -n "$base" ] || { echo "soak: the run ended before the warm-up did" >&2; exit 1; }
growth=$((peak - base))
echo "soak: resident memory after the ${warmup} s warm-up: $base kB, peak $peak kB, growth $growth kB (limit $limit_kb kB)"
if [ "$growth" -gt "$limit_kb" ]; then
  echo "soak: FAILED: the emulator's memory grew by $growth kB" >&2
  exit 1
fi
echo "soak: passed"
