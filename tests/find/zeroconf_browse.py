# SPDX-License-Identifier: MIT
"""Browses DNS-SD with python3-zeroconf (a stack nobody here wrote) for a while and prints
what it resolved to IPv4 as JSON lines: {"type", "address", "port"}.  Usage: zeroconf_browse.py SECONDS"""
import json
import sys
import time

from zeroconf import IPVersion, ServiceBrowser, ServiceStateChange, Zeroconf

TYPES = ["_lxi._tcp.local.", "_vxi-11._tcp.local.", "_hislip._tcp.local.", "_scpi-raw._tcp.local."]


def main():
    seconds = float(sys.argv[1])
    zc = Zeroconf()
    seen = []

    def changed(zeroconf, service_type, name, state_change):
        if state_change is ServiceStateChange.Added:
            seen.append((service_type, name))

    ServiceBrowser(zc, TYPES, handlers=[changed])
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        time.sleep(0.1)
    out = set()
    for service_type, name in list(seen):
        info = zc.get_service_info(service_type, name, timeout=2000)
        if info is None:
            continue
        for address in info.parsed_addresses(IPVersion.V4Only):
            out.add((service_type.replace(".local.", ""), address, info.port))
    zc.close()
    for t, a, p in sorted(out):
        print(json.dumps({"type": t, "address": a, "port": p}))


if __name__ == "__main__":
    main()
