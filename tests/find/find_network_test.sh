#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One `zemro find` on a network of our own: three emulators, each in a
# network namespace on a bridge with its own Avahi daemon, found from a hub
# namespace by the VXI-11 broadcast and DNS-SD at once, every transport each
# serves; zemro.find() returns the same records; lxi-tools' `lxi discover`
# (broadcast and --mdns) and python3-zeroconf see the same instruments; an
# emulator that stops answering, or stops, drops out.  Needs root (as in CI),
# ip, dbus-daemon and avahi-daemon; exits 77 (a CTest skip) without them.
# Usage: find_network_test.sh ZEMRO ZEMRO_SIM PYTHON_PACKAGE_DIR ZEROCONF_SCRIPT
set -uo pipefail
zemro=$1 sim=$2 pythonpath=$3 zeroconf_script=$4
python=/usr/bin/python3
here=$(cd "$(dirname "$0")" && pwd)

skip() { echo "SKIP: $*"; exit 77; }
for tool in ip dbus-daemon avahi-daemon unshare lxi "$python"; do
  command -v "$tool" > /dev/null || skip "$tool is not installed (scripts/deps.sh installs it)"
done
"$python" -c "import zeroconf" 2> /dev/null || skip "python3-zeroconf is not installed (scripts/deps.sh installs it)"

. "$here/netns_lab.sh"
trap lab_down EXIT
why=$(lab_possible) || skip "$why"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

lab_hub 10.91.7.1/24
lab_host a 10.91.7.11/24
lab_host b 10.91.7.12/24
lab_host c 10.91.7.13/24
lab_host z 10.91.7.20/24  # zeroconf's: a stack of its own needs no Avahi daemon
for name in hub a b c; do lab_avahi "$name" || exit 1; done

# a and b serve all three transports and advertise them; c serves VXI-11
# and publishes nothing, so only the broadcast can see it.
lab_start a "$lab_dir/a/sim.log" "$sim" --bind 0.0.0.0 --vxi11 --hislip 4880 --port 5025 --idn ZOLVEK,ZK9020,A100,1.0
sim_a=$lab_last_pid
lab_start b "$lab_dir/b/sim.log" "$sim" --bind 0.0.0.0 --vxi11 --hislip 0 --port 0 --idn ZOLVEK,ZK9020,B200,1.0
sim_b=$lab_last_pid
lab_start c "$lab_dir/c/sim.log" "$sim" --bind 0.0.0.0 --vxi11 --no-advertise --idn ZOLVEK,ZK9020,C300,1.0
sim_c=$lab_last_pid
# Each prints its resources once its DNS-SD records are established.
for name in a b c; do
  for _ in $(seq 100); do [ "$(grep -c '^TCPIP' "$lab_dir/$name/sim.log")" -ge 2 ] && break; sleep 0.1; done
  grep -q '^TCPIP' "$lab_dir/$name/sim.log" || { echo "emulator $name did not start:"; cat "$lab_dir/$name/sim.log"; exit 1; }
done
hislip_b=$(sed -n 's/^TCPIP::[^:]*::hislip0,\([0-9]*\)::INSTR$/\1/p' "$lab_dir/b/sim.log")
socket_b=$(sed -n 's/^TCPIP::[^:]*::\([0-9]*\)::SOCKET$/\1/p' "$lab_dir/b/sim.log")

# ---- one find lists every emulator with every transport it serves ---------------------
lab_run hub "$zemro" find --identify --json --timeout 1500 > "$lab_dir/find.json" 2> "$lab_dir/find.err" ||
  fail "zemro find ended with $?: $(cat "$lab_dir/find.err")"
expected="TCPIP::10.91.7.11::inst0::INSTR VXI-11 broadcast+mDNS ZOLVEK,ZK9020,A100,1.0
TCPIP::10.91.7.11::hislip0,4880::INSTR HiSLIP mDNS ZOLVEK,ZK9020,A100,1.0
TCPIP::10.91.7.11::5025::SOCKET socket mDNS ZOLVEK,ZK9020,A100,1.0
TCPIP::10.91.7.12::inst0::INSTR VXI-11 broadcast+mDNS ZOLVEK,ZK9020,B200,1.0
TCPIP::10.91.7.12::hislip0,$hislip_b::INSTR HiSLIP mDNS ZOLVEK,ZK9020,B200,1.0
TCPIP::10.91.7.12::$socket_b::SOCKET socket mDNS ZOLVEK,ZK9020,B200,1.0
TCPIP::10.91.7.13::inst0::INSTR VXI-11 broadcast ZOLVEK,ZK9020,C300,1.0"
records() {
  "$python" -c '
import json, sys
for r in json.load(open(sys.argv[1]))["resources"]:
    print(r["resource"], r["transport"], r["via"], r["identification"])' "$1"
}
got=$(records "$lab_dir/find.json")
[ "$got" = "$expected" ] || fail "zemro find listed
$got
instead of
$expected"
"$python" -c '
import json, sys
notes = json.load(open(sys.argv[1]))["notes"]
sys.exit("notes: %s" % notes if notes else 0)' "$lab_dir/find.json" || fail "the find had notes with both halves running"

