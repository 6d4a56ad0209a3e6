# SPDX-License-Identifier: MIT
"""Exported functions as methods: outputs returned, texts sized, traces into numpy arrays."""
import threading
import time

import numpy
import pytest

import zemro


def test_outputs_are_returned_not_passed(sa):
    sa.configure_frequency_start_stop(0.5e9, 1.5e9)
    assert (sa.frequency_start, sa.frequency_stop) == (0.5e9, 1.5e9)
    sa.configure_frequency_span(2e8)
    assert sa.get_frequency_span() == 2e8
    assert sa.get_band_ratio() == (sa.band_ratio_auto, sa.band_ratio)
    assert sa.get_band_ratio()._fields == ("band_ratio_auto", "band_ratio")
    driver, instrument = sa.revision_query()
    assert driver.startswith("Driver: ZEMRO") and instrument == "2.01.05"
    assert sa.get_trace_name(3) == "TRACE3"


def test_query_marker_gives_position_and_amplitude_of_the_tone(sa):
    sa.configure_frequency_start_stop(0.5e9, 1.5e9)
    sa.read_y_trace("TRACE1")
    sa.marker_search(1, zemro.VAL_MARKER_SEARCH_TYPE_MAX)
    position, amplitude = sa.query_marker(1)
    assert abs(position - 1e9) <= 1e6
    assert amplitude == pytest.approx(-20, abs=3)


def test_read_y_trace_finds_the_1_ghz_tone(sa):
    sa.configure_frequency_start_stop(0.5e9, 1.5e9)
    sa.number_of_sweeps = 2001
    trace = sa.read_y_trace("TRACE1", max_time_ms=5000)
    assert isinstance(trace, numpy.ndarray) and trace.dtype == numpy.float64
    assert trace.shape == (2001,)
    frequencies = numpy.linspace(0.5e9, 1.5e9, trace.size)
    assert abs(frequencies[trace.argmax()] - 1e9) <= 1e9 / 2000
    assert trace.max() == pytest.approx(-20, abs=3)
    assert numpy.median(trace) < -60


def test_read_y_trace_writes_into_the_array_given(sa):
    # Single sweeps: a continuous one moves the trace on whenever a sweep time
    # has passed, and a loaded machine can take that long between the calls.
    sa.sweep_mode_continuous = False
    sa.number_of_sweeps = 401
    out = numpy.full(1000, numpy.nan)
    trace = sa.read_y_trace("TRACE1", out=out)
    assert trace.size == 401 and trace.base is out  # a view of the caller's memory, no copy
    assert not numpy.isnan(out[:401]).any() and numpy.isnan(out[401:]).all()
    fetched = sa.fetch_y_trace("TRACE1")
    assert numpy.array_equal(fetched, trace)
    with pytest.raises(ValueError, match="float64"):
        sa.read_y_trace("TRACE1", out=numpy.zeros(1000, dtype=numpy.float32))
    with pytest.raises(zemro.Error) as caught:
        sa.fetch_y_trace("TRACE1", points=10)  # the trace is longer than the array
    assert caught.value.code == zemro.ERROR_INVALID_PARAMETER


def test_trace_arrays_take_a_trace_and_large_ones_start_on_a_huge_page(sa):
    huge = 2 << 20
    for points in (1, 1001, 600001):
        array = zemro.trace_array(points)
        assert array.dtype == numpy.float64 and array.shape == (points,)
        assert array.flags.c_contiguous and array.flags.writeable
    assert zemro.trace_array(600001).ctypes.data % huge == 0
    sa.number_of_sweeps = 600001
    out = zemro.trace_array(600001)
    trace = sa.read_y_trace("TRACE1", max_time_ms=30000, out=out)
    assert trace.size == 600001 and trace.ctypes.data == out.ctypes.data  # written in place
    fetched = sa.fetch_y_trace("TRACE1")  # into an array of its own making
    assert fetched.size == 600001 and fetched.ctypes.data % huge == 0


def test_read_y_trace_lets_other_threads_run(sa):
    sa.sweep_time = 0.5  # the emulator sweeps for up to 200 ms of it: long enough to see
    done, result = threading.Event(), {}

    def read():
        started = time.monotonic()
        result["trace"] = sa.read_y_trace("TRACE1")
        result["seconds"] = time.monotonic() - started
        done.set()

    reader = threading.Thread(target=read)
    beats = [time.monotonic()]
    reader.start()
    deadline = beats[0] + 30
    while not done.is_set() and time.monotonic() < deadline:
        done.wait(0.002)
        beats.append(time.monotonic())
    reader.join(30)
    assert result["trace"].size == sa.number_of_sweeps
    longest_pause = max(b - a for a, b in zip(beats, beats[1:]))
    assert result["seconds"] > 0.05, "the read was too short to tell"
    assert longest_pause < result["seconds"] / 2  # held GIL: this thread would stop for the whole call


def test_read_instr_data_and_raw_write(sa):
    sa.write_instr_data("*IDN?\n")
    assert sa.read_instr_data(200).startswith(b"ZOLVEK,ZK9020,")


def test_lock_session_pairs(sa):
    sa.lock_session()
    sa.lock_session()
    sa.unlock_session()
    sa.unlock_session()
    with pytest.raises(zemro.Error):
        sa.unlock_session()  # one unlock too many
