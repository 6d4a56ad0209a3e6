# SPDX-License-Identifier: MIT
"""zemro.pymeasure: the analyzer with PyMeasure's Instrument idioms, and the example
procedure that records the peak of each sweep."""
import csv
import os
import subprocess
import sys

import pytest

import zemro

pytest.importorskip("pymeasure")
from zemro.pymeasure import ZK9020  # noqa: E402

EXAMPLE = os.path.join(os.path.dirname(__file__), "..", "examples", "pymeasure_peak.py")


@pytest.fixture
def analyzer(emulator):
    instrument = ZK9020(emulator.resource, reset=True, cache=False)
    yield instrument
    instrument.shutdown()


def test_settings_are_the_drivers_attributes(analyzer):
    analyzer.start_frequency, analyzer.stop_frequency = 0.5e9, 1.5e9
    analyzer.sweep_points = 501
    analyzer.detector = "SAMPLE"
    analyzer.reference_level = -15.0  # a Session property, here too
    # Read back from the instrument (cache off), through the session the instrument holds.
    assert (analyzer.session.frequency_start, analyzer.session.frequency_stop) == (0.5e9, 1.5e9)
    assert analyzer.sweep_points == 501 and analyzer.detector is zemro.DetectorType.SAMPLE
    assert analyzer.query_instrument_status is False and analyzer.reference_level == -15.0
    with pytest.raises(zemro.Error) as caught:
        analyzer.attenuation = 80.0  # the driver's range check, as from a Session
    assert caught.value.code == zemro.ERROR_INVALID_VALUE
    with pytest.raises(TypeError, match="sweep_points|number_of_sweeps"):
        analyzer.sweep_points = "many"
    with pytest.raises(AttributeError):
        analyzer.instrument_model = "other"


def test_instrument_idioms_reach_the_instrument(analyzer):
    assert analyzer.id.startswith("ZOLVEK,ZK9020,")
    assert analyzer.ask("*OPC?").strip() == "1"
    analyzer.write(":SENS:SWE:POIN 201")
    assert analyzer.values("SENS:SWE:POIN?") == [201]
    assert analyzer.sweep_points == 201


def test_sweep_trace_and_peak(analyzer):
    analyzer.start_frequency, analyzer.stop_frequency = 0.5e9, 1.5e9
    analyzer.sweep_points = 1001
    assert analyzer.sweep().size == 1001 and analyzer.frequencies.size == 1001
    frequency, level = analyzer.peak()
    assert abs(frequency - 1e9) <= 1e6 and level == pytest.approx(-20, abs=3)
    assert analyzer.trace(sweep=False).attrs["sweep_points"] == 1001


def test_shutdown_closes_the_session(emulator):
    analyzer = ZK9020(emulator.resource)
    analyzer.shutdown()
    assert analyzer.isShutdown and analyzer.session.handle == 0


def test_example_procedure_records_the_peak_of_each_sweep(tmp_path, emulator):
    out = tmp_path / "peaks.csv"
    done = subprocess.run([sys.executable, EXAMPLE, str(out), emulator.resource, "--sweeps", "3"],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert "3 sweeps, peak 1.000 GHz" in done.stdout
    rows = list(csv.DictReader(line for line in out.read_text().splitlines() if not line.startswith("#")))
    assert [int(row["Sweep"]) for row in rows] == [0, 1, 2]
    for row in rows:
        assert abs(float(row["Peak frequency (Hz)"]) - 1e9) <= 1e6
        assert abs(float(row["Peak level (dBm)"]) + 20) <= 3
