#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds nothing: runs the C example against a freshly started emulator.
set -euo pipefail
sim=$1 example=$2
out=$(mktemp -d)
"$sim" --port 0 >"$out/sim.txt" 2>"$out/sim.err" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$out"' EXIT
for _ in $(seq 1 100); do
  grep -q SOCKET "$out/sim.txt" 2>/dev/null && break
  sleep 0.05
done
resource=$(grep -m1 SOCKET "$out/sim.txt")
timeout 30 "$example" "$resource" | tee "$out/example.txt"
grep -q '^identification: *ZOLVEK,ZK9020,' "$out/example.txt"
grep -q '^driver revision: *Driver: ZEMRO 1.0, Compiler: ' "$out/example.txt"
grep -q '^instrument error: *0 "No error"' "$out/example.txt"
# A resource with nothing listening: the example fails with the driver's error text.
if timeout 30 "$example" "TCPIP::127.0.0.1::1::SOCKET" 2>"$out/err.txt"; then
  echo "expected a failure for a refused connection"; exit 1
fi
grep -q 'Primary Error: (Hex 0x' "$out/err.txt"
