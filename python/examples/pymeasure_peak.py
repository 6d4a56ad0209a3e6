#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A PyMeasure procedure that sweeps the analyzer a number of times and records
the peak of each sweep in a CSV file, run by PyMeasure's Worker.

    PYTHONPATH=build/python /usr/bin/python3 python/examples/pymeasure_peak.py [OUTPUT.csv] [RESOURCE]

Without a resource it starts the emulator (tones at 1 GHz and 2.4 GHz) and ends it afterwards.
"""
import argparse
import contextlib
import logging

from pymeasure.experiment import FloatParameter, IntegerParameter, Procedure, Results, Worker

import zemro
from zemro.pymeasure import ZK9020

log = logging.getLogger(__name__)


class PeakProcedure(Procedure):
    resource = None  # set before the run: a class attribute, not a parameter of the file
    start = FloatParameter("Start frequency", units="Hz", minimum=0, maximum=26.5e9, default=0.5e9)
    stop = FloatParameter("Stop frequency", units="Hz", minimum=0, maximum=26.5e9, default=1.5e9)
    points = IntegerParameter("Sweep points", minimum=2, maximum=1000001, default=1001)
    sweeps = IntegerParameter("Sweeps", minimum=1, maximum=100000, default=5)

    DATA_COLUMNS = ["Sweep", "Peak frequency (Hz)", "Peak level (dBm)"]

    def startup(self):
        self.analyzer = ZK9020(self.resource, query_instr_status=True)
        self.analyzer.start_frequency = self.start
        self.analyzer.stop_frequency = self.stop
        self.analyzer.sweep_points = self.points
        self.analyzer.continuous = False

    def execute(self):
        for sweep in range(self.sweeps):
            frequency, level = self.analyzer.peak()
            self.emit("results", {"Sweep": sweep, "Peak frequency (Hz)": frequency, "Peak level (dBm)": level})
            self.emit("progress", 100 * (sweep + 1) / self.sweeps)
            if self.should_stop():
                break

    def shutdown(self):
        if getattr(self, "analyzer", None) is not None:
            self.analyzer.shutdown()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output", nargs="?", default="peaks.csv", help="the CSV file to write (default peaks.csv)")
    parser.add_argument("resource", nargs="?", help="the analyzer (default: a freshly started emulator)")
    parser.add_argument("--sweeps", type=int, default=5)
    args = parser.parse_args()
    with contextlib.ExitStack() as stack:
        PeakProcedure.resource = args.resource or stack.enter_context(zemro.Emulator()).resource
        procedure = PeakProcedure()
        procedure.sweeps = args.sweeps
        results = Results(procedure, args.output)
        worker = Worker(results)
        worker.start()
        worker.join(timeout=120)
        data = results.data
    print("%d sweeps, peak %.3f GHz at %.1f dBm" % (len(data), data["Peak frequency (Hz)"].median() / 1e9,
                                                  data["Peak level (dBm)"].median()))


if __name__ == "__main__":
    main()
