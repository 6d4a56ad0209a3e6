# SPDX-License-Identifier: MIT
"""Python interface to the ZOLVEK ZK9020 spectrum analyzer driver (libzemro.so).

    import zemro
    with zemro.Emulator() as sim, zemro.open(sim.resource) as sa:
        sa.configure_frequency_start_stop(0.5e9, 1.5e9)
        levels = sa.read_y_trace("TRACE1")

Every function of include/ZEMRO.h is a method of Session (ZEMRO_ConfigureFrequencyStartStop
is configure_frequency_start_stop), outputs returned instead of passed in; every attribute
is a typed property (ZEMRO_ATTR_FREQUENCY_START is frequency_start).  A negative status
raises zemro.Error with the driver's composed error text, a positive one is a DriverWarning.
"""
import collections
import ctypes
import enum
import inspect
import threading
import warnings

import numpy

from . import _declarations, _library
from ._library import snake
from .emulator import Emulator

__all__ = ["open", "Session", "Error", "DriverWarning", "Emulator", "ATTRIBUTES", "trace_array"]

_lib = _library.load()

# ZEMRO_ATTR_X, ZEMRO_VAL_X and the status codes as zemro.ATTR_X, zemro.VAL_X, zemro.ERROR_X.
for _name, _entry in _declarations.ATTRIBUTES.items():
    globals()["ATTR_" + _name] = _entry[0]
globals().update(_declarations.VALUES)
globals().update(_declarations.STATUSES)


class Error(Exception):
    """A failed driver call: .code is the status, .text the driver's composed error text."""

    def __init__(self, code, text):
        super().__init__("%s (0x%08X)" % (text, code & 0xFFFFFFFF))
        self.code = code
        self.text = text


class DriverWarning(UserWarning):
    """A driver call that succeeded with a warning status."""

    def __init__(self, code, text):
        super().__init__("%s (0x%08X)" % (text, code & 0xFFFFFFFF))
        self.code = code
        self.text = text


def _message(vi, status):
    buffer = ctypes.create_string_buffer(_library.FIXED_TEXT_BUFFER)
    if _lib.ZEMRO_error_message(vi, status, buffer) < 0:
        return "status 0x%08X" % (status & 0xFFFFFFFF)
    return buffer.value.decode("utf-8", "replace")


def _raise(vi, status):
    # The record belongs to the calling thread when there is no session yet;
    # ctypes runs the call on this thread, so it is still there.
    code = ctypes.c_int32(0)
    buffer = ctypes.create_string_buffer(_library.FIXED_TEXT_BUFFER)
    text = ""
    if _lib.ZEMRO_GetError(vi, ctypes.byref(code), len(buffer), buffer) >= 0:
        text = buffer.value.decode("utf-8", "replace")
    raise Error(status, text or _message(vi, status))


# How a raw read ended (on the terminator, or with the buffer full): a completion, no warning.
_COMPLETIONS = (0x3FFF0005, 0x3FFF0006)


def _check(vi, status, sizes=False):
    if status < 0:
        _raise(vi, status)
    if status > 0 and not sizes and status not in _COMPLETIONS:
        warnings.warn(DriverWarning(status, _message(vi, status)), stacklevel=3)
    return status


# ---- value codes as enumerations ----------------------------------------------------------

def _enumerations():
    prefixes = sorted({a[3] for a in _declarations.ATTRIBUTES.values() if a[3]}, key=len, reverse=True)
    members = collections.defaultdict(dict)
    for name, value in _declarations.VALUES.items():
        prefix = next((p for p in prefixes if name.startswith(p + "_")), None)
        if prefix:
            suffix = name[len(prefix) + 1:]
            if suffix[0].isdigit():
                suffix = prefix.rsplit("_", 1)[1] + "_" + suffix
            members[prefix][suffix] = value
    return {prefix: enum.IntEnum("".join(w.capitalize() for w in prefix[4:].split("_")), items, module=__name__)
            for prefix, items in members.items()}


_ENUMS = _enumerations()
for _enum in _ENUMS.values():
    globals()[_enum.__name__] = _enum

# ---- attributes ---------------------------------------------------------------------------

Attribute = collections.namedtuple("Attribute", "name id type read_only values comment")
ATTRIBUTES = {name: Attribute(snake(name), entry[0], entry[1], entry[2], _ENUMS.get(entry[3]), entry[4])
              for name, entry in _declarations.ATTRIBUTES.items()}
