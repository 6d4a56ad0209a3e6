# SPDX-License-Identifier: MIT
"""Sessions, options, attributes as properties and by id, and errors, against the emulator."""
import ctypes
import logging
import os
import warnings

import pytest

import zemro


def test_session_closes_at_the_end_of_a_with_block(emulator):
    with zemro.open(emulator.resource) as sa:
        vi = sa.handle
        assert vi != 0
        assert sa.instrument_manufacturer == "ZOLVEK"
    assert sa.handle == 0
    # The C session is really gone, not only forgotten here.
    value = ctypes.c_int32()
    assert zemro._lib.ZEMRO_GetAttributeViInt32(vi, b"", zemro.ATTR_NUMBER_OF_SWEEPS, ctypes.byref(value)) < 0
    with pytest.raises(ValueError, match="closed"):
        sa.frequency_start
    sa.close()  # a second close does nothing


@pytest.mark.parametrize("options, text", [
    ({}, ""),
    ({"simulate": True, "cache": False}, "Simulate=1,Cache=0"),
    ({"range_check": False, "query_instr_status": True}, "RangeCheck=0,QueryInstrStatus=1"),
    ({"driver_setup": "Model=ZK9020,Trace=1", "record_coercions": 1}, "RecordCoercions=1,DriverSetup=Model=ZK9020,Trace=1"),
])
def test_keyword_options_make_the_option_string(options, text):
    assert zemro._option_string(options) == text


def test_simulated_session_needs_no_instrument():
    # Nothing listens on port 1: only a simulated session opens there.
    with zemro.open("TCPIP::127.0.0.1::1::SOCKET", simulate=True, cache=False, range_check=True) as sa:
        assert sa.simulate is True and sa.cache is False and sa.range_check is True
        sa.frequency_start = 2.5e9
        assert sa.frequency_start == 2.5e9
        assert sa.fetch_y_trace("TRACE1", points=11).size == 0  # a simulated trace has no points
    # Without simulation the refused connection is an error with the text the driver kept
    # for this thread, there being no session to keep it in.
    with pytest.raises(zemro.Error) as caught:
        zemro.open("TCPIP::127.0.0.1::1::SOCKET")
    assert caught.value.text.startswith("Primary Error: (Hex 0x%08X)" % (caught.value.code & 0xFFFFFFFF))
    assert "connection refused" in caught.value.text


@pytest.mark.parametrize("name, value", [
    ("frequency_start", 1.25e9),
    ("frequency_stop", 2.5e9),
    ("reference_level", -12.5),
    ("resolution_bandwidth", 10e3),
    ("number_of_sweeps", 501),
    ("detector_type", zemro.DetectorType.SAMPLE),
    ("attenuation_auto", False),
    ("attenuation_auto", True),
    ("sweep_mode_continuous", False),
])
def test_properties_round_trip_through_the_instrument(sa, name, value):
    setattr(sa, name, value)
    got = getattr(sa, name)
    assert got == value
    assert type(got) is type(value)


def test_attributes_by_id_by_name_and_per_trace(sa):
    sa.set(zemro.ATTR_FREQUENCY_STOP, 3e9)
    assert sa.get(zemro.ATTR_FREQUENCY_STOP) == 3e9
    assert sa.get("FREQUENCY_STOP") == sa.get("ATTR_FREQUENCY_STOP") == sa.frequency_stop == 3e9
    sa.set(zemro.ATTR_TRACE_TYPE, zemro.VAL_TRACE_TYPE_MAX_HOLD, channel="TRACE1")
    assert sa.get(zemro.ATTR_TRACE_TYPE, channel="TRACE1") is zemro.TraceType.MAX_HOLD
    # An id the header does not list: the caller says the type.
    with pytest.raises(ValueError, match="give its type"):
        sa.get(1259999)
    with pytest.raises(zemro.Error):
        sa.get(1259999, type="ViInt32")


def test_read_only_attribute_has_no_setter(sa):
    assert sa.instrument_model == "ZK9020"
    with pytest.raises(AttributeError):
        sa.instrument_model = "other"


def test_value_the_driver_refuses_raises_its_composed_text(sa):
    with pytest.raises(zemro.Error) as caught:
        sa.attenuation = 80.0
    assert caught.value.code == zemro.ERROR_INVALID_VALUE
    assert caught.value.text.startswith("Primary Error: (Hex 0xBFFA0010)")
    assert "ZEMRO_ATTR_ATTENUATION" in caught.value.text and "80" in caught.value.text
    # The record was read, so the next failure carries its own text.
    with pytest.raises(zemro.Error) as caught:
        sa.marker_search(1, 9)
    assert caught.value.code == zemro.ERROR_INVALID_PARAMETER
    assert "0xBFFA0010" not in caught.value.text


