# SPDX-License-Identifier: MIT
"""What a PyVISA user reaches for: open() keywords, timeout, write/read/query, the I/O
trace through logging, the package's own namespace and version, readable docstrings."""
import logging
import os
import pydoc
import re

import numpy
import pytest

import zemro
from zemro import _io_log

SOURCE = os.path.join(os.path.dirname(__file__), "..", "..")


@pytest.mark.parametrize("keywords, expected", [
    ({}, {"cache": True, "simulate": False, "timeout": 10000}),
    ({"timeout": 2500, "cache": False}, {"cache": False, "timeout": 2500}),
    ({"options": {"cache": False, "range_check": False}}, {"cache": False, "range_check": False}),
    ({"options": "Cache=0,QueryInstrStatus=1"}, {"cache": False, "query_instrument_status": True}),
    ({"options": "Cache=0", "query_instr_status": True}, {"cache": False, "query_instrument_status": True}),
])
def test_open_takes_keywords_and_options(emulator, keywords, expected):
    with zemro.open(emulator.resource, reset=True, **keywords) as sa:
        assert {name: getattr(sa, name) for name in expected} == expected


def test_open_simulated_and_closed_again_on_a_refused_timeout():
    with zemro.open("TCPIP::127.0.0.1::1::SOCKET", simulate=True, id_query=False) as sa:
        assert sa.simulate is True
        with pytest.raises(zemro.Error):
            sa.timeout  # a simulated session has no connection to time out
    with pytest.raises(TypeError, match="timeout"):
        zemro.open("TCPIP::127.0.0.1::1::SOCKET", simulate=True, timeout="long")


def test_timeout_in_milliseconds_bounds_a_read(sa):
    sa.timeout = 300.4
    assert sa.timeout == 300
    sa.timeout = None
    assert sa.timeout is None
    for wrong, error in (("1", TypeError), (True, TypeError), (-1, ValueError)):
        with pytest.raises(error):
            sa.timeout = wrong
    sa.timeout = 200
    with pytest.raises(zemro.Error) as caught:
        sa.read()  # nothing was asked
    assert caught.value.code & 0xFFFFFFFF == 0xBFFF0015
    assert sa.query("*OPC?") == "1"


def test_write_read_query_in_pyvisa_words(emulator):
    with zemro.open(emulator.resource, reset=True) as sa:  # cache on
        assert sa.query("*IDN?").startswith("ZOLVEK,ZK9020,")
        sa.number_of_sweeps = 401
        assert sa.write(":SENS:SWE:POIN 201") == len(":SENS:SWE:POIN 201\n")
        # The cache cannot know what the text set, so it asks again.
        assert sa.number_of_sweeps == 201
        sa.write("*IDN?\n")
        assert sa.read().startswith("ZOLVEK,")
        sa.write("FORM:TRAC REAL,64")
        block = sa.query_binary(":TRAC? TRACE1")
        assert block.dtype == numpy.float64 and block.size == 201
        assert numpy.array_equal(block, sa.fetch_y_trace("TRACE1"))


def test_query_binary_refuses_a_reply_that_is_no_block_and_stays_in_step(sa):
    with pytest.raises(ValueError, match="no definite-length block.*ZOLVEK"):
        sa.query_binary("*IDN?")
    assert sa.query("*OPC?") == "1"
    sa.write("FORM:TRAC REAL,64")
    with pytest.raises(ValueError, match="whole number"):
        sa.query_binary(":TRAC? TRACE1", datatype="V3")  # 8008 bytes are no whole number of 3
    assert sa.query("*OPC?") == "1"


def _records(caplog, vi_text):
    assert _io_log.sync()
    return [r.getMessage() for r in caplog.records if r.name == "zemro.io" and vi_text in r.getMessage()]


def test_io_trace_comes_through_logging_by_the_level(sa, caplog):
    caplog.set_level(logging.WARNING, logger="zemro.io")
    sa.query("*OPC?")
    assert _io_log.sync()
    assert not [r for r in caplog.records if r.name == "zemro.io"]
    caplog.set_level(logging.DEBUG, logger="zemro.io")
    sa.query("*IDN?")
    assert _io_log.sync()
    lines = [r for r in caplog.records if r.name == "zemro.io"]
    sent = [r for r in lines if r.zemro_op == "write" and r.getMessage().endswith('"*IDN?\\n"')]
    got = [r for r in lines if r.zemro_op == "read" and '"ZOLVEK,ZK9020,' in r.getMessage()]
    assert len(sent) == 1 and len(got) == 1
    assert sent[0].levelno == logging.DEBUG and sent[0].zemro_direction == ">" and sent[0].zemro_bytes == 6
    # The line of the ZEMRO_IO_TRACE file: time, I/O handle, operation, direction, size, status, bytes.
    assert re.match(r'^\d{4}-\d\d-\d\dT[\d:.]+ vi=0x[0-9A-F]{8} write > 6 VI_SUCCESS "\*IDN\?\\n"$',
                    sent[0].getMessage())
    assert "ZEMRO_IO_TRACE" not in os.environ  # no child process inherits the pipe's name


def test_the_package_exposes_its_own_names_and_version():
    public = [name for name in dir(zemro) if not name.startswith("_")]
    assert not {"ctypes", "numpy", "collections", "enum", "inspect", "threading", "warnings",
                "difflib", "re"} & set(public)
    assert set(public) - set(zemro.__all__) <= {"emulator", "pymeasure"}  # submodules, once imported
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as f:
        version = re.search(r"project\(zemro VERSION (\S+)", f.read()).group(1)
    assert zemro.__version__ == version


def test_docstrings_read_like_a_reference():
    doc = zemro.Session.configure_frequency_start_stop.__doc__
    for section in ("Parameters\n----------\nstart_frequency : float", "Raises\n------\nError",
                    "Notes\n-----\nSends \":SENS:FREQ:STAR"):
        assert section in doc
    doc = zemro.Session.get_band_ratio.__doc__
    assert "Returns\n-------\nband_ratio_auto : bool" in doc and "band_ratio : int" in doc
    assert zemro.Session.video_bandwidth.__doc__.startswith("float, Hz, 1 to 50e6")
    assert zemro.Session.detector_type.__doc__.startswith("int") and "SAMPLE=4" in zemro.Session.detector_type.__doc__
    assert "(read-only)" in zemro.Session.instrument_model.__doc__
    assert "milliseconds" in zemro.Session.timeout.__doc__
    page = pydoc.render_doc(zemro.Session, renderer=pydoc.plaintext)
    assert "frequency_start" in page and "float, Hz" in page and "query_binary" in page