_BY_ID = {a.id: a for a in ATTRIBUTES.values()}
_ACCESSORS = {"ViInt32": ctypes.c_int32, "ViInt64": ctypes.c_int64, "ViReal64": ctypes.c_double,
              "ViBoolean": ctypes.c_uint16, "ViSession": ctypes.c_uint32}


def _attribute(attr):
    if isinstance(attr, str):
        return ATTRIBUTES[attr.upper()[len("ATTR_"):] if attr.upper().startswith("ATTR_") else attr.upper()]
    return _BY_ID.get(attr)


def _type_of(value):
    if isinstance(value, bool):
        return "ViBoolean"
    if isinstance(value, int):
        return "ViInt32"
    if isinstance(value, float):
        return "ViReal64"
    if isinstance(value, str):
        return "ViString"
    raise TypeError("zemro: no attribute type for %r" % (value,))


# ---- sessions -----------------------------------------------------------------------------

def _option_string(options):
    parts, setup = [], None
    for key, value in options.items():
        name = "".join(word.capitalize() for word in key.split("_"))
        if name == "DriverSetup":
            setup = value  # the driver takes the rest of the string as its value
            continue
        parts.append("%s=%s" % (name, int(value) if isinstance(value, bool) else value))
    if setup is not None:
        parts.append("DriverSetup=%s" % setup)
    return ",".join(parts)


_HUGE_PAGE = 2 << 20


