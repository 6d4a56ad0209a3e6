# SPDX-License-Identifier: MIT
"""zemro.Emulator: the emulator program as a child process."""
import os

import numpy
import pytest

import zemro


def test_emulator_serves_its_tones_and_ends_on_exit():
    with zemro.Emulator(tones=[(2e9, -30)], idn="ZOLVEK,ZK9020,7,9.9") as sim:
        assert sim.resource.startswith("TCPIP::127.0.0.1::") and sim.resource.endswith("::SOCKET")
        with zemro.open(sim.resource) as sa:
            assert sa.revision_query().instr_rev == "9.9"
            sa.configure_frequency_start_stop(1e9, 3e9)
            trace = sa.read_y_trace("TRACE1")
        frequencies = numpy.linspace(1e9, 3e9, trace.size)
        assert abs(frequencies[trace.argmax()] - 2e9) <= 2e9 / (trace.size - 1)
        assert trace.max() == pytest.approx(-30, abs=3)
        pid = sim.pid
        assert sim.running
    assert not sim.running
    with pytest.raises(ProcessLookupError):
        os.kill(pid, 0)


def test_emulator_that_cannot_start_says_so(tmp_path):
    with pytest.raises(RuntimeError, match="did not start"):
        zemro.Emulator(program="/bin/true")
