# SPDX-License-Identifier: MIT
"""Sweeps that say when they end and service requests, over the raw socket, VXI-11 and
HiSLIP: the blocking waits, the callback, and the asyncio awaits."""
import asyncio
import itertools
import logging
import os
import threading
import time

import numpy
import pytest

import zemro
from zemro import _io_log, _sweeps

PROTOCOLS = ["socket", "vxi11", "hislip"]
TIMEOUT = -0x4000FFEB  # VI_ERROR_TMO, 0xBFFF0015
NOT_SUPPORTED = -0x4000FF99  # VI_ERROR_NSUP_OPER, 0xBFFF0067
_counter = itertools.count()


def _loopback_address():
    """An address of 127/8 for this process alone: VXI-11's portmapper takes port 111 of it."""
    v = (os.getpid() % 262144) * 64 + next(_counter) % 64
    return "127.%d.%d.%d" % (1 + (v >> 16) % 254, (v >> 8) & 0xFF, v & 0xFF)


def _emulator(protocol, **options):
    try:
        return zemro.Emulator(protocol=protocol, bind=_loopback_address(), sweep_cap_ms=10000, **options)
    except RuntimeError as error:
        if protocol == "vxi11" and os.geteuid() != 0:
            pytest.skip("VXI-11's portmapper needs port 111, so root or CAP_NET_BIND_SERVICE (%s)" % error)
        raise


@pytest.fixture(params=PROTOCOLS)
def analyzer(request):
    with _emulator(request.param) as sim, zemro.open(sim.resource, timeout=10000) as sa:
        yield request.param, sa


def _arm_operation_complete(sa):
    """The instrument requests service at its next *OPC."""
    sa.write("*ESE 1;*SRE 32")
    sa.query("*ESR?")


def test_three_analyzers_sweep_concurrently_from_one_loop(monkeypatch):
    # The awaits over VXI-11 and HiSLIP must be woken by the instrument's request:
    # the look they take now and then by themselves would come too late here.
    monkeypatch.setattr(_sweeps, "_RELOOK_S", 3600.0)
    tones = {"socket": 0.8e9, "vxi11": 1.2e9, "hislip": 1.6e9}
    sweep_s = 0.6
    sims = [_emulator(p, tones=[(tones[p], -20.0)]) for p in PROTOCOLS]
    sessions = []
    try:
        for sim in sims:
            sessions.append(zemro.open(sim.resource, timeout=10000))
        for sa in sessions:
            sa.configure_frequency_start_stop(0.5e9, 2.0e9)
            sa.sweep_time = sweep_s
            sa.number_of_sweeps = 601

        async def sweep_all():
            ticks = []

            async def ticker():
                while True:
                    ticks.append(time.monotonic())
                    await asyncio.sleep(0.01)

            ticking = asyncio.create_task(ticker())
            start = time.monotonic()
            traces = await asyncio.gather(*(sa.read_trace_async("TRACE1", timeout=20000) for sa in sessions))
            took = time.monotonic() - start
            ticking.cancel()
            return traces, took, ticks

        traces, took, ticks = asyncio.run(sweep_all())
        # One sweep's time, not three (1.8 s): the sweeps ran side by side.
        assert sweep_s <= took < 1.5, took
        # The loop went on meanwhile: no pause near a sweep's length between ticks.
        gaps = numpy.diff(ticks)
        assert len(ticks) > 20 and gaps.max() < 0.3, (len(ticks), gaps.max())
        for protocol, trace in zip(PROTOCOLS, traces):
            assert trace.size == 601
            peak_hz = 0.5e9 + numpy.argmax(trace) * 1.5e9 / 600
            assert abs(peak_hz - tones[protocol]) < 20e6, (protocol, peak_hz)
    finally:
        for sa in sessions:
            sa.close()
        for sim in sims:
            sim.close()


def test_the_blocking_wait_says_not_yet_then_ended(analyzer):
    _, sa = analyzer
    sa.sweep_time = 0.3
    with pytest.raises(zemro.Error) as caught:
        sa.wait_for_sweep(0)
    assert caught.value.code == zemro.ERROR_NO_SWEEP_STARTED
    sa.start_sweep()
    assert sa.wait_for_sweep(20) is False
    assert sa.wait_for_sweep(10000) is True
    assert sa.wait_for_sweep(0) is True  # stays ended until the next start
    assert sa.fetch_y_trace("TRACE1").size > 0


def test_wait_for_srq_gives_the_status_byte_or_times_out(analyzer, caplog):
    protocol, sa = analyzer
    sa.query("*OPC?")
    assert _io_log.sync()
    caplog.set_level(logging.DEBUG, logger="zemro.io")
    caplog.clear()
    start = time.monotonic()
    with pytest.raises(zemro.Error) as caught:
        sa.wait_for_srq(150)
    assert caught.value.code == TIMEOUT
    assert "No service request came" in caught.value.text
    assert 0.14 <= time.monotonic() - start < 5
    # Nothing was asked that the time-out could have left behind, so nothing is
    # taken off the connection after it ("*IDN?" and its reply, after a read's);
    # over VXI-11 and HiSLIP the wait sends nothing at all.
    assert _io_log.sync()
    sent = [r.getMessage() for r in caplog.records if r.name == "zemro.io" and r.zemro_op == "write"]
    assert not [m for m in sent if "*IDN?" in m]
    if protocol != "socket":
        assert not sent
    caplog.set_level(logging.WARNING, logger="zemro.io")
    assert sa.query("*IDN?").startswith("ZOLVEK,ZK9020")
    _arm_operation_complete(sa)
    sa.write("*OPC")
    status_byte = sa.wait_for_srq(10000)
    assert status_byte & 0x60 == 0x60  # request service, event summary
    assert sa.wait_for_service_request.__func__ is sa.wait_for_srq.__func__