def trace_array(points):
    """An uninitialised float64 array of `points` values for read_y_trace(out=...).

    A large one starts on a 2 MiB boundary, so that all of it can lie in huge
    pages: the kernel copies a trace into such memory markedly faster than into
    an array that numpy.empty places where it likes (its first and last pages are
    then ordinary ones, and page walks cost most in a virtual machine)."""
    points = max(int(points), 1)
    nbytes = points * 8
    if nbytes < 2 * _HUGE_PAGE:
        return numpy.empty(points, dtype=numpy.float64)
    # Room for whole huge pages from the first boundary on (numpy asks for
    # huge pages for memory this large).
    whole = -(-nbytes // _HUGE_PAGE) * _HUGE_PAGE
    raw = numpy.empty(whole + _HUGE_PAGE, dtype=numpy.uint8)
    offset = -raw.ctypes.data % _HUGE_PAGE
    return raw[offset:offset + nbytes].view(numpy.float64)


def open(resource, id_query=True, reset=False, **options):
    """Opens a session: zemro.open("TCPIP::127.0.0.1::5025::SOCKET", simulate=True, cache=False).

    Keyword options become the option string (simulate=True, cache=False is
    "Simulate=1,Cache=0"; range_check, query_instr_status, record_coercions,
    interchange_check, driver_setup)."""
    vi = ctypes.c_uint32(0)
    status = _lib.ZEMRO_InitWithOptions(resource.encode(), bool(id_query), bool(reset),
                                        _option_string(options).encode(), ctypes.byref(vi))
    _check(0, status)
    return Session(vi.value, resource)


class Session:
    """An open driver session; close it with close() or a with block."""

    def __init__(self, vi, resource=""):
        self._vi = vi
        self.resource = resource
        self._closing = threading.Lock()

    @property
    def handle(self):
        """The ViSession of the C interface (0 once closed)."""
        return self._vi

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __repr__(self):
        return "<zemro.Session %s%s>" % (self.resource, "" if self._vi else " (closed)")

    def close(self):
        with self._closing:
            vi, self._vi = self._vi, 0
        if vi:
            _check(vi, _lib.ZEMRO_close(vi))

    def _session(self):
        if not self._vi:
            raise ValueError("zemro: the session is closed")
        return self._vi

    # -- attributes by id -------------------------------------------------------------------

    def get(self, attr, channel="", type=None):
        """The value of any attribute, by id (zemro.ATTR_...) or name; `type` ("ViReal64", ...)
        for an id the header does not list."""
        known = _attribute(attr)
        type = type or (known.type if known else None)
        if type is None:
            raise ValueError("zemro: attribute %r is unknown: give its type" % (attr,))
        number = known.id if known else attr
        vi = self._session()
        if type == "ViString":
            buffer = ctypes.create_string_buffer(_library.SIZED_TEXT_BUFFER)
            _check(vi, _lib.ZEMRO_GetAttributeViString(vi, channel.encode(), number, len(buffer), buffer), sizes=True)
            return buffer.value.decode("utf-8", "replace")
        value = _ACCESSORS[type]()
        _check(vi, getattr(_lib, "ZEMRO_GetAttribute" + type)(vi, channel.encode(), number, ctypes.byref(value)))
        if type == "ViBoolean":
            return bool(value.value)
        if known and known.values and value.value in known.values._value2member_map_:
            return known.values(value.value)
        return value.value

    def set(self, attr, value, channel=""):
        """Sets any attribute, by id or name (the type of an unlisted id follows the value)."""
        known = _attribute(attr)
        type = known.type if known else _type_of(value)
        number = known.id if known else attr
        if type == "ViString":
            value = value.encode()
        elif type == "ViBoolean":
            value = 1 if value else 0
        vi = self._session()
        _check(vi, getattr(_lib, "ZEMRO_SetAttribute" + type)(vi, channel.encode(), number, value))

    # -- the calls the generic layer cannot shape -------------------------------------------

    def read_y_trace(self, trace="TRACE1", max_time_ms=5000, points=None, out=None):
        """Sweeps and returns the trace as a float64 array the driver wrote into directly.

        points: the array's size (default: the sweep points the instrument reports);
        out: a C-contiguous float64 array to fill instead of a new one.  The call
        releases the GIL while it waits for the instrument."""
        array = self._trace_array(points, out)
        actual = ctypes.c_int32(0)
        vi = self._session()
        _check(vi, _lib.ZEMRO_ReadYTrace(vi, trace.encode(), int(max_time_ms), array.size, ctypes.byref(actual),
                                         array.ctypes.data_as(ctypes.POINTER(ctypes.c_double))))
        return array[:actual.value]

    def fetch_y_trace(self, trace="TRACE1", points=None, out=None):
        """The trace the instrument holds now (no sweep), like read_y_trace."""
        array = self._trace_array(points, out)
        actual = ctypes.c_int32(0)
        vi = self._session()
        _check(vi, _lib.ZEMRO_FetchYTrace(vi, trace.encode(), array.size, ctypes.byref(actual),
                                          array.ctypes.data_as(ctypes.POINTER(ctypes.c_double))))
        return array[:actual.value]

    def _trace_array(self, points, out):
        if out is not None:
            if out.dtype != numpy.float64 or not out.flags.c_contiguous or not out.flags.writeable:
                raise ValueError("zemro: out must be a writeable C-contiguous float64 array")
            return out
        if points is None:
            points = self.get(ATTR_NUMBER_OF_SWEEPS)  # noqa: F821 - the sweep points, as the driver names them
        return trace_array(points)

    def read_instr_data(self, count=65536):
        """Up to `count` bytes of the instrument's raw reply."""
        buffer = ctypes.create_string_buffer(count + 1)
        read = ctypes.c_int32(0)
        vi = self._session()
        _check(vi, _lib.ZEMRO_ReadInstrData(vi, count, buffer, ctypes.byref(read)))
        return buffer.raw[:read.value]

    def lock_session(self):
        """Takes the session lock; every lock_session needs one unlock_session."""
        vi = self._session()
        _check(vi, _lib.ZEMRO_LockSession(vi, None))

    def unlock_session(self):
        vi = self._session()
        _check(vi, _lib.ZEMRO_UnlockSession(vi, None))


# ---- every other exported function as a method, derived from its declaration ---------------

def _converter(ctype):
    if ctype in ("ViString", "ViConstString", "ViRsrc", "ViChar"):
        return lambda v: v.encode() if isinstance(v, str) else v
    if ctype == "ViBoolean":
        return lambda v: 1 if v else 0
    if ctype == "ViReal64":
        return float
    return int


def _result(ctype, value):
    if ctype == "ViBoolean":
        return bool(value)
    return value


def _make_method(function, name, parameters, doc):
    plan = _library.plan(parameters)
    if not plan or plan[0].role != "session":
        return None
    c_function = getattr(_lib, function)
    given = [p for p in plan if p.role in ("input", "capacity")]
    outputs = [p for p in plan if p.role in ("output", "text", "array")]
    sizes = any(p.role == "size" for p in plan)
    names = [snake(p.name) for p in given]
    converters = [_converter(p.ctype) for p in given]
    out_type = (collections.namedtuple(name + "_result", [snake(p.name) for p in outputs])
                if len(outputs) > 1 else None)

    def method(self, *args, **kwargs):
        bound = signature.bind(self, *args, **kwargs).arguments
        values = {p.name: conv(bound[n]) for p, n, conv in zip(given, names, converters)}
        vi = self._session()
        call, keep, array_of = [], {}, {}
        for p in plan:
            if p.role == "session":
                call.append(vi)
            elif p.role == "size":
                call.append(_library.SIZED_TEXT_BUFFER)
            elif p.role in ("input", "capacity"):
                value = values[p.name]
                if p.form == "array":
                    value = numpy.ascontiguousarray(value, dtype=numpy.float64 if p.ctype == "ViReal64" else None)
                    keep[p.name] = value
                    value = value.ctypes.data_as(_library.argtype(p.ctype, "pointer", False))
                call.append(value)
            elif p.role == "text":
                size = values[plan[p.link].name] + 1 if p.link is not None and plan[p.link].role == "capacity" \
                    else _library.SIZED_TEXT_BUFFER if p.link is not None else _library.FIXED_TEXT_BUFFER
                keep[p.name] = ctypes.create_string_buffer(size)
                call.append(keep[p.name])
            elif p.role == "array":
                keep[p.name] = numpy.empty(max(values[plan[p.link].name], 0) if p.link is not None else 0)
                call.append(keep[p.name].ctypes.data_as(ctypes.POINTER(ctypes.c_double)))
            else:  # output and actual
                keep[p.name] = _library._SCALARS[p.ctype]()
                call.append(ctypes.byref(keep[p.name]))
        _check(vi, c_function(*call), sizes=sizes)
        actual = next((keep[p.name].value for p in plan if p.role == "actual"), None)
        results = []
        for p in outputs:
            if p.role == "text":
                results.append(keep[p.name].value.decode("utf-8", "replace"))
            elif p.role == "array":
                results.append(keep[p.name] if actual is None else keep[p.name][:actual])
            else:
                results.append(_result(p.ctype, keep[p.name].value))
        if not results:
            return None
        return results[0] if len(results) == 1 else out_type(*results)

    signature = inspect.Signature(
        [inspect.Parameter("self", inspect.Parameter.POSITIONAL_OR_KEYWORD)] +
        [inspect.Parameter(n, inspect.Parameter.POSITIONAL_OR_KEYWORD) for n in names])
    method.__name__ = method.__qualname__ = name
    method.__signature__ = signature
    c_params = ", ".join("%s%s %s%s" % ("const " if c else "", t, "*" if f == "pointer" else "", n + ("[]" if f == "array" else ""))
                         for t, n, f, c in parameters)
    method.__doc__ = "%s(%s)\n\n%s" % (function, c_params, doc) if doc else "%s(%s)" % (function, c_params)
    method.c_function = function
    return method


def _attribute_property(attr):
    def getter(self):
        return self.get(attr.id)

    def setter(self, value):
        self.set(attr.id, value)

    doc = "ZEMRO_ATTR_%s: %s" % (attr.name.upper(), attr.comment)
    return property(getter, None if attr.read_only else setter, doc=doc)


def _attach():
    methods = {}
    properties = {attr.name for attr in ATTRIBUTES.values()}
    for function, (restype, parameters, doc) in _declarations.FUNCTIONS.items():
        name = _library.method_name(function)
        if name in properties:
            name = "call_" + name  # ZEMRO_BASIC_FREQUENCY_CENTER next to ZEMRO_ATTR_BASIC_FREQUENCY_CENTER
        if name in Session.__dict__:  # written by hand above
            getattr(Session, name).c_function = function
            methods[name] = function
            continue
        method = _make_method(function, name, parameters, doc)
        if method is not None:
            setattr(Session, name, method)
            methods[name] = function
    for attr in ATTRIBUTES.values():
        if attr.name in Session.__dict__:
            raise ImportError("zemro: attribute %s clashes with the method %s" % (attr.name, attr.name))
        setattr(Session, attr.name, _attribute_property(attr))
    return methods


#: method name -> the C function it calls
METHODS = _attach()
