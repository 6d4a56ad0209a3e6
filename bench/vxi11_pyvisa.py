# SPDX-License-Identifier: MIT
"""PyVISA's pure-Python backend on the emulator over VXI-11, for vxi11_bench:
prints the seconds one operation took on average.

usage: /usr/bin/python3 vxi11_pyvisa.py RESOURCE query|trace COUNT
"""
import sys
import time

import numpy
import pyvisa

resource, mode, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
rm = pyvisa.ResourceManager("@py")
inst = rm.open_resource(resource)
inst.timeout = 60000
inst.query("*IDN?")  # the link is made and warm before the clock runs
start = time.perf_counter()
for _ in range(count):
    if mode == "query":
        inst.query(":SENS:FREQ:STAR?")
    else:
        values = inst.query_binary_values(":TRAC? TRACE1", datatype="d", container=numpy.array)
elapsed = time.perf_counter() - start
inst.close()
rm.close()
print("%.9f" % (elapsed / count))
