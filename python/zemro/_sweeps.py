# SPDX-License-Identifier: MIT
"""Sweeps that say when they end, and the instrument's service requests: the
Session methods over ZEMRO_StartSweep, ZEMRO_WaitForSweep,
ZEMRO_WaitForServiceRequest and ZEMRO_InstallServiceRequestHandler, and their
asyncio forms.

Over VXI-11 and HiSLIP the instrument tells the library when a sweep has ended,
and the library calls a handler on a thread of its own; an awaiting coroutine
is woken from there through its loop's call_soon_threadsafe, so no thread waits
for the sweep.  A raw socket has no such channel: there a worker thread of the
loop's executor waits in short slices, which also bound how long a cancelled
await leaves that thread busy."""
import asyncio
import atexit
import ctypes
import functools
import logging
import threading

from . import _core, _library

_log = logging.getLogger("zemro")

_TIMEOUT = -0x4000FFEB         # VI_ERROR_TMO, 0xBFFF0015
_NOT_SUPPORTED = -0x4000FF99   # VI_ERROR_NSUP_OPER, 0xBFFF0067
_NO_BOUND = 2 ** 31 - 1
# How long one wait of a raw socket's worker thread lasts: a cancelled await
# leaves the thread busy for at most this long, and the abort waits behind it.
_POLL_SLICE_MS = 50
# How often an await woken by requests looks by itself all the same.
_RELOOK_S = 1.0


def _milliseconds(timeout):
    """A Python time-out (ms, None: no bound) as the C waits take it (-1: no bound)."""
    if timeout is None or timeout == float("inf"):
        return -1
    if isinstance(timeout, (bool, str)) or not hasattr(timeout, "__float__"):
        raise TypeError("zemro: timeout takes milliseconds (int or float) or None, not %r" % (timeout,))
    if timeout < 0:
        raise ValueError("zemro: timeout takes milliseconds >= 0 or None, not %r" % (timeout,))
    return int(min(round(timeout), _NO_BOUND))


# ---- one C handler for every session ---------------------------------------------------------
#
# The library may still be inside a handler when its removal returns, so the
# ctypes function it calls is one for the whole process, alive as long as the
# module is; it finds the session's Python side by its handle.

class _Dispatch:
    """What a session's requests go to: the caller's callback, and the awaiting
    coroutines (their loops and events).  Changed under `lock`, read by the
    library's thread."""

    def __init__(self, session):
        self.session = session
        self.lock = threading.Lock()
        self.callback = None
        self.waiters = set()
        self.installed = False
        self.polled = False  # a raw socket: no requests to be told of

    def deliver(self):
        with self.lock:
            callback, waiters = self.callback, list(self.waiters)
        for loop, event in waiters:
            try:
                loop.call_soon_threadsafe(event.set)
            except RuntimeError:  # that loop has closed; its coroutine is gone
                pass
        if callback is not None:
            try:
                callback(self.session)
            except BaseException:  # noqa: BLE001 - the library's thread must go on
                _log.exception("zemro: the service-request callback %r of %s raised", callback,
                               self.session.resource)


_DISPATCH = {}  # handle -> _Dispatch, for the sessions that have one
_DISPATCH_LOCK = threading.Lock()


@_library.SERVICE_REQUEST_HANDLER
def _handler(vi, _user_data):
    dispatch = _DISPATCH.get(vi)
    if dispatch is not None:
        dispatch.deliver()


_NO_HANDLER = _library.SERVICE_REQUEST_HANDLER()  # the null function pointer: removes it


@atexit.register
def _remove_handlers():
    # A session left open at exit must not call into an interpreter that is
    # shutting down: its handler is removed while Python still runs.
    with _DISPATCH_LOCK:
        handles = [vi for vi, dispatch in _DISPATCH.items() if dispatch.installed]
    for vi in handles:
        _core._lib.ZEMRO_InstallServiceRequestHandler(vi, _NO_HANDLER, None)


def _dispatch(session):
    vi = session._session()
    with _DISPATCH_LOCK:
        dispatch = _DISPATCH.get(vi)
        if dispatch is None or dispatch.session is not session:
            dispatch = _DISPATCH[vi] = _Dispatch(session)
        return dispatch


