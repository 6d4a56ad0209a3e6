# SPDX-License-Identifier: MIT
# A small network of our own for the find's tests: a hub namespace with a
# bridge, and one namespace per instrument on it, each with its own D-Bus
# and Avahi daemon (a private /run/avahi-daemon in a mount namespace of its
# own), so nothing of the host's network or daemons is touched.  Sourced by
# the test scripts; everything started is recorded and ended by lab_down,
# which the caller traps on EXIT.
lab_prefix=zf$$
lab_dir=$(mktemp -d /tmp/zemro-find.XXXXXX)
lab_pids=()
lab_spaces=()

lab_ns() { echo "${lab_prefix}$1"; }

lab_down() {
  local pid ns
  for pid in "${lab_pids[@]}"; do kill "$pid" 2>/dev/null && kill -CONT "$pid" 2>/dev/null || true; done
  for pid in "${lab_pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  for ns in "${lab_spaces[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
  rm -rf "$lab_dir"
}

# Whether this machine lets us build the lab: root, network namespaces,
# veth and bridges.  Prints why not.
lab_possible() {
  [ "$(id -u)" -eq 0 ] || { echo "needs root (network namespaces)"; return 1; }
  local probe="${lab_prefix}probe"
  ip netns add "$probe" 2>/dev/null || { echo "cannot create a network namespace"; return 1; }
  if ! ip -n "$probe" link add "${lab_prefix}br" type bridge 2>/dev/null; then
    ip netns del "$probe"; echo "cannot create a bridge"; return 1
  fi
  ip netns del "$probe"
}

# lab_hub ADDRESS/PREFIX: the hub namespace and its bridge.
lab_hub() {
  local ns; ns=$(lab_ns hub)
  ip netns add "$ns"; lab_spaces+=("$ns")
  ip -n "$ns" link set lo up
  ip -n "$ns" link add br0 type bridge
  ip -n "$ns" addr add "$1" brd + dev br0
  ip -n "$ns" link set br0 up
}

# lab_host NAME ADDRESS/PREFIX: a namespace on the hub's bridge.
lab_host() {
  local ns hub; ns=$(lab_ns "$1"); hub=$(lab_ns hub)
  ip netns add "$ns"; lab_spaces+=("$ns")
  ip -n "$ns" link set lo up
  ip link add "${lab_prefix}$1" type veth peer name "${lab_prefix}$1h"
  ip link set "${lab_prefix}$1" netns "$ns"
  ip link set "${lab_prefix}$1h" netns "$hub"
  ip -n "$hub" link set "${lab_prefix}$1h" master br0
  ip -n "$hub" link set "${lab_prefix}$1h" up
  ip -n "$ns" addr add "$2" brd + dev "${lab_prefix}$1"
  ip -n "$ns" link set "${lab_prefix}$1" up
}

# lab_interface NAME: the interface mDNS uses in that namespace.
lab_interface() { if [ "$1" = hub ]; then echo br0; else echo "${lab_prefix}$1"; fi; }

# lab_bus NAME: the D-Bus address of that namespace's daemons.
lab_bus() { echo "unix:path=$lab_dir/$1/bus"; }

# lab_avahi NAME: a D-Bus daemon and an Avahi daemon of that namespace's own.
lab_avahi() {
  local name=$1 ns; ns=$(lab_ns "$1")
  mkdir -p "$lab_dir/$name"
  cat > "$lab_dir/$name/avahi.conf" <<CONF
[server]
host-name=${lab_prefix}-$name
use-ipv4=yes
use-ipv6=no
allow-interfaces=$(lab_interface "$name")
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
CONF
  ip netns exec "$ns" dbus-daemon --system --address="$(lab_bus "$name")" --nofork --nopidfile \
    > "$lab_dir/$name/dbus.log" 2>&1 &
  lab_pids+=($!)
  for _ in $(seq 50); do [ -S "$lab_dir/$name/bus" ] && break; sleep 0.1; done
  # A private /run/avahi-daemon: its pid file and socket are per daemon.
  ip netns exec "$ns" env DBUS_SYSTEM_BUS_ADDRESS="$(lab_bus "$name")" unshare -m --propagation private sh -c \
    'mkdir -p /run/avahi-daemon && mount -t tmpfs tmpfs /run/avahi-daemon &&
     exec avahi-daemon -f "$1" --no-drop-root --no-chroot --no-rlimits --no-proc-title' \
    sh "$lab_dir/$name/avahi.conf" > "$lab_dir/$name/avahi.log" 2>&1 &
  lab_pids+=($!)
  for _ in $(seq 100); do grep -q "Server startup complete" "$lab_dir/$name/avahi.log" && return 0; sleep 0.1; done
  echo "the Avahi daemon of $name did not start:"; cat "$lab_dir/$name/avahi.log"; return 1
}

# lab_run NAME COMMAND...: COMMAND in that namespace, with its D-Bus.
lab_run() {
  local name=$1; shift
  ip netns exec "$(lab_ns "$name")" env DBUS_SYSTEM_BUS_ADDRESS="$(lab_bus "$name")" "$@"
}

# lab_start NAME LOG COMMAND...: as lab_run, in the background, recorded.
# lab_last_pid is COMMAND's own process (ip netns exec and env exec it).
lab_start() {
  local name=$1 log=$2; shift 2
  ip netns exec "$(lab_ns "$name")" env DBUS_SYSTEM_BUS_ADDRESS="$(lab_bus "$name")" "$@" > "$log" 2>&1 &
  lab_pids+=($!)
  lab_last_pid=$!
}