def test_value_the_instrument_refuses_raises_with_status_checking(emulator):
    with zemro.open(emulator.resource, reset=True, query_instr_status=True) as sa:
        with pytest.raises(zemro.Error) as caught:
            sa.reference_level = 500.0
        assert caught.value.code == -0x40060000 + 1  # 0xBFFA0001, instrument status
        assert "Instrument error detected" in caught.value.text
        assert sa.error_query() == (-222, "Data out of range")


def test_positive_status_is_a_python_warning():
    with pytest.warns(zemro.DriverWarning) as caught:
        zemro._check(0, zemro.WARN_OVERRANGE)
    assert caught[0].message.code == zemro.WARN_OVERRANGE
    assert caught[0].message.text
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        zemro._check(0, 0)


@pytest.mark.parametrize("trace", ["TRACE9", "TRACE0", "TRACE1;*RST"])
def test_a_trace_the_analyzer_lacks_is_refused_at_once(sa, trace):
    # The instrument answers no trace it lacks; let through, the read would
    # wait for an answer that never comes.
    with pytest.raises(zemro.Error) as caught:
        sa.read_y_trace(trace, max_time_ms=0)
    assert caught.value.code & 0xFFFFFFFF == 0xBFFA000F
    assert "TRACE1 to TRACE6" in caught.value.text
    assert sa.read_y_trace("TRACE1").size > 0


def _writes(caplog):
    assert zemro._io_log.sync()
    return [r.getMessage() for r in caplog.records if r.name == "zemro.io" and r.zemro_op == "write"]


@pytest.mark.parametrize("name, value", [
    ("reference_level", -15.0), ("reference_level", -15), ("number_of_sweeps", 301),
    ("detector_type", zemro.DetectorType.SAMPLE), ("attenuation_auto", False), ("attenuation_auto", 0),
])
def test_a_set_or_get_of_the_value_the_cache_holds_sends_nothing(emulator, caplog, name, value):
    caplog.set_level(logging.DEBUG, logger="zemro.io")
    with zemro.open(emulator.resource, reset=True) as sa:  # cache on
        setattr(sa, name, value)
        before = len(_writes(caplog))
        setattr(sa, name, value)
        assert getattr(sa, name) == value
        assert len(_writes(caplog)) == before
        sa.write("*CLS")  # the cache forgets: the set goes out again
        before = len(_writes(caplog))
        setattr(sa, name, value)
        assert len(_writes(caplog)) > before
    with zemro.open(emulator.resource, cache=False) as sa:
        setattr(sa, name, value)
        before = len(_writes(caplog))
        setattr(sa, name, value)
        assert len(_writes(caplog)) > before
        before = len(_writes(caplog))
        assert getattr(sa, name) == value
        assert len(_writes(caplog)) > before  # the query


def test_a_set_of_a_cached_value_waits_for_another_threads_lock(emulator):
    import threading

    with zemro.open(emulator.resource) as sa:
        sa.reference_level = -10.0
        done = threading.Event()
        sa.lock_session()
        try:
            setter = threading.Thread(target=lambda: (setattr(sa, "reference_level", -10.0), done.set()))
            setter.start()
            assert not done.wait(0.3)
        finally:
            sa.unlock_session()
        setter.join(30)
        assert done.is_set()


def test_backend_says_which_io_implementation_talks(emulator, monkeypatch):
    """backend= reaches the option string; Session.backend reads the choice back."""
    fake = os.environ.get("ZEMRO_FAKE_VISA")
    if not fake:
        pytest.skip("no stand-in VISA library in this build")
    monkeypatch.setenv("ZEMRO_VISA_LIBRARY", fake)
    monkeypatch.delenv("ZEMRO_VISA_BACKEND", raising=False)
    for asked, expected, library in (("own", "own", ""), ("system", "system", fake), (None, "own", "")):
        keywords = {} if asked is None else {"backend": asked}
        with zemro.open(emulator.resource, **keywords) as session:
            assert session.backend == expected
            assert session.backend_library == library
            assert session.query("*IDN?").startswith("ZOLVEK,ZK9020,")
    with pytest.raises(zemro.Error):
        zemro.open(emulator.resource, backend="vendor")