@pytest.mark.parametrize("bad, error", [(-1, ValueError), ("1000", TypeError), (True, TypeError)])
def test_time_outs_are_milliseconds_or_none(bad, error):
    with zemro.open("TCPIP::127.0.0.1::1::SOCKET", simulate=True) as sa:
        with pytest.raises(error):
            sa.wait_for_srq(bad)
        with pytest.raises(error):
            sa.wait_for_sweep(bad)


def test_on_srq_calls_back_on_the_librarys_thread(analyzer, caplog):
    protocol, sa = analyzer
    if protocol == "socket":
        with pytest.raises(zemro.Error) as caught:
            sa.on_srq(lambda session: None)
        assert caught.value.code == NOT_SUPPORTED
        assert "raw socket" in caught.value.text
        return
    calls = []
    called = threading.Event()

    def callback(session):
        calls.append((session, threading.get_ident()))
        called.set()
        if len(calls) == 1:
            raise RuntimeError("a fault of the caller's callback")

    sa.on_srq(callback)
    _arm_operation_complete(sa)
    with caplog.at_level(logging.ERROR, logger="zemro"):
        for round in range(2):
            called.clear()
            sa.write("*OPC")
            assert called.wait(10), round
            sa.query("*ESR?")  # the event falls, so the next *OPC raises it again
            sa.wait_for_srq(5000)  # and the request is acknowledged
    assert [c[0] for c in calls] == [sa, sa]
    assert calls[0][1] != threading.get_ident()
    # The first call's exception was logged, and the thread went on to the second.
    assert any("a fault of the caller's callback" in r.getMessage() or
               (r.exc_info and "a fault of the caller's callback" in str(r.exc_info[1])) for r in caplog.records)
    sa.on_srq(None)
    sa.write("*OPC")
    sa.wait_for_srq(5000)
    time.sleep(0.2)
    assert len(calls) == 2


@pytest.mark.parametrize("wait", ["wait_for_srq", "wait_for_sweep"])
def test_a_close_from_another_thread_ends_a_wait(analyzer, wait):
    _, sa = analyzer
    sa.sweep_time = 8.0
    sa.start_sweep()
    ended = []

    def waiter():
        try:
            getattr(sa, wait)(None)
            ended.append(None)
        except (ValueError, zemro.Error) as error:
            ended.append(error)

    thread = threading.Thread(target=waiter)
    thread.start()
    time.sleep(0.2)
    assert thread.is_alive()
    start = time.monotonic()
    sa.close()
    thread.join(5)
    assert not thread.is_alive()
    assert time.monotonic() - start < 3
    assert isinstance(ended[0], ValueError) and "closed" in str(ended[0])


def test_a_close_ends_an_await_at_once(analyzer, monkeypatch):
    # Without the wake-up at the close, an await over VXI-11 or HiSLIP would
    # sleep until its next look of its own.
    monkeypatch.setattr(_sweeps, "_RELOOK_S", 3600.0)
    _, sa = analyzer
    sa.sweep_time = 8.0

    async def close_it():
        loop = asyncio.get_running_loop()
        task = asyncio.create_task(sa.sweep_async())
        await asyncio.sleep(0.3)
        assert not task.done()
        start = time.monotonic()
        await loop.run_in_executor(None, sa.close)
        with pytest.raises(ValueError, match="closed"):
            await asyncio.wait_for(task, 10)
        return time.monotonic() - start

    assert asyncio.run(close_it()) < 3


def test_a_cancelled_await_aborts_the_sweep(analyzer):
    _, sa = analyzer
    sa.sweep_time = 8.0

    async def cancel_it():
        task = asyncio.create_task(sa.sweep_async())
        await asyncio.sleep(0.3)
        assert not task.done()
        start = time.monotonic()
        task.cancel()
        with pytest.raises(asyncio.CancelledError):
            await task
        return time.monotonic() - start

    assert asyncio.run(cancel_it()) < 3
    # Aborted: the instrument has no operation pending, so *OPC? answers at once.
    start = time.monotonic()
    assert sa.query("*OPC?") == "1"
    assert time.monotonic() - start < 3


def test_an_await_past_its_time_out_raises_and_aborts(analyzer):
    _, sa = analyzer
    sa.sweep_time = 8.0
    start = time.monotonic()
    with pytest.raises(zemro.Error) as caught:
        asyncio.run(sa.sweep_async(timeout=200))
    assert caught.value.code == TIMEOUT
    assert 0.19 <= time.monotonic() - start < 4
    assert sa.query("*OPC?") == "1"
    # A later await of a short sweep is not confused by the aborted one.
    sa.sweep_time = 0.1
    assert asyncio.run(sa.read_trace_async(timeout=10000)).size > 0
