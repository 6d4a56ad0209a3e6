# SPDX-License-Identifier: MIT
"""zemro view's speed in Debian's headless chromium: 10 001 points, a sweep
every 20 ms from zemro-sim, the page drawing what comes.

  /usr/bin/python3 bench/view_bench.py build/zemro build/zemro-sim [SECONDS] [SCRATCH_DIR]

Prints the updates the page drew per second, the sweeps the server sent and
skipped, zemro view's CPU time as a share of one core (from /proc, user and
system), and the latency from a sweep's end in zemro view to the canvas
drawn with it (median and 95th percentile; both clocks are the machine's).
The goals: 30 updates/s or more, under 10% of one core, a median under 50 ms."""
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "tools"))
import view_harness  # noqa: E402

POINTS = 10001
SWEEP_S = 0.020


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    zemro, zemro_sim = sys.argv[1:3]
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 10.0
    scratch = sys.argv[4] if len(sys.argv) > 4 else tempfile.mkdtemp(prefix="view-bench-")
    os.makedirs(scratch, exist_ok=True)
    if view_harness.chromium_binary() is None or view_harness.websocket is None:
        print("chromium or python3-websocket is not installed")
        return 77
    sim = view = browser = None
    try:
        # Sweeps of 20 ms: the sweep time asked for, and the emulator's cap on it.
        sim, resource, host, port = view_harness.start_sim(zemro_sim, scratch, "--sweep-cap", str(int(SWEEP_S * 1000)))
        view_harness.scpi_query(host, port, ":SENS:SWE:POIN %d;:SENS:SWE:TIME %g;:SENS:SWE:POIN?" % (POINTS, SWEEP_S))
        view, url = view_harness.start_view(zemro, scratch, "--resource", resource)
        browser = view_harness.Browser(scratch)
        browser.navigate(url)
        browser.wait_for("window.zemroView && window.zemroView.lastPoints === %d" % POINTS, what="a 10 001-point sweep")
        time.sleep(1.0)  # past the first frames' start-up costs

        start = time.monotonic()
        cpu0 = cpu_seconds(view.process.pid)
        drawn0, seq0 = browser.evaluate("[window.zemroView.drawn, window.zemroView.lastSequence]")
        browser.evaluate("window.zemroView.latencies.length = 0")
        time.sleep(seconds)
        drawn1, seq1, latencies = browser.evaluate(
            "[window.zemroView.drawn, window.zemroView.lastSequence, window.zemroView.latencies.slice()]")
        cpu1 = cpu_seconds(view.process.pid)
        wall = time.monotonic() - start

        latencies.sort()
        print("points:            %d, sweep time %g ms" % (POINTS, SWEEP_S * 1000))
        print("sweeps served:     %.1f /s" % ((seq1 - seq0) / wall))
        print("page updates:      %.1f /s (goal >= 30)" % ((drawn1 - drawn0) / wall))
        print("zemro view CPU:    %.1f %% of one core (goal < 10 %%)" % (100 * (cpu1 - cpu0) / wall))
        if latencies:
            print("latency, median:   %.1f ms (goal < 50 ms)" % statistics.median(latencies))
            print("latency, 95th pct: %.1f ms" % latencies[int(0.95 * (len(latencies) - 1))])
        return 0
    finally:
        if browser:
            browser.close()
        if view:
            view.stop()
        if sim:
            sim.stop()


if __name__ == "__main__":
    sys.exit(main())
