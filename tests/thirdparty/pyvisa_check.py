# SPDX-License-Identifier: MIT
"""The emulator over VXI-11 through PyVISA's pure-Python backend."""
import sys

import pyvisa

resource = sys.argv[1]
rm = pyvisa.ResourceManager("@py")
inst = rm.open_resource(resource)
inst.timeout = 10000
try:
    idn = inst.query("*IDN?").strip()
    assert idn == "ZOLVEK,ZK9020,4711,2.01.05", idn
    print("ok   *IDN?:", idn)
    inst.write(":SWE:POIN 1001")
    values = inst.query_binary_values(":FORM REAL,64;:TRAC:DATA? TRACE1", datatype="d", container=list)
    assert len(values) == 1001, len(values)
    assert all(-200.0 < v < 50.0 for v in values), (min(values), max(values))
    print("ok   binary trace: %d points, %.1f .. %.1f dBm" % (len(values), min(values), max(values)))
finally:
    inst.close()
    rm.close()