def forget(vi):
    """The session `vi` has closed: its handler runs no more, and the handle may be reused.
    Its awaits are woken, so that their next look finds it closed."""
    with _DISPATCH_LOCK:
        dispatch = _DISPATCH.pop(vi, None)
    if dispatch is not None:
        with dispatch.lock:
            dispatch.callback = None
        dispatch.deliver()


def _update(session, dispatch, strict=False):
    """Installs the C handler while someone listens and removes it when nobody does.
    Returns False for a raw socket, where nothing can be installed (strict: raises
    the driver's error there when a callback is wanted)."""
    with dispatch.lock:
        wanted = dispatch.callback is not None or bool(dispatch.waiters)
    if dispatch.polled and not (strict and wanted):
        return False
    if not dispatch.polled and wanted == dispatch.installed:
        return True
    vi = session._session()
    status = _core._lib.ZEMRO_InstallServiceRequestHandler(vi, _handler if wanted else _NO_HANDLER, None)
    if status == _NOT_SUPPORTED:
        dispatch.polled = True
        if strict and wanted:
            session._failed(status)
        _core._lib.ZEMRO_ClearError(vi)
        return False
    if status < 0:
        session._failed(status)
    dispatch.installed = wanted
    return True


# ---- the Session methods -----------------------------------------------------------------------

def start_sweep(self):
    """Starts a sweep that requests service when it has ended; see wait_for_sweep.

    Switches the instrument's operation-complete request on ("*ESE 1;*SRE 32"; other
    bits of both registers are dropped), reads its event status register and status
    byte clear, forgets earlier requests, and starts the sweep with "*OPC" behind it.

    Raises
    ------
    Error
        0xBFFF000E (invalid object) while simulating; 0xBFFA0001 for errors the
        instrument had recorded before (with the status check on).

    Notes
    -----
    Sends "*ESE 1;*SRE 32", "*ESR?", a serial poll ("*STB?" over a raw socket),
    ":INIT:IMM;*OPC", then "*ESR?".

    C: ZEMRO_StartSweep(ViSession vi), an addition of this library's.
    """
    vi = self._session()
    status = _core._lib.ZEMRO_StartSweep(vi)
    if status:
        self._failed(status)


def wait_for_sweep(self, timeout=None):
    """Waits for the sweep of start_sweep to end.

    Parameters
    ----------
    timeout : float, optional
        The longest to wait, in milliseconds as open() and Session.timeout count them:
        0 only looks, None waits without bound.

    Returns
    -------
    bool
        True when the sweep has ended (and stays True until the next start_sweep),
        False when the time ran out first.  The trace is then read with fetch_y_trace.

    Raises
    ------
    Error
        0xBFFA2004 (ERROR_NO_SWEEP_STARTED) without a start_sweep before; 0xBFFA0001
        when the instrument reported an error during the sweep.
    ValueError
        When the session was closed, also from another thread during the wait.

    Notes
    -----
    Holds no session lock and releases the GIL while it waits: other calls, and
    close() from another thread, go on meanwhile.  Sends nothing while it waits over
    VXI-11 and HiSLIP ("*STB?" every 10 ms over a raw socket); on the end a serial
    poll and "*ESR?".

    C: ZEMRO_WaitForSweep(ViSession vi, ViInt32 timeoutMs, ViBoolean *complete), an
    addition of this library's.
    """
    milliseconds = _milliseconds(timeout)
    complete = ctypes.c_uint16(0)
    vi = self._session()
    status = _core._lib.ZEMRO_WaitForSweep(vi, milliseconds, ctypes.byref(complete))
    if status:
        self._failed(status)
    return bool(complete.value)


