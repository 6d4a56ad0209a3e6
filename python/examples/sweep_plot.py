#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Sweeps an analyzer from 0 to 3 GHz and saves the trace as a PNG.

    PYTHONPATH=build/python /usr/bin/python3 python/examples/sweep_plot.py [OUTPUT.png] [RESOURCE]

Without a resource it starts the emulator (tones at 1 GHz and 2.4 GHz) and ends it afterwards.
"""
import argparse
import contextlib
import sys

import matplotlib

matplotlib.use("Agg")  # files only, no display needed
import matplotlib.pyplot as plt  # noqa: E402
import numpy  # noqa: E402

import zemro  # noqa: E402


def sweep(resource, start=0.0, stop=3e9, points=1001):
    with zemro.open(resource, query_instr_status=True) as sa:
        sa.configure_frequency_start_stop(start, stop)
        sa.number_of_sweeps = points  # the sweep points, as the driver names them
        sa.reference_level = -10.0
        levels = sa.read_y_trace("TRACE1", max_time_ms=10000)
        # What the instrument holds, not what was asked for.
        return numpy.linspace(sa.frequency_start, sa.frequency_stop, levels.size), levels, sa.reference_level


def plot(frequencies, levels, reference_level, path):
    figure, axes = plt.subplots(figsize=(8, 4.5))
    axes.plot(frequencies / 1e9, levels, linewidth=0.8)
    axes.axhline(reference_level, linestyle="--", color="grey", linewidth=0.8, label="reference level")
    peak = int(levels.argmax())
    axes.annotate("%.3f GHz, %.1f dBm" % (frequencies[peak] / 1e9, levels[peak]),
                  (frequencies[peak] / 1e9, levels[peak]), textcoords="offset points", xytext=(8, -4))
    axes.set_xlabel("Frequency (GHz)")
    axes.set_ylabel("Level (dBm)")
    axes.grid(True, alpha=0.3)
    axes.legend(loc="upper right")
    figure.tight_layout()
    figure.savefig(path, dpi=100)
    plt.close(figure)


def main(argv):
    parser = argparse.ArgumentParser(prog="sweep_plot.py", description=__doc__.splitlines()[0])
    parser.add_argument("output", nargs="?", default="sweep.png", help="the PNG to write (default sweep.png)")
    parser.add_argument("resource", nargs="?",
                        help="the analyzer, e.g. TCPIP::192.168.1.20::inst0::INSTR (default: the emulator)")
    args = parser.parse_args(argv[1:])
    path = args.output
    with contextlib.ExitStack() as stack:
        resource = args.resource or stack.enter_context(zemro.Emulator()).resource
        frequencies, levels, reference_level = sweep(resource)
    plot(frequencies, levels, reference_level, path)
    peak = int(levels.argmax())
    print("%s: %d points, peak %.4g GHz at %.1f dBm" % (path, levels.size, frequencies[peak] / 1e9, levels[peak]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
