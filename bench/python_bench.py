#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A 1 000 001-point trace read three ways on one emulator in one run: from Python
through the zemro binding, through the C library directly (python_bench_c), and
with PyVISA's pure-Python backend over the raw socket.

    PYTHONPATH=build-rel/python /usr/bin/python3 bench/python_bench.py [--points N] [--rounds N] [--block N]

Four situations, each on an emulator of its own (sweeps capped at 1 ms):
  transfer      a trace the instrument holds (":INIT:CONT OFF;:TRAC:MODE VIEW"),
                fetched: ZEMRO_FetchYTrace, the transfer alone;
  fetch         the instrument sweeping continuously, so that nearly every fetch
                gets a newer sweep;
  read          single sweeps (":INIT:CONT OFF"): ZEMRO_ReadYTrace, a sweep and
                then its trace, as a test program reads one;
  read, sweeping  the same while the instrument sweeps continuously, where the
                start first completes the sweep under way.
The clients take turns in rounds, each making a block of calls back to back (as a
test program reading trace after trace does) in an order that rotates every round,
so that a machine whose load changes during the run slows them alike; a ratio is the
median over the rounds of the ratio of the two blocks' medians.  PyVISA is called as
its documentation shows for a SOCKET resource: read_termination="\\n", then query_binary_values(":TRAC? TRACE1",
datatype="d", container=numpy.array) (--pyvisa-list adds its default container, a
list of floats); a read writes ":INIT:IMM" and "*wai" first, as the library does.
Times are medians after one warm-up call each, with the 10th and 90th percentiles.
The goals compare the clients on the transfer: in the other rows every client also
waits, alike, for the emulated instrument's own work.
Then the binding's own share: fetch_y_trace against the same C function called
straight through ctypes on one session, alternating call by call.
Last, attribute calls: a cached get of reference_level and a set of the value it
already has (which the cache keeps from the instrument), from Python as a property
and from C (ZEMRO_GetAttributeViReal64 / ZEMRO_SetAttributeViReal64), each timed
over a block of calls and divided (the Python figure includes its loop's ~20 ns; the
property calls ZEMRO_GetCachedAttributeViReal64 / ZEMRO_SetCachedAttributeViReal64,
which the cache answers here, and the full functions only for what it cannot answer);
the goal is at most 0.8 us per Python call.  --only attributes runs this part alone.
"""
import argparse
import ctypes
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


class Client:
    def run_block(self, operation, calls):
        return [self.run(operation) for _ in range(calls)]


class Binding(Client):
    name = "zemro (Python)"

    def __init__(self, resource, points):
        self.session = zemro.open(resource)
        self.session.number_of_sweeps = points
        self.out = zemro.trace_array(points)  # what read_y_trace itself allocates
        self.points = points

    def run(self, operation):
        start = time.perf_counter()
        if operation == "read":
            got = self.session.read_y_trace("TRACE1", max_time_ms=30000, out=self.out)
        else:
            got = self.session.fetch_y_trace("TRACE1", out=self.out)
        took = time.perf_counter() - start
        assert got.size == self.points
        return took

    def close(self):
        self.session.close()


class CLibrary(Client):
    """python_bench_c, asked for a block of calls at a time; it times each call itself."""
    name = "C library"

    def __init__(self, resource, points):
        self.process = subprocess.Popen([_c_program(), resource, str(points)], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True, bufsize=1)

    def run_block(self, operation, calls):
        self.process.stdin.write("%s %d\n" % (operation, calls))
        self.process.stdin.flush()
        times = []
        for _ in range(calls):
            line = self.process.stdout.readline()
            if not line:
                raise RuntimeError("python_bench_c ended (exit status %s)" % self.process.wait(timeout=10))
            times.append(float(line))
        return times

    def close(self):
        self.process.stdin.close()
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class PyVisa(Client):
    def __init__(self, resource, points, container):
        import pyvisa

        self.name = "PyVISA @py" if container is numpy.array else "PyVISA @py list"
        self.container = container
        self.points = points
        self.manager = pyvisa.ResourceManager("@py")
        self.instrument = self.manager.open_resource(resource, read_termination="\n", write_termination="\n",
                                                     timeout=60000)
        self.instrument.write(":SENS:SWE:POIN %d" % points)
        self.instrument.write("FORM:TRAC REAL,64")

    def run(self, operation):
        start = time.perf_counter()
        if operation == "read":
            self.instrument.write(":INIT:IMM")
            self.instrument.write("*wai")
        values = self.instrument.query_binary_values(":TRAC? TRACE1", datatype="d", container=self.container)
        took = time.perf_counter() - start
        assert len(values) == self.points
        return took

    def close(self):
        self.instrument.close()
        self.manager.close()


# name, operation, what the instrument is told before the clients start
SITUATIONS = [
    ("transfer", "fetch", ":INIT:CONT OFF;:TRAC:MODE VIEW\n"),
    ("fetch", "fetch", None),
    ("read", "read", ":INIT:CONT OFF\n"),
    ("read, sweeping", "read", None),
]


def measure(situation, points, rounds, block, pyvisa_list):
    name, operation, state = situation
    times = {}
    with zemro.Emulator(sweep_cap_ms=1) as sim:
        clients = [Binding(sim.resource, points)]
        try:
            # A sweep's trace first, so that a held trace is a full one.
            clients[0].session.read_y_trace("TRACE1", max_time_ms=30000, out=clients[0].out)
            if state:
                clients[0].session.write_instr_data(state)
            clients.append(CLibrary(sim.resource, points))
            clients.append(PyVisa(sim.resource, points, numpy.array))
            if pyvisa_list:
                clients.append(PyVisa(sim.resource, points, list))
            for client in clients:
                client.run_block(operation, 1)  # warm-up
                times[client.name] = []
            for round_ in range(rounds):
                shift = round_ % len(clients)
                for client in clients[shift:] + clients[:shift]:
                    times[client.name].append(client.run_block(operation, block))
        finally:
            for client in clients:
                client.close()
    return times


def wrapper_cost(points, pairs):
    """The binding's own share: fetch_y_trace against ZEMRO_FetchYTrace called
    straight through ctypes, on the same session and held trace, call by call
    (so that both meet the same machine), as the median of each pair's ratio."""
    from zemro import _lib

    with zemro.Emulator(sweep_cap_ms=1) as sim:
        binding = Binding(sim.resource, points)
        try:
            binding.session.read_y_trace("TRACE1", max_time_ms=30000, out=binding.out)
            binding.session.write_instr_data(":INIT:CONT OFF;:TRAC:MODE VIEW\n")
            vi = binding.session._session()
            levels = binding.out.ctypes.data_as(ctypes.POINTER(ctypes.c_double))
            actual = ctypes.c_int32(0)

            def direct():
                start = time.perf_counter()
                status = _lib.ZEMRO_FetchYTrace(vi, b"TRACE1", binding.out.size, ctypes.byref(actual), levels)
                took = time.perf_counter() - start
                assert status >= 0 and actual.value == points
                return took

            direct(), binding.run("fetch")  # warm-up
            pairs_taken = []
            for i in range(pairs):
                if i % 2:
                    b, d = binding.run("fetch"), direct()
                else:
                    d, b = direct(), binding.run("fetch")
                pairs_taken.append((b, d))
        finally:
            binding.close()
    return pairs_taken


