#!/usr/bin/python3
"""A 1 000 001-point trace read three ways on one emulator in one run: from Python
through the zemro binding, through the C library directly (python_bench_c), and
with PyVISA's pure-Python backend over the raw socket.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py [--points N] [--repetitions N]

"read" is ZEMRO_ReadYTrace (a sweep, then the trace); "fetch" the transfer alone
(ZEMRO_FetchYTrace).  PyVISA is called as its documentation shows for a SOCKET
resource: read_termination="\n", then query_binary_values(":TRAC? TRACE1", datatype="d",
container=numpy.array) (the goal is checked against it), and once more with its default
container, a list of floats.  Times are medians of the repetitions, after one warm-up, with
the 10th and 90th percentiles: the machine this runs on may be shared.
"""
import argparse
import os
import statistics
import subprocess
import time

import numpy

import zemro


def _c_program():
    explicit = os.environ.get("ZEMRO_BENCH_C")
    if explicit:
        return explicit
    # Built next to the package in the build tree: <build>/python/python_bench_c.
    return os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(zemro.__file__))), "python_bench_c")


def _timed(function, repetitions):
    function()
    times = []
    for _ in range(repetitions):
        start = time.perf_counter()
        function()
        times.append(time.perf_counter() - start)
    return times


def _median(times):
    return statistics.median(times)


def _spread(times):
    """The 10th and 90th percentiles."""
    if len(times) < 2:
        return times[0], times[0]
    deciles = statistics.quantiles(times, n=10)
    return deciles[0], deciles[-1]


def binding(resource, points, repetitions):
    with zemro.open(resource) as sa:
        sa.number_of_sweeps = points
        out = zemro.trace_array(points)  # what read_y_trace itself allocates

        def read():
            assert sa.read_y_trace("TRACE1", max_time_ms=30000, out=out).size == points

        def fetch():
            assert sa.fetch_y_trace("TRACE1", out=out).size == points

        return _timed(read, repetitions), _timed(fetch, repetitions)


def c_library(resource, points, repetitions):
    done = subprocess.run([_c_program(), resource, str(points), str(repetitions)],
                          capture_output=True, text=True, check=True, timeout=600)
    times = {"read": [], "fetch": []}
    for line in done.stdout.splitlines():
        kind, seconds = line.split()
        times[kind].append(float(seconds))
    return times["read"], times["fetch"]


def pyvisa_py(resource, points, repetitions, container):
    import pyvisa

    manager = pyvisa.ResourceManager("@py")
    instrument = manager.open_resource(resource, read_termination="\n", write_termination="\n", timeout=60000)
    try:
        instrument.write(":SENS:SWE:POIN %d" % points)
        instrument.write("FORM:TRAC REAL,64")

        def fetch():
            values = instrument.query_binary_values(":TRAC? TRACE1", datatype="d", container=container)
            assert len(values) == points

        def read():
            instrument.write(":INIT:IMM")
            instrument.write("*wai")
            fetch()

        return _timed(read, repetitions), _timed(fetch, repetitions)
    finally:
        instrument.close()
        manager.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--points", type=int, default=1000001)
    parser.add_argument("--repetitions", type=int, default=10)
    parser.add_argument("--pyvisa-repetitions", type=int, default=10)
    args = parser.parse_args()
    # A short sweep so that the transfer, not the emulated sweep, is what a read costs.
    with zemro.Emulator(sweep_cap_ms=1) as sim:
        results = {
            "zemro (Python)": binding(sim.resource, args.points, args.repetitions),
            "C library": c_library(sim.resource, args.points, args.repetitions),
            "PyVISA @py": pyvisa_py(sim.resource, args.points, args.pyvisa_repetitions, numpy.array),
            "PyVISA @py list": pyvisa_py(sim.resource, args.points, args.pyvisa_repetitions, list),
        }
    # The transfer alone: a trace that no longer changes, so that no fetch
    # waits for the emulator to compute a sweep (which costs every client the
    # same and hides what the clients themselves cost).
    with zemro.Emulator(sweep_cap_ms=1) as sim:
        with zemro.open(sim.resource) as sa:
            sa.number_of_sweeps = args.points
            sa.read_y_trace("TRACE1", max_time_ms=30000, out=numpy.empty(args.points))
            sa.write_instr_data(":INIT:CONT OFF;:TRAC:MODE VIEW\n")
        frozen = {
            "zemro (Python)": binding(sim.resource, args.points, args.repetitions)[1],
            "C library": c_library(sim.resource, args.points, args.repetitions)[1],
            "PyVISA @py": pyvisa_py(sim.resource, args.points, args.pyvisa_repetitions, numpy.array)[1],
            "PyVISA @py list": pyvisa_py(sim.resource, args.points, args.pyvisa_repetitions, list)[1],
        }
    print("%d points, median of %d (PyVISA %d) after a warm-up, [10th, 90th percentile]"
          % (args.points, args.repetitions, args.pyvisa_repetitions))
    print("%-16s %22s %22s %22s" % ("", "read ms", "fetch ms", "frozen fetch ms"))

    def cell(times):
        low, high = _spread(times)
        return "%7.2f [%6.2f %6.2f]" % (_median(times) * 1e3, low * 1e3, high * 1e3)

    for name, (read, fetch) in results.items():
        print("%-16s %22s %22s %22s" % (name, cell(read), cell(fetch), cell(frozen[name])))
    m = {name: (_median(read), _median(fetch), _median(frozen[name])) for name, (read, fetch) in results.items()}
    python, c, visa = m["zemro (Python)"], m["C library"], m["PyVISA @py"]
    print("binding / C library:     read %.3fx  fetch %.3fx  frozen fetch %.3fx  (goal <= 1.1x)"
          % (python[0] / c[0], python[1] / c[1], python[2] / c[2]))
    print("PyVISA @py / binding:    read %.1fx  fetch %.1fx  frozen fetch %.1fx  (goal >= 50x)"
          % (visa[0] / python[0], visa[1] / python[1], visa[2] / python[2]))

if __name__ == "__main__":
    main()