def wait_for_service_request(self, timeout=None):
    """Waits for the instrument's next request for service and returns its status byte.

    What makes the instrument request service is the caller's to set ("*SRE", "*ESE"
    through write()); requests are taken from the session's first wait (or
    start_sweep, or on_srq) on, and up to 50 that came before a wait are queued.
    wait_for_srq is the same method.

    Parameters
    ----------
    timeout : float, optional
        The longest to wait, in milliseconds as open() and Session.timeout count them:
        0 only looks, None waits without bound.

    Returns
    -------
    int
        The status byte of the request (bit 6, 0x40, set), read by a serial poll,
        which also acknowledges the request.

    Raises
    ------
    Error
        0xBFFF0015 (time-out) when no request came within `timeout`.
    ValueError
        When the session was closed, also from another thread during the wait.

    Notes
    -----
    Holds no session lock and releases the GIL while it waits.  Sends nothing while
    it waits over VXI-11 and HiSLIP ("*STB?" every 10 ms over a raw socket).

    C: ZEMRO_WaitForServiceRequest(ViSession vi, ViInt32 timeoutMs, ViInt16
    *statusByte), an addition of this library's.
    """
    milliseconds = _milliseconds(timeout)
    status_byte = ctypes.c_int16(0)
    vi = self._session()
    status = _core._lib.ZEMRO_WaitForServiceRequest(vi, milliseconds, ctypes.byref(status_byte))
    if status == _TIMEOUT and self._vi:
        # Nothing was asked that could still be answered: the reply resynchronisation
        # that a time-out of a read gets (Session._failed) has nothing to take off.
        _core._raise(vi, status)
    if status:
        self._failed(status)
    return status_byte.value & 0xFF


def install_service_request_handler(self, handler=None):
    """Has `handler(session)` called for each request for service; None removes it.

    The same as on_srq, under the name of the C function.
    """
    on_srq(self, handler)


def on_srq(self, callback):
    """Has `callback(session)` called on the library's own thread for each request for
    service the instrument sends; None removes it.

    One callback per session: a new one replaces the old.  It runs beside the waits,
    which still see each request, and may call any method of the session (read the
    status byte, fetch the trace).  An exception it raises is logged through the
    "zemro" logger and the thread goes on.  The session stays referenced while a
    callback is installed, until it is removed or the session closes.

    Parameters
    ----------
    callback : callable or None
        Called with the session; None removes the one installed.

    Raises
    ------
    Error
        0xBFFF0067 (not supported) over a raw socket, which cannot tell of requests
        (wait with wait_for_srq or wait_for_sweep instead); 0xBFFF000E (invalid
        object) while simulating.

    Notes
    -----
    Sends nothing (the I/O channel's event switch).

    C: ZEMRO_InstallServiceRequestHandler(ViSession vi, ZEMRO_ServiceRequestHandler
    handler, ViAddr userData), an addition of this library's.
    """
    if callback is not None and not callable(callback):
        raise TypeError("zemro: on_srq takes a callable or None, not %r" % (callback,))
    dispatch = _dispatch(self)
    with dispatch.lock:
        previous, dispatch.callback = dispatch.callback, callback
    try:
        _update(self, dispatch, strict=True)
    except BaseException:
        with dispatch.lock:
            dispatch.callback = previous
        raise


# ---- asyncio ------------------------------------------------------------------------------------

async def _in_thread(loop, function, *args):
    return await loop.run_in_executor(None, functools.partial(function, *args))


class _Calls:
    """The session calls of one await, each in the loop's default executor.  A
    cancelled await cannot stop a call already running there: `settle` waits for it,
    so that what follows (the abort) reaches the instrument after it."""

    def __init__(self, loop):
        self.loop = loop
        self.running = None

    async def __call__(self, function, *args):
        self.running = self.loop.run_in_executor(None, functools.partial(function, *args))
        # Shielded: a cancellation ends the await, not the call's own future.
        return await asyncio.shield(self.running)

    async def settle(self):
        if self.running is not None:
            await asyncio.wait([self.running])
            if not self.running.cancelled():
                self.running.exception()  # taken: nobody awaits it any more


def _abort_quietly(session):
    """Stops a sweep nobody waits for any more; a failure here is not the caller's."""
    try:
        if session._vi:
            session.abort()
    except (_core.Error, ValueError):
        if session._vi:
            _core._lib.ZEMRO_ClearError(session._vi)