def attribute_costs(rounds, calls):
    """Seconds per cached get and per unchanged set, Python and C, one figure per round."""
    costs = {(who, op): [] for who in ("Python", "C") for op in ("get", "set")}
    with zemro.Emulator() as sim:
        session = zemro.open(sim.resource)
        c = CLibrary(sim.resource, 1001)
        try:
            session.reference_level = -10.0
            level = session.reference_level
            repeat = range(calls)

            def python(op):
                start = time.perf_counter()
                if op == "get":
                    for _ in repeat:
                        session.reference_level
                else:
                    for _ in repeat:
                        session.reference_level = level
                return (time.perf_counter() - start) / calls

            def in_c(op):
                c.process.stdin.write("%s %d\n" % (op, calls))
                c.process.stdin.flush()
                return float(c.process.stdout.readline())

            for op in ("get", "set"):  # warm-up
                python(op), in_c(op)
            for round_ in range(rounds):
                for op in ("get", "set"):
                    if round_ % 2:
                        costs["Python", op].append(python(op))
                        costs["C", op].append(in_c(op))
                    else:
                        costs["C", op].append(in_c(op))
                        costs["Python", op].append(python(op))
        finally:
            c.close()
            session.close()
    return costs


def print_attribute_costs(rounds, calls):
    costs = attribute_costs(rounds, calls)
    print("attribute calls, %d rounds of %d calls; median us per call [10th, 90th percentile]" % (rounds, calls))
    for op, what in (("get", "cached get"), ("set", "set, value unchanged")):
        cells = []
        for who in ("Python", "C"):
            low, high = _spread(costs[who, op])
            cells.append("%s %.3f [%.3f %.3f]" % (who, statistics.median(costs[who, op]) * 1e6, low * 1e6, high * 1e6))
        ratio = statistics.median(p / c for p, c in zip(costs["Python", op], costs["C", op]))
        print("  %-22s %s   %s   Python/C %.1fx" % (what, cells[0], cells[1], ratio))
    print("goal: at most 0.8 us per Python call")


