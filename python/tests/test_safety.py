# SPDX-License-Identifier: MIT
"""What a mistyped name, a value of the wrong type and a failed call do: each is refused
where it happens, names what was meant, and leaves nothing behind for the next call."""
import numpy
import pytest

import zemro


@pytest.mark.parametrize("typo, meant", [
    ("referense_level", "reference_level"),
    ("frequency_strat", "frequency_start"),
    ("numbr_of_sweeps", "number_of_sweeps"),
])
def test_a_mistyped_name_is_refused_with_the_names_meant(sa, typo, meant):
    sa.reference_level = -20.0
    with pytest.raises(AttributeError, match=r"%s.*did you mean .*\b%s\b" % (typo, meant)):
        setattr(sa, typo, -10.0)
    with pytest.raises(AttributeError, match=r"did you mean .*\b%s\b" % meant):
        getattr(sa, typo)
    assert typo not in vars(sa) and not hasattr(sa, typo)
    assert sa.reference_level == -20.0
    with pytest.raises(AttributeError, match="did you mean"):
        sa.get(typo)


def test_names_of_the_session_itself_stay_settable(sa):
    sa._mine = 1  # a caller's private note
    sa.resource = "renamed"
    assert (sa._mine, sa.resource) == (1, "renamed")
    with pytest.raises(AttributeError, match="read-only"):
        sa.instrument_model = "other"
    with pytest.raises(AttributeError, match="read-only"):
        sa.handle = 3


@pytest.mark.parametrize("name, value, takes", [
    ("reference_level", "abc", "real number"),
    ("reference_level", True, "real number"),
    ("reference_level", None, "real number"),
    ("number_of_sweeps", 1001.5, "int"),
    ("number_of_sweeps", "1001", "int"),
    ("attenuation_auto", "yes", "bool"),
    ("attenuation_auto", 2, "bool"),
    ("attenuation_auto", 1.0, "bool"),
    ("detector_type", 4.0, "SAMPLE"),
    ("active_marker", 1, "str"),
])
def test_a_wrong_type_names_the_attribute_and_what_it_takes(sa, name, value, takes):
    before = getattr(sa, name)
    with pytest.raises(TypeError) as caught:
        setattr(sa, name, value)
    assert name in str(caught.value) and takes in str(caught.value)
    assert type(value).__name__ in str(caught.value)
    with pytest.raises(TypeError, match=name):
        sa.set(name, value)
    assert getattr(sa, name) == before


@pytest.mark.parametrize("value, expected", [(True, True), (False, False), (1, True), (0, False),
                                             (numpy.bool_(False), False), (numpy.int64(1), True)])
def test_a_boolean_attribute_takes_bool_and_0_or_1(sa, value, expected):
    sa.attenuation_auto = not expected
    sa.attenuation_auto = value
    assert sa.attenuation_auto is expected


@pytest.mark.parametrize("value", ["SAMPLE", "sample", " Sample ", zemro.DetectorType.SAMPLE, 4, numpy.int32(4)])
def test_a_coded_attribute_takes_its_value_names(sa, value):
    sa.detector_type = "POSITIVE_PEAK"
    sa.detector_type = value
    assert sa.detector_type is zemro.DetectorType.SAMPLE
    sa.set("detector_type", "normal")
    assert sa.get(zemro.ATTR_DETECTOR_TYPE) is zemro.DetectorType.NORMAL


def test_an_unknown_value_name_is_refused_with_the_names(sa):
    with pytest.raises(ValueError, match=r"no value named 'SAMPEL'.*did you mean SAMPLE.*NORMAL"):
        sa.detector_type = "SAMPEL"
    with pytest.raises(ValueError, match="32-bit"):
        sa.number_of_sweeps = 2 ** 32 + 1001  # would arrive as 1001 if cut to 32 bits


@pytest.mark.parametrize("status_check", [False, True])
def test_a_call_that_gave_up_leaves_nothing_for_the_next(emulator, status_check):
    # The sweep outlasts max_time_ms: the trace that comes afterwards must not be
    # read as the reply to the next query.
    with zemro.open(emulator.resource, reset=True, query_instr_status=status_check, cache=False) as sa:
        sa.sweep_time = 0.5
        with pytest.raises(zemro.Error) as caught:
            sa.read_y_trace("TRACE1", max_time_ms=10)
        # With the status check on, the driver's "*ESR?" after the sweep meets the trace first.
        assert caught.value.code == zemro.ERROR_MAX_TIME_EXCEEDED if not status_check else \
            caught.value.code in (zemro.ERROR_MAX_TIME_EXCEEDED, -0x4005FFA7)
        assert sa.number_of_sweeps == 1001
        assert sa.read_y_trace("TRACE1").size == 1001
        assert sa.error_query() == (0, "No error")


def test_instrument_errors_a_failed_call_left_are_its_own(emulator):
    # The instrument refuses the start, then the driver the stop, before the status
    # check: the start's error belongs to this call, not to the next get.
    with zemro.open(emulator.resource, reset=True, query_instr_status=True, cache=False) as sa:
        with pytest.raises(zemro.Error) as caught:
            sa.configure_frequency_start_stop(1e12, float("nan"))
        assert caught.value.code == zemro.ERROR_INVALID_VALUE
        assert caught.value.instrument_errors == [(-222, "Data out of range")]
        assert 'Left in the instrument: -222,"Data out of range"' in str(caught.value)
        assert sa.number_of_sweeps == 1001
        assert sa.error_query() == (0, "No error")
        # Refused before anything was sent: nothing to take.
        with pytest.raises(zemro.Error) as caught:
            sa.configure_frequency_start_stop(float("nan"), 1e9)
        assert caught.value.instrument_errors == []


def test_sessions_read_at_once_from_threads_get_their_own_values():
    # Each get gives the GIL up while the instrument answers: the value must
    # still be the one this session's call stored, not another session's.
    import threading

    with zemro.Emulator() as first, zemro.Emulator() as second:
        sessions = [zemro.open(sim.resource, cache=False) for sim in (first, second)]
        try:
            for session, level in zip(sessions, (-10.0, -30.0)):
                session.reference_level = level
            wrong = []

            def read(session, level):
                for _ in range(300):
                    got = session.reference_level
                    if got != level:
                        wrong.append(got)

            threads = [threading.Thread(target=read, args=(s, l)) for s, l in zip(sessions, (-10.0, -30.0))]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join(60)
            assert wrong == []
        finally:
            for session in sessions:
                session.close()