async def sweep_async(self, timeout=None):
    """Sweeps once and returns when the sweep has ended, without blocking the event loop.

    Over VXI-11 and HiSLIP the instrument's request wakes the coroutine (through the
    library's handler thread and the loop's call_soon_threadsafe): no thread waits for
    the sweep.  Over a raw socket a worker thread of the loop's default executor waits
    in slices of 50 ms.  The calls that talk to the instrument (start, acknowledge)
    run in the default executor too.  Any number of sessions sweep concurrently from
    one loop.

    Parameters
    ----------
    timeout : float, optional
        The longest to wait for the end, in milliseconds as open() and Session.timeout
        count them; None waits without bound.

    Raises
    ------
    Error
        0xBFFF0015 (time-out) when the sweep has not ended within `timeout`: the sweep
        is then aborted (abort()).  What start_sweep and wait_for_sweep raise.
    asyncio.CancelledError
        When the awaiting task is cancelled; the sweep is aborted before it propagates.
    ValueError
        When the session is closed meanwhile (from any thread): the await ends at once.

    Notes
    -----
    Sends what start_sweep and wait_for_sweep send (over a raw socket "*STB?" every
    10 ms while it waits); on a time-out or a cancellation ":ABORt" and a device clear.
    """
    milliseconds = _milliseconds(timeout)
    loop = asyncio.get_running_loop()
    self._session()
    dispatch = _dispatch(self)
    event = asyncio.Event()
    waiter = (loop, event)
    # Listening before the sweep starts: a sweep that ends at once is not missed.
    with dispatch.lock:
        dispatch.waiters.add(waiter)
    call = _Calls(loop)
    try:
        told = await call(_update, self, dispatch)
        await call(start_sweep, self)
        deadline = None if milliseconds < 0 else loop.time() + milliseconds / 1000.0
        ended = False
        while not ended:
            left = None if deadline is None else max(deadline - loop.time(), 0.0)
            if told:
                # Cleared before the look, so that a request during it is not lost.
                event.clear()
                ended = await call(wait_for_sweep, self, 0)
                if ended or left == 0.0:
                    break
                # A look now and then costs nothing while no request has come
                # (the C wait then sends nothing) and bounds what a lost request costs.
                try:
                    await asyncio.wait_for(event.wait(), _RELOOK_S if left is None else min(left, _RELOOK_S))
                except asyncio.TimeoutError:
                    pass
            else:
                slice_ms = _POLL_SLICE_MS if left is None else min(_POLL_SLICE_MS, int(left * 1000))
                ended = await call(wait_for_sweep, self, slice_ms)
                if left is not None and left * 1000 <= _POLL_SLICE_MS:
                    break
        if not ended:
            await asyncio.shield(_in_thread(loop, _abort_quietly, self))
            vi = self._session()
            raise _core.Error(_TIMEOUT, "%s: the sweep did not end within %s ms (aborted)" % (
                _core._message(vi, _TIMEOUT), timeout))
    except asyncio.CancelledError:
        await asyncio.shield(_stop(call, self))
        raise
    finally:
        with dispatch.lock:
            dispatch.waiters.discard(waiter)
        if self._vi and not dispatch.polled:
            try:
                await asyncio.shield(_in_thread(loop, _update, self, dispatch))
            except (_core.Error, ValueError):
                pass


async def _stop(call, session):
    await call.settle()
    await _in_thread(call.loop, _abort_quietly, session)


async def read_trace_async(self, trace="TRACE1", timeout=None, points=None, out=None):
    """Sweeps, awaits the end as sweep_async does, and returns the trace (fetch_y_trace),
    without blocking the event loop.

    Parameters
    ----------
    trace : str
        "TRACE1" to "TRACE6".
    timeout : float, optional
        As for sweep_async, in milliseconds; None waits without bound.
    points : int, optional
        The array's size (default: the sweep points the instrument reports).
    out : numpy.ndarray, optional
        A C-contiguous float64 array to fill instead of a new one.

    Returns
    -------
    numpy.ndarray
        The amplitudes, a view of `out` when it was given.

    Raises
    ------
    Error
        As sweep_async and fetch_y_trace.

    Notes
    -----
    Sends what sweep_async sends, then "FORM:TRAC REAL,64", ":TRAC? <trace>"; the
    trace is read in the loop's default executor.
    """
    await sweep_async(self, timeout)
    loop = asyncio.get_running_loop()
    return await _in_thread(loop, self.fetch_y_trace, trace, points, out)


def attach(session_class):
    """Makes these the Session methods of the C functions they call (written by hand,
    so _core._attach does not generate them)."""
    for function in (start_sweep, wait_for_sweep, wait_for_service_request, install_service_request_handler,
                     on_srq, sweep_async, read_trace_async):
        setattr(session_class, function.__name__, function)
    session_class.wait_for_srq = wait_for_service_request
