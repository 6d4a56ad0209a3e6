#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages the build needs, when some are missing.
# As root it runs apt-get; otherwise it prints the one command to run.
# Usage: scripts/deps.sh [extra packages...]
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libcairo2-dev libgtest-dev libgmock-dev libbenchmark-dev binutils locales make man-db
          groff-base  # renders and checks the man pages
          python3-pytest python3-numpy python3-matplotlib python3-pyvisa-py
          python3-cryptography  # the Python test of secure HiSLIP makes its certificates with it
          python3-xarray python3-netcdf4 python3-h5py python3-h5netcdf python3-pymeasure  # the Python tests of traces and PyMeasure
          libtirpc-dev rpcsvc-proto lxi-tools  # VXI-11: ONC RPC, rpcgen, and a client of others for the checks
          libssl-dev  # TLS of HiSLIP's secure connection (OpenSSL)
          libboost-dev  # zemro view's HTTP and WebSocket server (Boost.Beast, header-only)
          chromium python3-websocket  # zemro view's browser test and benchmark (headless, over DevTools)
          libavahi-client-dev  # DNS-SD for the find and the emulator's records, through the Avahi daemon
          avahi-daemon dbus iproute2 util-linux python3-zeroconf  # the find's network test: its daemons, namespaces, a peer
          "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y --no-install-recommends "${missing[@]}" >&2 ||
    { apt-get update >&2 && apt-get install -y --no-install-recommends "${missing[@]}" >&2; }
else
  echo "missing packages; run:  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
