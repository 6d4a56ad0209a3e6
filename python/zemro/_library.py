# SPDX-License-Identifier: MIT
"""Loads libzemro.so and declares its functions to ctypes from the generated
declarations, and turns each declaration into a call plan: which parameters
the caller gives, which are outputs the call returns, which are buffer sizes
filled in here."""
import collections
import ctypes
import os
import re

from . import _declarations

_SCALARS = {
    "ViSession": ctypes.c_uint32,
    "ViUInt32": ctypes.c_uint32,
    "ViAttr": ctypes.c_uint32,
    "ViInt32": ctypes.c_int32,
    "ViStatus": ctypes.c_int32,
    "ViInt16": ctypes.c_int16,
    "ViUInt16": ctypes.c_uint16,
    "ViBoolean": ctypes.c_uint16,
    "ViInt64": ctypes.c_int64,
    "ViUInt64": ctypes.c_uint64,
    "ViReal64": ctypes.c_double,
    "ViAddr": ctypes.c_void_p,
}
_STRINGS = ("ViString", "ViConstString", "ViRsrc", "ViChar")

# Text outputs without a size parameter: the header gives at most 257 bytes.
FIXED_TEXT_BUFFER = 1024
# Text outputs with a size parameter follow ZEMRO_GetError's rule (a positive
# status is the size needed); the driver never composes more than this.
SIZED_TEXT_BUFFER = 4096


def _candidates():
    explicit = os.environ.get("ZEMRO_LIBRARY")
    if explicit:
        yield explicit
    here = os.path.dirname(os.path.abspath(__file__))
    for name in ("libzemro.so", "libzemro.so.1"):
        path = os.path.join(here, name)
        if os.path.exists(path):
            yield path
    # An installed package is told at install time where the library went
    # (a prefix's lib/ or Debian's multiarch directory).
    installed = _installed("LIBRARY")
    if installed:
        yield installed
    yield "libzemro.so.1"
    yield "libzemro.so"


def _installed(name):
    """The path an install recorded in _layout.py, relative to this package; None in a build tree."""
    try:
        from . import _layout
    except ImportError:
        return None
    path = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), getattr(_layout, name)))
    return path if os.path.exists(path) else None


def load():
    errors = []
    for candidate in _candidates():
        try:
            lib = ctypes.CDLL(candidate)  # CDLL, not PyDLL: every call releases the GIL
        except OSError as error:
            errors.append(str(error))
            continue
        declare(lib)
        return lib
    raise ImportError("zemro: libzemro.so not found (set ZEMRO_LIBRARY): " + "; ".join(errors))


# The C type of a service-request handler: (session, user data), no result.
SERVICE_REQUEST_HANDLER = ctypes.CFUNCTYPE(None, ctypes.c_uint32, ctypes.c_void_p)
_CALLBACKS = {"ZEMRO_ServiceRequestHandler": SERVICE_REQUEST_HANDLER}


def argtype(ctype, form, const):
    if form == "value":
        if ctype in _CALLBACKS:
            return _CALLBACKS[ctype]
        if ctype in _STRINGS:
            return ctypes.c_char_p
        if ctype in _SCALARS:
            return _SCALARS[ctype]
    elif ctype == "ViChar":
        return ctypes.c_char_p
    elif ctype in _SCALARS:
        return ctypes.POINTER(_SCALARS[ctype])
    raise TypeError("zemro: no ctypes form for %s%s" % (ctype, {"value": "", "pointer": " *", "array": "[]"}[form]))


def declare(lib):
    for name, (restype, parameters, _doc) in _declarations.FUNCTIONS.items():
        function = getattr(lib, name)
        function.restype = _SCALARS[restype]
        function.argtypes = [argtype(t, form, const) for t, _n, form, const in parameters]


def snake(name):
    name = re.sub(r"([A-Z]+)([A-Z][a-z])", r"\1_\2", name)
    name = re.sub(r"([a-z0-9])([A-Z])", r"\1_\2", name)
    return re.sub(r"_+", "_", name).lower()


def method_name(function):
    return snake(function[len("ZEMRO_"):])


Param = collections.namedtuple("Param", "ctype name form const role link")
# role: "session", "input", "output", "size" (filled in for the text output that
# follows it), "capacity" (an input that sizes the array output after it),
# "actual" (an output that trims that array), "text", "array".


def plan(parameters):
    params = [Param(t, n, f, c, None, None) for t, n, f, c in parameters]
    roles = ["input" if p.form == "value" else "output" for p in params]
    links = [None] * len(params)
    if params and params[0].ctype == "ViSession" and params[0].form == "value" and params[0].name == "vi":
        roles[0] = "session"
    for i, p in enumerate(params):
        if p.form != "array" or p.const:
            continue
        before = i - 1 if i > 0 and params[i - 1].ctype == "ViInt32" and params[i - 1].form == "value" else None
        if p.ctype == "ViChar":
            roles[i] = "text"
            if before is not None:
                roles[before] = "size" if "size" in params[before].name.lower() else "capacity"
                links[i] = before
        else:
            roles[i] = "array"
            capacity = next((j for j in range(i - 1, -1, -1)
                             if params[j].ctype == "ViInt32" and params[j].form == "value"), None)
            if capacity is not None:
                roles[capacity] = "capacity"
                links[i] = capacity
            actual = next((j for j, q in enumerate(params)
                           if q.form == "pointer" and q.ctype == "ViInt32" and "actual" in q.name.lower()), None)
            if actual is not None:
                roles[actual] = "actual"
    for i, p in enumerate(params):
        if p.form == "array" and p.const:
            roles[i] = "input"
    return [p._replace(role=roles[i], link=links[i]) for i, p in enumerate(params)]
