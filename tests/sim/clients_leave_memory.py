#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""zemro-sim's resident size returns to its idle figure when its clients leave.

500 raw-socket clients are served at once (no limit), each asks *IDN?, then
all leave; the emulator's RSS must come back within 1 MiB of what it was
before the first one came.  Usage: clients_leave_memory.py ZEMRO_SIM"""
import os
import socket
import subprocess
import sys
import time

CLIENTS = 500
SLACK_KB = 1024


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS")


def threads(pid):
    return len(os.listdir("/proc/%d/task" % pid))


def main(program):
    sim = subprocess.Popen([program, "--max-clients", "0"], stdout=subprocess.PIPE, text=True)
    try:
        port = int(sim.stdout.readline().strip().split("::")[2])
        time.sleep(0.3)
        idle, idle_threads = rss_kb(sim.pid), threads(sim.pid)
        clients = []
        for _ in range(CLIENTS):
            s = socket.create_connection(("127.0.0.1", port), timeout=5)
            s.sendall(b"*IDN?\n")
            if not s.recv(256):
                print("a client was not answered")
                return 1
            clients.append(s)
        busy = rss_kb(sim.pid)
        for s in clients:
            s.close()
        # The emulator joins the threads of ended connections within ~100 ms.
        after, after_threads = busy, threads(sim.pid)
        for _ in range(50):
            time.sleep(0.1)
            after, after_threads = rss_kb(sim.pid), threads(sim.pid)
            if after_threads <= idle_threads and after <= idle + SLACK_KB:
                break
        print("idle %d kB, %d threads; %d clients %d kB; after they left %d kB, %d threads"
              % (idle, idle_threads, CLIENTS, busy, after, after_threads))
        if after_threads > idle_threads or after > idle + SLACK_KB:
            print("FAIL: the memory of clients that left was kept")
            return 1
        return 0
    finally:
        sim.terminate()
        sim.wait(timeout=10)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