# ---- zemro.find() gives the same records, within its time-out plus 100 ms ---------------
lab_run hub env PYTHONPATH="$pythonpath" "$python" - "$lab_dir/find.json" <<'PY' || fail "zemro.find() disagrees with zemro find --json"
import json, sys, time
import zemro
start = time.monotonic()
found = zemro.find(timeout=1500, identify=True)
took = time.monotonic() - start
listed = json.load(open(sys.argv[1]))["resources"]
if [r._asdict() for r in found] != listed:
    sys.exit("zemro.find(): %s\nzemro find --json: %s" % ([r._asdict() for r in found], listed))
if not 1.5 <= took <= 1.6:
    sys.exit("zemro.find(timeout=1500) took %.3f s" % took)
PY

# ---- lxi-tools and zeroconf agree --------------------------------------------------------
lab_run hub lxi discover > "$lab_dir/lxi.txt" 2>&1
for who in A100:10.91.7.11 B200:10.91.7.12 C300:10.91.7.13; do
  grep -q "Found \"ZOLVEK,ZK9020,${who%%:*},1.0\" on address ${who#*:}\$" "$lab_dir/lxi.txt" ||
    fail "lxi discover does not list ${who}: $(cat "$lab_dir/lxi.txt")"
done
lab_run hub lxi discover --mdns > "$lab_dir/lxi-mdns.txt" 2>&1
lxi_services=$(awk '/Found ".*" on address/ {address = $NF} /service on port/ {print address, $1, $NF}' \
  "$lab_dir/lxi-mdns.txt" | sort)
ours_mdns=$("$python" -c '
import json, sys
kinds = {"VXI-11": "vxi-11", "HiSLIP": "hislip", "socket": "scpi-raw"}
for r in json.load(open(sys.argv[1]))["resources"]:
    if "mDNS" in r["via"]:
        port = r["resource"].split("::")[2].replace("hislip0,", "").replace("inst0", "111")
        print(r["address"], kinds[r["transport"]], port)' "$lab_dir/find.json" | sort)
[ "$lxi_services" = "$ours_mdns" ] || fail "lxi discover --mdns saw
$lxi_services
and zemro find
$ours_mdns"
lab_run z "$python" "$zeroconf_script" 3 > "$lab_dir/zeroconf.txt" 2> "$lab_dir/zeroconf.err" ||
  fail "zeroconf: $(cat "$lab_dir/zeroconf.err")"
zeroconf_services=$("$python" -c '
import json, sys
for line in open(sys.argv[1]):
    s = json.loads(line)
    print(s["address"], s["type"][1:-5], s["port"])' "$lab_dir/zeroconf.txt" | sort)
[ "$zeroconf_services" = "$ours_mdns" ] || fail "zeroconf saw
$zeroconf_services
and zemro find
$ours_mdns"

# ---- the loopback network only when asked (a's emulator listens on 0.0.0.0) -----------------
loopback_in_a() {
  lab_run a "$zemro" find --json "$@" 2> /dev/null | "$python" -c '
import json, sys
print(" ".join(sorted({r["address"] for r in json.load(sys.stdin)["resources"]})))'
}
[ "$(loopback_in_a)" = "10.91.7.11 10.91.7.12 10.91.7.13" ] || fail "a plain find in a saw $(loopback_in_a)"
[ "$(loopback_in_a --loopback)" = "10.91.7.11 10.91.7.12 10.91.7.13 127.0.0.1" ] ||
  fail "a find with --loopback in a saw $(loopback_in_a --loopback)"
[ "$(loopback_in_a --loopback-only)" = "127.0.0.1" ] || fail "a find with --loopback-only in a saw $(loopback_in_a --loopback-only)"

# ---- an emulator that stops answering, and one that stops, drop out ------------------------
kill -STOP "$sim_c"
kill -TERM "$sim_b"
wait "$sim_b" 2> /dev/null
# A record's goodbye takes effect a second after it was heard (RFC 6762).
sleep 2
lab_run hub "$zemro" find --json > "$lab_dir/after.json" 2> "$lab_dir/after.err"
kill -CONT "$sim_c"
after=$("$python" -c '
import json, sys
print(" ".join(r["resource"] for r in json.load(open(sys.argv[1]))["resources"]))' "$lab_dir/after.json")
[ "$after" = "TCPIP::10.91.7.11::inst0::INSTR TCPIP::10.91.7.11::hislip0,4880::INSTR TCPIP::10.91.7.11::5025::SOCKET" ] ||
  fail "after b stopped and c stopped answering, zemro find listed: $after"

# ---- without a daemon to ask, the find says so and the broadcast still runs --------------
lab_run hub env DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent "$zemro" find > "$lab_dir/nodaemon.txt" 2>&1
grep -q "mDNS: no Avahi daemon is running" "$lab_dir/nodaemon.txt" || fail "no note without a daemon: $(cat "$lab_dir/nodaemon.txt")"
grep -q "^TCPIP::10.91.7.11::inst0::INSTR" "$lab_dir/nodaemon.txt" || fail "no broadcast without a daemon: $(cat "$lab_dir/nodaemon.txt")"
grep -q "hislip" "$lab_dir/nodaemon.txt" && fail "DNS-SD records without a daemon: $(cat "$lab_dir/nodaemon.txt")"

[ "$failures" -eq 0 ] && echo "every check passed"
exit $((failures > 0))
