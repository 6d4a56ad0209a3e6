#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Serves the emulator over VXI-11 on 127.0.0.1 (portmapper on port 111) and
# drives it with one third-party client.
# Usage: vxi11_peers.sh ZEMRO_SIM lxi|pyvisa
# Exit 77 (skipped) when the client is not installed or port 111 cannot be had.
set -euo pipefail
sim=$1 peer=$2
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3   # Debian's modules are seen by Debian's interpreter only
case $peer in
  lxi) command -v lxi >/dev/null || { echo "lxi-tools is not installed (scripts/deps.sh)"; exit 77; } ;;
  pyvisa) "$python" -c 'import pyvisa, pyvisa_py, numpy' 2>/dev/null ||
    { echo "python3-pyvisa-py is not installed (scripts/deps.sh)"; exit 77; } ;;
esac

out=$(mktemp) pid=
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; rm -f "$out"; }
trap cleanup EXIT
"$sim" --vxi11 --bind 127.0.0.1 --idn "ZOLVEK,ZK9020,4711,2.01.05" >"$out" 2>&1 &
pid=$!
for _ in $(seq 100); do grep -q INSTR "$out" && break; kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
resource=$(grep INSTR "$out" || true)
if [ -z "$resource" ]; then
  cat "$out"
  echo "the emulator could not serve VXI-11 on 127.0.0.1 (port 111 needs root, or a free port 111)"
  exit 77
fi
[ "$resource" = "TCPIP::127.0.0.1::inst0::INSTR" ] || { echo "unexpected resource: $resource"; exit 1; }

expect() {  # expect WHAT GOT WANT
  if [ "$2" != "$3" ]; then echo "FAIL $1: got '$2', want '$3'"; exit 1; fi
  echo "ok   $1: $2"
}
case $peer in
  lxi)
    expect '*IDN?' "$(lxi scpi -a 127.0.0.1 -t 5 '*IDN?')" "ZOLVEK,ZK9020,4711,2.01.05"
    lxi scpi -a 127.0.0.1 -t 5 ':SENS:FREQ:CENT 1.25GHZ'
    expect 'a setting and its query' "$(lxi scpi -a 127.0.0.1 -t 5 ':SENS:FREQ:CENT?')" "1250000000"
    ;;
  pyvisa)
    "$python" "$here/pyvisa_check.py" "$resource"
    ;;
esac