def _spread(times):
    """The 10th and 90th percentiles."""
    if len(times) < 2:
        return times[0], times[0]
    deciles = statistics.quantiles(times, n=10)
    return deciles[0], deciles[-1]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--points", type=int, default=1000001)
    parser.add_argument("--rounds", type=int, default=20)
    parser.add_argument("--block", type=int, default=5, help="calls per client and round")
    parser.add_argument("--pyvisa-list", action="store_true", help="also PyVISA with its default container")
    parser.add_argument("--only", choices=("traces", "attributes"), help="run one part of the benchmark")
    parser.add_argument("--attribute-calls", type=int, default=2000, help="calls per attribute block")
    parser.add_argument("--attribute-rounds", type=int, default=200, help="rounds of attribute blocks")
    args = parser.parse_args()
    if args.only != "traces":
        print_attribute_costs(args.attribute_rounds, args.attribute_calls)
    if args.only == "attributes":
        return
    results = [(situation[0], measure(situation, args.points, args.rounds, args.block, args.pyvisa_list))
               for situation in SITUATIONS]
    names = list(results[0][1])
    print("%d points, %d rounds of %d calls after a warm-up; median ms [10th, 90th percentile]"
          % (args.points, args.rounds, args.block))
    print("%-16s" % "" + "".join("%26s" % name for name in names) + "%12s%14s" % ("binding/C", "PyVISA/bind."))

    def cell(blocks):
        times = [t for b in blocks for t in b]
        low, high = _spread(times)
        return "%9.2f [%6.2f %6.2f]" % (statistics.median(times) * 1e3, low * 1e3, high * 1e3)

    def ratio(over, under):
        return statistics.median(statistics.median(a) / statistics.median(b) for a, b in zip(over, under))

    for name, times in results:
        binding, c, visa = times["zemro (Python)"], times["C library"], times["PyVISA @py"]
        to_c, visa_to = ratio(binding, c), ratio(visa, binding)
        print("%-16s" % name + "".join("%26s" % cell(times[n]) for n in names) + "%11.3fx%13.1fx" % (to_c, visa_to))
    pairs = wrapper_cost(args.points, 10 * args.rounds)
    print("the binding's own share, held trace, %d pairs: fetch_y_trace %.2f ms, ZEMRO_FetchYTrace through ctypes"
          " %.2f ms, median ratio %.3fx" % (len(pairs), statistics.median(b for b, _ in pairs) * 1e3,
                                            statistics.median(d for _, d in pairs) * 1e3,
                                            statistics.median(b / d for b, d in pairs)))
    print("goals: binding/C <= 1.1x, PyVISA/binding >= 50x on the transfer; the other rows add what the")
    print("emulated instrument itself takes (a new 8 MB sweep for nearly every call, a read's 1 ms sweep),")
    print("which every client waits for alike")


if __name__ == "__main__":
    main()
