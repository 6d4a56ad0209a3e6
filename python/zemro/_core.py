# SPDX-License-Identifier: MIT
"""The package's body; zemro/__init__.py hands on its public names only."""
import collections
import contextlib
import ctypes
import difflib
import enum
import inspect
import re
import threading
import warnings

import numpy

from . import _declarations, _io_log, _library, _traces
from ._library import snake
_lib = _library.load()
_io_log.start(_lib)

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
        #: (code, message) of the instrument's errors this call left behind (status check on)
        self.instrument_errors = []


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
    return {prefix: enum.IntEnum("".join(w.capitalize() for w in prefix[4:].split("_")), items, module="zemro")
            for prefix, items in members.items()}


_ENUMS = _enumerations()
for _enum in _ENUMS.values():
    globals()[_enum.__name__] = _enum


# ---- attributes ---------------------------------------------------------------------------

Attribute = collections.namedtuple("Attribute", "name id type read_only values comment")
ATTRIBUTES = {name: Attribute(snake(name), entry[0], entry[1], entry[2], _ENUMS.get(entry[3]), entry[4])
              for name, entry in _declarations.ATTRIBUTES.items()}
_BY_ID = {a.id: a for a in ATTRIBUTES.values()}
# The attributes whose properties call the C accessor themselves, in the order of
# their value slots in a session.
_SLOTTED = [a for a in ATTRIBUTES.values() if a.type in ("ViReal64", "ViBoolean", "ViInt32")]
_ACCESSORS = {"ViInt32": ctypes.c_int32, "ViInt64": ctypes.c_int64, "ViReal64": ctypes.c_double,
              "ViBoolean": ctypes.c_uint16, "ViSession": ctypes.c_uint32}
# What each attribute type takes and gives in Python, as the messages and docstrings say it.
_PYTHON_TYPES = {"ViInt32": "int", "ViInt64": "int", "ViReal64": "float", "ViBoolean": "bool",
                 "ViString": "str", "ViSession": "int"}


def _attribute(attr):
    if isinstance(attr, str):
        key = attr.upper()
        key = key[len("ATTR_"):] if key.startswith("ATTR_") else key
        if key not in ATTRIBUTES:
            raise AttributeError(_unknown_text(attr.lower(), "attribute"))
        return ATTRIBUTES[key]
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


def _takes(attr):
    """What an attribute takes, in the words of a TypeError."""
    if attr.type == "ViBoolean":
        return "bool (or 0/1)"
    if attr.values is not None:
        return "int or one of the names %s (zemro.%s)" % (", ".join(attr.values.__members__), attr.values.__name__)
    return {"ViReal64": "a real number (int or float)", "ViString": "str"}.get(attr.type, "int")


def _wrong_type(attr, value):
    return TypeError("zemro: %s takes %s, not %s %r" % (attr.name, _takes(attr), type(value).__name__, value))


def _int_value(attr, value):
    """The code an integer attribute is set to: an int (or an enumeration member), or a
    value name of its table ("SAMPLE", "sample", zemro.DetectorType.SAMPLE)."""
    if isinstance(value, str) and attr.values is not None:
        member = attr.values.__members__.get(value.strip().upper())
        if member is None:
            close = difflib.get_close_matches(value.strip().upper(), list(attr.values.__members__), n=3)
            raise ValueError("zemro: %s has no value named %r%s; its names are %s" % (
                attr.name, value, "; did you mean %s?" % " or ".join(close) if close else "",
                ", ".join(attr.values.__members__)))
        return int(member)
    if isinstance(value, bool) or not hasattr(value, "__index__"):
        raise _wrong_type(attr, value)
    value = value.__index__()
    if not -2 ** 31 <= value < 2 ** 31:
        raise ValueError("zemro: %s takes a 32-bit integer, not %d" % (attr.name, value))
    return value


def _bool_value(attr, value):
    if value is True or value is False:
        return int(value)
    if type(value).__name__ == "bool_":  # numpy's booleans
        return int(bool(value))
    if hasattr(value, "__index__") and value.__index__() in (0, 1):
        return value.__index__()
    raise _wrong_type(attr, value)


def _real_value(attr, value):
    if isinstance(value, (bool, str, bytes)) or not hasattr(value, "__float__"):
        raise _wrong_type(attr, value)
    return float(value)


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


_LOCK_TYPES = {"exclusive": 1, "shared": 2}
_RSRC_LOCKED = -0x4000FFF1  # 0xBFFF000F: another client holds the instrument's lock


def _lock_request(kind, name=None):
    """(lock type, name) of "exclusive", "shared:NAME" or "shared" with `name`."""
    if not isinstance(kind, str):
        raise TypeError("zemro: a lock is \"exclusive\" or \"shared:NAME\", not %r" % (kind,))
    word, _, named = kind.partition(":")
    lock_type = _LOCK_TYPES.get(word.strip().lower())
    named = named.strip() or (name or "")
    if lock_type is None or (lock_type == 2) != bool(named) or (name and named != name):
        raise ValueError("zemro: a lock is \"exclusive\" or \"shared:NAME\", not %r" % (kind,))
    if lock_type == 2 and (len(named) > 255 or not all("!" <= c <= "~" for c in named)):
        raise ValueError("zemro: a shared lock's name is printable ASCII without blanks, not %r" % (named,))
    return lock_type, named or None


def _lock_milliseconds(timeout):
    """The lock time-out as the driver takes it: -1 for None (no limit)."""
    if timeout is None or timeout == float("inf"):
        return -1
    if isinstance(timeout, (bool, str)) or not hasattr(timeout, "__float__") or timeout < 0:
        raise ValueError("zemro: a lock time-out is milliseconds >= 0 or None, not %r" % (timeout,))
    return int(min(round(timeout), 2 ** 31 - 1))


def _lock_setup(lock, lock_timeout):
    """The DriverSetup items that take the lock at open ("" for none)."""
    if lock is None or (isinstance(lock, str) and lock.strip().lower() == "none"):
        return ""
    lock_type, name = _lock_request(lock)
    return "Lock=%s;LockTimeout=%d" % ("Exclusive" if lock_type == 1 else "Shared:" + name,
                                        _lock_milliseconds(lock_timeout))


def _with_setup(text, items):
    """The option string `text` with DriverSetup items added (DriverSetup takes the
    rest of the string, so they go at its end)."""
    if not items:
        return text
    if re.search(r"(?:^|,)\s*driversetup\s*=", text, re.IGNORECASE):
        return text + ";" + items
    return ",".join(t for t in (text, "DriverSetup=" + items) if t)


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


_SECURE_ITEMS = (("encrypt", "Encrypt"), ("tls_ca_file", "TlsCaFile"), ("tls_pin", "TlsPin"),
                 ("tls_cert_file", "TlsCertFile"), ("tls_key_file", "TlsKeyFile"))


def _secure_setup(values):
    """The DriverSetup items of the secure connection; a value with a separator in it
    would end its item early, so it is refused."""
    items = []
    for key, name in _SECURE_ITEMS:
        value = values.get(key)
        if value is None:
            continue
        if isinstance(value, bool):
            value = int(value)
        value = str(value)
        if "," in value or ";" in value:
            raise ValueError("zemro: %s cannot hold ',' or ';': %r" % (key, value))
        items.append("%s=%s" % (name, value))
    return ",".join(items)


def open(resource, timeout=None, reset=False, id_query=True, simulate=None, options=None, lock=None,
         lock_timeout=5000, encrypt=None, tls_ca_file=None, tls_pin=None, tls_cert_file=None, tls_key_file=None,
         **keywords):
    """Opens a session on an analyzer; use it as a context manager.

    Parameters
    ----------
    resource : str
        A resource descriptor ("TCPIP::192.168.1.20::5025::SOCKET",
        "TCPIP::host::inst0::INSTR", "TCPIP::host::hislip0::INSTR") or a logical name.
    timeout : float, optional
        The I/O time-out in milliseconds, as PyVISA counts it (the driver's default is
        10000); see Session.timeout.
    reset : bool
        Send "*RST" before the default setup.
    id_query : bool
        Check that the reply to "*IDN?" names a ZOLVEK ZK9020.
    simulate : bool, optional
        Open a simulated session, which needs no instrument.
    options : dict or str, optional
        Engine options, as keywords ({"cache": False, "query_instr_status": True}) or as
        the driver's option string ("Cache=0,QueryInstrStatus=1").
    lock : str, optional
        Take the instrument's lock at open, so that other clients (other programs, other
        computers) cannot interleave their commands with this session's: "exclusive",
        or "shared:NAME" (held by every client that names it alike).  See Session.lock.
    lock_timeout : float, optional
        How long the open waits for another client's lock, in milliseconds (None: no
        limit); then it fails with 0xBFFF000F.
    encrypt : bool or "auto", optional
        HiSLIP's secure connection (TLS): True demands it, False refuses it; by default
        (None, "auto") a HiSLIP session is encrypted whenever the instrument offers it.
    tls_ca_file, tls_pin, tls_cert_file, tls_key_file : str, optional
        Trust the CAs of this PEM file instead of the system's store; or trust exactly
        the certificate of this SHA-256 fingerprint (hex, colons allowed); present this
        client certificate and its (unencrypted PEM) key to an instrument that asks.
        ZEMRO_TLS_CA_FILE, ZEMRO_TLS_CERT_FILE and ZEMRO_TLS_KEY_FILE give defaults.
        A failed check raises Error with OpenSSL's reason; nothing falls back to plain
        text.  Session.security says what was negotiated.
    **keywords
        More options, as for `options`: range_check, cache, query_instr_status,
        record_coercions, interchange_check, driver_setup, and backend ("own",
        "system" or "auto": see Session.backend).

    Returns
    -------
    Session

    Raises
    ------
    Error
        When the instrument cannot be reached, refuses an option or is no ZK9020.
    """
    secure = _secure_setup({"encrypt": encrypt, "tls_ca_file": tls_ca_file, "tls_pin": tls_pin,
                            "tls_cert_file": tls_cert_file, "tls_key_file": tls_key_file})
    if secure:
        # DriverSetup takes the rest of the string: the items join the caller's own.
        if isinstance(options, str):
            if "DriverSetup=" in options or "driversetup=" in options.lower():
                options = options + "," + secure
            else:
                options = ",".join(t for t in (options, "DriverSetup=" + secure) if t)
        else:
            setup = keywords.get("driver_setup")
            if options and "driver_setup" in options:
                setup = options["driver_setup"]
            setup = ",".join(t for t in (setup, secure) if t)
            keywords["driver_setup"] = setup
            if options and "driver_setup" in options:
                options = dict(options)
                del options["driver_setup"]
    if isinstance(options, str):
        text = options
        if simulate is not None or keywords:
            more = dict(keywords)
            if simulate is not None:
                more["simulate"] = simulate
            text = ",".join(t for t in (text, _option_string(more)) if t)
    else:
        merged = dict(options or {})
        if simulate is not None:
            merged["simulate"] = simulate
        merged.update(keywords)
        text = _option_string(merged)
    text = _with_setup(text, _lock_setup(lock, lock_timeout))
    vi = ctypes.c_uint32(0)
    status = _lib.ZEMRO_InitWithOptions(resource.encode(), bool(id_query), bool(reset), text.encode(),
                                        ctypes.byref(vi))
    _check(0, status)
    session = Session(vi.value, resource)
    if timeout is not None:
        try:
            session.timeout = timeout
        except BaseException:
            session.close()
            raise
    return session


# The statuses after which a reply the call gave up on may still come: the
# next read would take it for its own.
_INSTRUMENT_STATUS = -0x4005FFFF  # 0xBFFA0001: the status check found an instrument error
_ERROR_EVENTS = 0x3C  # query, device, execution and command error bits of "*ESR?"
# A reply out of step (0xBFFA0059) means the same: with QueryInstrStatus=1 the
# status check after a sweep that outlasted MaxTime reads the trace's first line.
_GAVE_UP = (_declarations.STATUSES["ERROR_MAX_TIME_EXCEEDED"], -0x4000FFEB, -0x4005FFA7)  # 0xBFFF0015, 0xBFFA0059
# The answer to "*IDN?": four fields of printable text, which the bytes of a
# binary block before it all but never are.
_IDN_LINE = re.compile(rb"(?:^|\n)[ -+\--~]+,[ -+\--~]+,[ -+\--~]*,[ -+\--~]*\n$")


# The same loaded library, its functions called as PyDLL calls them.
_HOLDING_GIL = ctypes.PyDLL(_lib._name, handle=_lib._handle)


def _held(name):
    """Like _fast, for a function that never waits: its call keeps the GIL, which
    spares giving it up and taking it back."""
    function = _HOLDING_GIL[name]
    function.restype = ctypes.c_int32
    return function


def _fast(name):
    """The C function as a second ctypes object without argument types: the bound
    accessors give it ready C values, and ctypes then skips a conversion per argument.

    Such a call takes the handle as a plain int, the cheapest argument there is as long
    as it is not negative (ctypes first reads an int as unsigned and takes a failure,
    an exception raised and cleared, as the sign to read it again).  It passes the low
    32 bits of it as a C int, which are the ViSession's own bits for every handle."""
    function = _lib[name]
    function.restype = ctypes.c_int32
    return function


class Session:
    """An open driver session; close it with close() or a with block.

    Each attribute of the driver is a property (ZEMRO_ATTR_FREQUENCY_START is
    frequency_start), each function of ZEMRO.h a method with its outputs returned
    (ZEMRO_ConfigureFrequencyStartStop is configure_frequency_start_stop).  A name that
    is neither raises AttributeError, and nothing is sent."""

    def __init__(self, vi, resource=""):
        object.__setattr__(self, "_vi", vi)
        object.__setattr__(self, "resource", resource)
        object.__setattr__(self, "_closing", threading.Lock())
        # One value and its pointer per attribute, reused by every get of it.  Two
        # threads that get one attribute at once may each return the value the
        # other's call stored: calls on one session take turns in the driver, so
        # either is a value the instrument gave while the get was under way.
        object.__setattr__(self, "_slots", [(value, ctypes.byref(value)) for value in
                                            (_ACCESSORS.get(a.type, ctypes.c_int32)() for a in _SLOTTED)])

    # Setting a property goes through here, so that a mistyped name is refused
    # instead of becoming an attribute of the instance that nothing reads.
    def __setattr__(self, name, value):
        try:
            kind, cached, cset, number, setter = _SET_PLANS[name]
        except KeyError:
            self._set_other(name, value)
            return
        # The common values go to the C setter from here, a call shorter than
        # through the property; anything else takes the setter's checks.  The
        # cache's half of the set comes first, called without giving up the GIL
        # (it never waits): a value the cache holds is then set at once.
        cls = value.__class__
        vi = self._vi
        if kind == 1 and (cls is float or cls is int):
            try:
                real = _REAL_ARGUMENTS[value]
            except KeyError:
                real = _real_argument(value)
            if not cached(vi, number, real):
                return
            status = cset(vi, None, number, real)
        elif kind == 2 and (value is True or value is False):
            if not cached(vi, number, value):
                return
            status = cset(vi, None, number, value)
        elif kind == 3 and cls is int and -2147483648 <= value <= 2147483647:
            value &= 0xFFFFFFFF
            if not cached(vi, number, value):
                return
            status = cset(vi, None, number, value)
        else:
            setter(self, value)
            return
        if status:
            self._failed(status)

    def _set_other(self, name, value):
        if name.startswith("_") or name == "resource" or hasattr(type(self), name):
            descriptor = getattr(type(self), name, None)
            if isinstance(descriptor, property) and descriptor.fset is None:
                raise AttributeError("zemro: %s is read-only" % name)
            object.__setattr__(self, name, value)
            return
        if name in _READ_ONLY:
            raise AttributeError("zemro: %s is read-only; nothing was sent" % name)
        raise AttributeError(_unknown_text(name, "attribute", type(self)))

    def __getattr__(self, name):
        # Only reached when no property, method or instance value has the name.
        if name.startswith("__"):
            raise AttributeError(name)
        raise AttributeError(_unknown_text(name, "attribute", type(self)))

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
        """Closes the session (a second close does nothing)."""
        with self._closing:
            vi = self._vi
            object.__setattr__(self, "_vi", 0)
        if vi:
            try:
                _check(vi, _lib.ZEMRO_close(vi))
            finally:
                _sweeps.forget(vi)  # no handler of the session runs any more

    def _session(self):
        if not self._vi:
            raise ValueError("zemro: the session is closed")
        return self._vi

    def _failed(self, status):
        """Raises or warns for the nonzero status of a call on this session."""
        vi = self._vi
        if not vi:
            raise ValueError("zemro: the session is closed")
        if status < 0:
            try:
                _raise(vi, status)
            except Error as error:
                if status in _GAVE_UP:
                    self._resynchronize()
                # A call locked out would only be locked out again asking.
                if status not in (_INSTRUMENT_STATUS, _RSRC_LOCKED):
                    self._take_instrument_errors(error)
                raise
        _check(vi, status)

    def _take_instrument_errors(self, error):
        """With the status check on, a call that failed before its own check may have left
        errors in the instrument (a start frequency refused there before the driver refused
        the stop): the next call's check would report them as its own.  They are read here
        instead, kept in error.instrument_errors and added to its text.  What fails here is
        not the caller's error and is dropped."""
        vi = self._vi
        # Any get runs the check that is due (and none when the check is off or the
        # session simulates): 0xBFFA0001 says the instrument holds errors.
        flag = ctypes.c_uint16(0)
        status = _lib.ZEMRO_GetAttributeViBoolean(vi, b"", ATTRIBUTES["QUERY_INSTRUMENT_STATUS"].id,
                                                  ctypes.byref(flag))
        if status >= 0:
            return
        _lib.ZEMRO_ClearError(vi)
        if status != _INSTRUMENT_STATUS:
            return
        code, message = ctypes.c_int32(0), ctypes.create_string_buffer(_library.FIXED_TEXT_BUFFER)
        found = []
        for _ in range(32):  # the queue is short; a broken one must not hold the caller
            if _lib.ZEMRO_error_query(vi, ctypes.byref(code), message) < 0:
                _lib.ZEMRO_ClearError(vi)
                break
            if code.value == 0:
                break
            found.append((code.value, message.value.decode("utf-8", "replace")))
        error.instrument_errors = found
        if found:
            error.text += "\nLeft in the instrument: " + "; ".join('%d,"%s"' % item for item in found)
            error.args = ("%s (0x%08X)" % (error.text, error.code & 0xFFFFFFFF),)

    def _resynchronize(self):
        """After a call that gave up waiting for a reply, takes that reply off the
        connection once it comes, so that the next call reads its own: asks "*IDN?"
        and reads up to its answer.  A connection that stays silent ends this at the
        I/O time-out; what fails here is not the caller's error and is dropped."""
        vi = self._vi
        if not vi or self.simulate:
            return
        if _lib.ZEMRO_WriteInstrData(vi, b"*IDN?\n") < 0:
            _lib.ZEMRO_ClearError(vi)
            return
        buffer = ctypes.create_string_buffer(1 << 20)
        read = ctypes.c_int32(0)
        tail = b""
        while True:
            status = _lib.ZEMRO_ReadInstrData(vi, len(buffer), buffer, ctypes.byref(read))
            tail = (tail + buffer.raw[:read.value])[-512:]
            if status < 0:
                _lib.ZEMRO_ClearError(vi)
                return
            if status == _COMPLETIONS[0] and _IDN_LINE.search(tail):
                return

    # -- attributes by id -------------------------------------------------------------------

    def get(self, attr, channel="", type=None):
        """The value of any attribute.

        Parameters
        ----------
        attr : int or str
            The id (zemro.ATTR_...) or the name ("FREQUENCY_START", "frequency_start").
        channel : str
            "" or the instance of an attribute per trace ("TRACE1").
        type : str, optional
            "ViInt32", "ViReal64", ... for an id the header does not list.

        Raises
        ------
        AttributeError
            For a name that is no attribute (nothing is sent).
        Error
            When the driver or the instrument refuses.
        """
        known = _attribute(attr)
        type = type or (known.type if known else None)
        if type is None:
            raise ValueError("zemro: attribute %r is unknown: give its type" % (attr,))
        number = known.id if known else attr
        vi = self._session()
        if type == "ViString":
            buffer = ctypes.create_string_buffer(_library.SIZED_TEXT_BUFFER)
            status = _lib.ZEMRO_GetAttributeViString(vi, channel.encode(), number, len(buffer), buffer)
            if status < 0:
                self._failed(status)
            return buffer.value.decode("utf-8", "replace")
        value = _ACCESSORS[type]()
        status = getattr(_lib, "ZEMRO_GetAttribute" + type)(vi, channel.encode(), number, ctypes.byref(value))
        if status:
            self._failed(status)
        if type == "ViBoolean":
            return bool(value.value)
        if known and known.values and value.value in known.values._value2member_map_:
            return known.values(value.value)
        return value.value

    def set(self, attr, value, channel=""):
        """Sets any attribute, by id or name (the type of an unlisted id follows the value).

        Raises
        ------
        AttributeError
            For a name that is no attribute (nothing is sent).
        TypeError
            For a value of a type the attribute does not take (nothing is sent).
        Error
            When the driver or the instrument refuses the value.
        """
        known = _attribute(attr)
        type = known.type if known else _type_of(value)
        number = known.id if known else attr
        if known is not None:
            value = _convert(known, value)
        if type == "ViString":
            value = value.encode()
        elif type == "ViBoolean":
            value = 1 if value else 0
        vi = self._session()
        status = getattr(_lib, "ZEMRO_SetAttribute" + type)(vi, channel.encode(), number, value)
        if status:
            self._failed(status)

    # -- the calls the generic layer cannot shape -------------------------------------------

    def read_y_trace(self, trace="TRACE1", max_time_ms=5000, points=None, out=None):
        """Sweeps and returns the trace as a float64 array the driver wrote into directly.

        Parameters
        ----------
        trace : str
            "TRACE1" to "TRACE6".
        max_time_ms : int
            The longest the call may take, in ms; 0 or negative for no bound.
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
            0xBFFA2001 (ZEMRO_ERROR_MAX_TIME_EXCEEDED) after max_time_ms; the reply the
            call gave up on is taken off the connection before this returns, so the
            next call gets its own.

        Notes
        -----
        Sends ":INIT:IMM", "*wai", "FORM:TRAC REAL,64", ":TRAC? <trace>".  The call
        releases the GIL while it waits for the instrument.
        """
        array = self._trace_array(points, out)
        actual = ctypes.c_int32(0)
        vi = self._session()
        status = _lib.ZEMRO_ReadYTrace(vi, trace.encode(), int(max_time_ms), array.size, ctypes.byref(actual),
                                       array.ctypes.data_as(ctypes.POINTER(ctypes.c_double)))
        if status:
            self._failed(status)
        return array[:actual.value]

    def fetch_y_trace(self, trace="TRACE1", points=None, out=None):
        """The trace the instrument holds now (no sweep), like read_y_trace.

        Notes
        -----
        Sends "FORM:TRAC REAL,64", ":TRAC? <trace>".
        """
        array = self._trace_array(points, out)
        actual = ctypes.c_int32(0)
        vi = self._session()
        status = _lib.ZEMRO_FetchYTrace(vi, trace.encode(), array.size, ctypes.byref(actual),
                                        array.ctypes.data_as(ctypes.POINTER(ctypes.c_double)))
        if status:
            self._failed(status)
        return array[:actual.value]

    def _trace_array(self, points, out):
        if out is not None:
            if out.dtype != numpy.float64 or not out.flags.c_contiguous or not out.flags.writeable:
                raise ValueError("zemro: out must be a writeable C-contiguous float64 array")
            return out
        if points is None:
            points = self.number_of_sweeps  # the sweep points, as the driver names them
        return trace_array(points)

    def read_instr_data(self, count=65536):
        """Up to `count` bytes of the instrument's raw reply."""
        buffer = ctypes.create_string_buffer(count + 1)
        read = ctypes.c_int32(0)
        vi = self._session()
        status = _lib.ZEMRO_ReadInstrData(vi, count, buffer, ctypes.byref(read))
        if status < 0:
            self._failed(status)
        return buffer.raw[:read.value]

    # -- self-describing traces ------------------------------------------------------------

    def trace(self, name="TRACE1", sweep=True, max_time_ms=5000, as_xarray=None):
        """A sweep's trace with its axis, its unit and the settings that produced it.

        Parameters
        ----------
        name : str
            "TRACE1" to "TRACE6".
        sweep : bool
            Sweep first (read_y_trace); False takes the trace the instrument holds
            (fetch_y_trace).
        max_time_ms : int
            As for read_y_trace.
        as_xarray : bool, optional
            None: an xarray.DataArray when xarray is installed (Debian python3-xarray),
            otherwise a PlainTrace; True requires xarray, False never uses it.

        Returns
        -------
        xarray.DataArray or PlainTrace
            The amplitudes along a "frequency" coordinate in Hz (a "time" coordinate in
            s at zero span), with attrs units (the amplitude unit in force),
            frequency_start, frequency_stop, resolution_bandwidth, video_bandwidth,
            detector, reference_level, attenuation, sweep_time, sweep_points,
            amplitude_units, instrument (the identification) and trace.  A DataArray
            saves with to_netcdf (netCDF4 or HDF5 through h5netcdf) and reads back
            the same.  A PlainTrace is (levels, axis, attrs), attrs["axis"] naming
            the axis.

        Raises
        ------
        Error
            As read_y_trace, and for a setting the instrument does not answer.
        """
        return _traces.trace(self, name, sweep, max_time_ms, as_xarray)

    def settings(self):
        """dict: the settings that shape a trace (as trace() puts them in its attrs)."""
        return _traces.settings(self)

    # -- the instrument's lock across clients ------------------------------------------------

    @contextlib.contextmanager
    def lock(self, kind="exclusive", timeout=5000, name=None):
        """Holds the instrument's lock for a with block, releasing it however the block ends.

        Other clients (other programs, other computers) then cannot interleave their
        commands with this session's: theirs wait up to their I/O time-out and fail with
        0xBFFF000F.  Not the driver's lock_session, which orders this process's threads.
        Locks nest: a with block inside another takes and releases a count of its own.

        Parameters
        ----------
        kind : str
            "exclusive", or "shared:NAME" (also "shared" with `name`): a shared lock is
            held by every client that names it alike and keeps out the exclusive lock
            and shared locks of other names.  Over HiSLIP the instrument keeps both
            kinds; over VXI-11 only the exclusive one, a shared one being kept among
            this process's sessions; over a raw socket both are this process's.
        timeout : float, optional
            How long to wait for another client's lock, in milliseconds (None: no limit).
        name : str, optional
            The shared lock's name, when `kind` does not carry it.

        Yields
        ------
        Session
            This session.

        Raises
        ------
        Error
            0xBFFF000F when another client still holds a lock in the way after
            `timeout`, its text saying so.

        Examples
        --------
        >>> with sa.lock("exclusive", timeout=2000):
        ...     sa.configure_frequency_start_stop(1e9, 2e9)
        ...     levels = sa.read_y_trace("TRACE1")
        """
        lock_type, named = _lock_request(kind, name)
        vi = self._session()
        status = _lib.ZEMRO_LockInstrument(vi, lock_type, _lock_milliseconds(timeout),
                                           named.encode() if named else None)
        if status:
            self._failed(status)
        try:
            yield self
        finally:
            if self._vi:
                status = _lib.ZEMRO_UnlockInstrument(self._vi)
                if status:
                    self._failed(status)
    @property
    def security(self):
        """dict: how the connection is secured: {"encrypted": bool, "version": "TLSv1.3",
        "cipher": ..., "peer_subject": "CN=...,O=..."} (the texts "" when not encrypted).
        A HiSLIP session is encrypted whenever the instrument offers it (see open())."""
        on = ctypes.c_uint16(0)
        texts = [ctypes.create_string_buffer(256) for _ in range(3)]
        vi = self._session()
        status = _lib.ZEMRO_IoSecurity(vi, 256, ctypes.byref(on), *texts)
        if status:
            self._failed(status)
        version, cipher, peer = (t.value.decode(errors="replace") for t in texts)
        return {"encrypted": bool(on.value), "version": version, "cipher": cipher, "peer_subject": peer}

    # -- raw I/O in PyVISA's words -----------------------------------------------------------

    @property
    def timeout(self):
        """int or None: the I/O time-out in milliseconds, as PyVISA counts it (None: no
        time-out).  It bounds each read and write, the raw ones here included; a session
        opens with 10000.  read_y_trace waits for its sweep across time-outs."""
        current = ctypes.c_int32(0)
        vi = self._session()
        status = _lib.ZEMRO_IoTimeout(vi, -1, ctypes.byref(current))
        if status:
            self._failed(status)
        return None if current.value < 0 or current.value >= _NO_TIMEOUT else current.value

    @timeout.setter
    def timeout(self, milliseconds):
        if milliseconds is None or milliseconds == float("inf"):
            milliseconds = _NO_TIMEOUT
        elif isinstance(milliseconds, (bool, str)) or not hasattr(milliseconds, "__float__"):
            raise TypeError("zemro: timeout takes milliseconds (int or float) or None, not %r" % (milliseconds,))
        elif milliseconds < 0:
            raise ValueError("zemro: timeout takes milliseconds >= 0 or None, not %r" % (milliseconds,))
        current = ctypes.c_int32(0)
        vi = self._session()
        status = _lib.ZEMRO_IoTimeout(vi, int(min(round(milliseconds), _NO_TIMEOUT)), ctypes.byref(current))
        if status:
            self._failed(status)

    @property
    def backend(self):
        """str: which I/O implementation talks to the instrument: "own" (zemro's own
        socket, VXI-11, HiSLIP or USB-TMC transport) or "system" (the system's VISA
        library, whose file is backend_library).  open(..., backend="system") or
        "own" forces one; by default a resource zemro's transports do not serve
        (GPIB, a serial port) goes to the system's library."""
        return "system" if self._io_backend()[0] == 2 else "own"

    @property
    def backend_library(self):
        """str: the file the system's VISA library was loaded by, "" for zemro's own."""
        return self._io_backend()[1]

    def _io_backend(self):
        which = ctypes.c_int32(0)
        library = ctypes.create_string_buffer(256)
        status = _lib.ZEMRO_IoBackend(self._session(), ctypes.byref(which), len(library), library)
        if status:
            self._failed(status)
        return which.value, library.value.decode(errors="replace")

    def write(self, text):
        """Sends a command as it is, with a line feed added when it has none.

        Parameters
        ----------
        text : str
            SCPI text, e.g. ":SENS:FREQ:CENT 1e9".

        Returns
        -------
        int
            The number of bytes sent.

        Raises
        ------
        Error
            0xBFFF000E while simulating, or the I/O layer's failure.

        Notes
        -----
        The driver's cache is not told what the text changed, so every cached setting is
        forgotten afterwards (ZEMRO_InvalidateAllAttributes): the next get asks the
        instrument.  query() does not forget them.
        """
        self._write(text)
        vi = self._session()
        _check(vi, _lib.ZEMRO_InvalidateAllAttributes(vi))
        return len(text.encode()) + (0 if text.endswith("\n") else 1)

    def _write(self, text):
        data = text.encode() if isinstance(text, str) else bytes(text)
        if not data.endswith(b"\n"):
            data += b"\n"
        vi = self._session()
        status = _lib.ZEMRO_WriteInstrData(vi, data)
        if status < 0:
            self._failed(status)

    def read(self):
        """One reply of the instrument, as str without its line feed.

        Raises
        ------
        Error
            0xBFFF0015 (time-out) when nothing comes within `timeout`.
        """
        return self._read_message().decode("utf-8", "replace").rstrip("\r\n")

    def _read_message(self):
        chunks = []
        buffer = ctypes.create_string_buffer(65536)
        read = ctypes.c_int32(0)
        vi = self._session()
        while True:
            status = _lib.ZEMRO_ReadInstrData(vi, len(buffer), buffer, ctypes.byref(read))
            if status < 0:
                self._failed(status)
            chunks.append(buffer.raw[:read.value])
            if status != _COMPLETIONS[1]:  # not a full buffer: the message ended
                return b"".join(chunks)

    def query(self, text):
        """Sends a query and returns its reply as str without the line feed.

        Parameters
        ----------
        text : str
            A SCPI query, e.g. "*IDN?".

        Returns
        -------
        str

        Raises
        ------
        Error
            As write() and read().
        """
        self._write(text)
        return self.read()

    def query_binary(self, text, datatype="d", is_big_endian=False):
        """Sends a query whose reply is a definite-length block ("#<n><length><bytes>")
        and returns the block's values as a numpy array, as PyVISA's
        query_binary_values(..., container=numpy.array) does.

        Parameters
        ----------
        text : str
            E.g. ":TRAC? TRACE1" (after "FORM:TRAC REAL,64").
        datatype : str
            The struct code of a value: "d" float64, "f" float32, "i" int32, "h", "b", "B", ...
        is_big_endian : bool

        Returns
        -------
        numpy.ndarray

        Raises
        ------
        ValueError
            For a reply that is no definite-length block, or whose length is no whole
            number of values.
        Error
            As write() and read().
        """
        dtype = numpy.dtype(datatype).newbyteorder(">" if is_big_endian else "<")
        self._write(text)
        head, ended = self._read_exactly(2)
        digits = head[1:2]
        if head[:1] == b"#" and digits.isdigit() and digits != b"0" and not ended:
            size, ended = self._read_exactly(int(digits))
            head += size
        if not (head[:1] == b"#" and digits.isdigit() and digits != b"0" and head[2:].isdigit()) or ended:
            rest = b"" if ended else self._read_message()
            raise ValueError("zemro: the reply to %r is no definite-length block: %r" % (text, (head + rest)[:80]))
        length = int(head[2:])
        data = numpy.empty(length + 1, dtype=numpy.uint8)  # the block and the line feed after it
        self._read_exactly(data.size, data)
        if length % dtype.itemsize:
            raise ValueError("zemro: a block of %d bytes holds no whole number of %s" % (length, dtype))
        return data[:length].view(dtype).astype(dtype.newbyteorder("="), copy=False)

    def _read_exactly(self, count, into=None):
        """count bytes of the reply (into a uint8 array, or as bytes), and whether the
        message ended with the last of them.  A binary block holds line feeds, each of
        which ends a read, so this reads on until the count is reached."""
        array = numpy.empty(count, dtype=numpy.uint8) if into is None else into
        read = ctypes.c_int32(0)
        got, status = 0, 0
        vi = self._session()
        while got < count:
            status = _READ_INTO(vi, count - got, ctypes.c_void_p(array.ctypes.data + got),
                                ctypes.byref(read))
            if status < 0:
                self._failed(status)
            got += read.value
        ended = status == _COMPLETIONS[0]
        return (array.tobytes() if into is None else array), ended

    def lock_session(self):
        """Takes the session lock; every lock_session needs one unlock_session."""
        vi = self._session()
        _check(vi, _lib.ZEMRO_LockSession(vi, None))

    def unlock_session(self):
        """Gives back one level of the session lock."""
        vi = self._session()
        _check(vi, _lib.ZEMRO_UnlockSession(vi, None))


# A time-out this long is none (the driver takes no more than 2**31 - 1 ms).
_NO_TIMEOUT = 2 ** 31 - 1
_READ_INTO = None  # ZEMRO_ReadInstrData into any memory, set once _fast exists


def _unknown_text(name, what, klass=Session):
    names = sorted(n for n in dir(klass) if not n.startswith("_"))
    close = difflib.get_close_matches(name, names, n=3, cutoff=0.6)
    hint = "; did you mean %s?" % ", ".join(close) if close else ""
    return "zemro.Session has no %s %r%s (nothing was sent)" % (what, name, hint)


def _convert(attr, value):
    """The value in the form the attribute's C setter takes, or TypeError/ValueError."""
    if attr.type == "ViReal64":
        return _real_value(attr, value)
    if attr.type == "ViBoolean":
        return _bool_value(attr, value)
    if attr.type == "ViString":
        if not isinstance(value, str):
            raise _wrong_type(attr, value)
        return value
    return _int_value(attr, value)


# ---- the property of each attribute: its C accessor bound once ----------------------------

def _bound_accessors(attr):
    """The getter and setter of one attribute.  They run on every property access, so
    each holds what it needs as a local: the C function (without ctypes argument
    conversions), the id, the value's C type; a nonzero status takes the slow path."""
    number = attr.id
    if attr.type == "ViString":
        def getter(self):
            return self.get(number)

        def setter(self, value):
            if value.__class__ is not str:
                raise _wrong_type(attr, value)
            self.set(number, value)
        return getter, setter
    if attr.type not in ("ViReal64", "ViInt32", "ViBoolean"):
        return (lambda self: self.get(number)), (lambda self, value: self.set(number, value))
    # The cache's halves first, called keeping the GIL (they never wait); what they
    # cannot answer goes to the full get or set.
    cached_get, cget = _held("ZEMRO_GetCachedAttribute" + attr.type), _fast("ZEMRO_GetAttribute" + attr.type)
    cached_set, cset = _held("ZEMRO_SetCachedAttribute" + attr.type), _fast("ZEMRO_SetAttribute" + attr.type)
    slot = _SLOTTED.index(attr)
    if attr.type == "ViReal64":
        real_parameter = ctypes.c_double.from_param

        def getter(self):
            value, pointer = self._slots[slot]
            vi = self._vi
            if cached_get(vi, number, pointer):
                status = cget(vi, None, number, pointer)
                if status:
                    self._failed(status)
            return value.value

        def setter(self, value):
            if value.__class__ is not float:
                value = _real_value(attr, value)
            value = real_parameter(value)
            vi = self._vi
            if cached_set(vi, number, value):
                status = cset(vi, None, number, value)
                if status:
                    self._failed(status)
        return getter, setter
    if attr.type == "ViBoolean":
        def getter(self):
            value, pointer = self._slots[slot]
            vi = self._vi
            if cached_get(vi, number, pointer):
                status = cget(vi, None, number, pointer)
                if status:
                    self._failed(status)
            return value.value != 0

        def setter(self, value):
            if value is not True and value is not False:
                value = _bool_value(attr, value)
            vi = self._vi
            if cached_set(vi, number, value):
                status = cset(vi, None, number, value)
                if status:
                    self._failed(status)
        return getter, setter
    member = attr.values._value2member_map_.get if attr.values is not None else None

    def getter(self):
        value, pointer = self._slots[slot]
        vi = self._vi
        if cached_get(vi, number, pointer):
            status = cget(vi, None, number, pointer)
            if status:
                self._failed(status)
        if member is None:
            return value.value
        return member(value.value, value.value)

    def setter(self, value):
        if value.__class__ is not int or not -2147483648 <= value <= 2147483647:
            value = _int_value(attr, value)
        value &= 0xFFFFFFFF
        vi = self._vi
        if cached_set(vi, number, value):
            status = cset(vi, None, number, value)
            if status:
                self._failed(status)
    return getter, setter


def _attribute_doc(attr):
    """The property's docstring: its type, unit or range, value names and access."""
    rest = [part.strip() for part in attr.comment.split(",")[1:]]
    rest = [part for part in rest if part and part != "read-only" and not part.startswith("ZEMRO_VAL_")]
    lines = ["%s%s%s" % (_PYTHON_TYPES[attr.type], ", " if rest else "", ", ".join(rest)) +
             (" (read-only)" if attr.read_only else "")]
    if attr.values is not None:
        lines.append("")
        lines.append("Values (zemro.%s; a set also takes the name): %s" % (
            attr.values.__name__, ", ".join("%s=%d" % (n, int(m)) for n, m in attr.values.__members__.items())))
    lines.append("")
    lines.append("ZEMRO_ATTR_%s (%d)" % (attr.name.upper(), attr.id))
    return "\n".join(lines)


def _attribute_property(attr):
    getter, setter = _bound_accessors(attr)
    return property(getter, None if attr.read_only else setter, doc=_attribute_doc(attr))


# The C arguments of the reals set lately, each made once: a set of a value set
# before (as a loop resetting a level makes it) reuses its argument.  An argument
# is what c_double.from_param makes, the form ctypes passes as it is; a c_double
# would have ctypes make that form anew on every call.  They are never changed,
# so any thread may pass any of them.  Zero is not kept: 0.0 and -0.0 are one key.
_REAL_ARGUMENTS = {}
_real_parameter = ctypes.c_double.from_param


def _real_argument(value):
    real = _real_parameter(float(value))  # an int too large for a double fails as float() says
    if value and len(_REAL_ARGUMENTS) < 1024:
        _REAL_ARGUMENTS[value] = real
    return real


# name -> (kind, C setter of a cached value, C setter, id, property setter) of each
# settable attribute; kind 1
# real, 2 boolean, 3 integer, 0 the others (they always take the property setter).
_SET_PLANS = {}
_READ_ONLY = set()
_KINDS = {"ViReal64": 1, "ViBoolean": 2, "ViInt32": 3}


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


_TAG = re.compile(r"\s*@(param|sends|errors|returns)\s+")


def _doc_parts(doc):
    """The summary, the text of each @param, what it sends and its errors."""
    pieces = _TAG.split(" " + doc)
    summary, params, sends, errors = pieces[0].strip(), {}, "", ""
    for tag, text in zip(pieces[1::2], pieces[2::2]):
        text = text.strip()
        if tag == "param":
            name, _, what = text.partition(" ")
            params[name] = what.strip()
        elif tag == "sends":
            sends = text
        elif tag == "errors":
            errors = text
    return summary, params, sends, errors


def _wrap(text, indent="    ", width=88):
    import textwrap
    return textwrap.fill(text, width=width, initial_indent=indent, subsequent_indent=indent)


def _method_doc(function, c_params, plan, doc):
    """A numpydoc docstring from the header's comment of the function."""
    summary, texts, sends, errors = _doc_parts(doc or "")
    lines = []
    first, _, more = summary.partition(". ")
    lines.append(first.rstrip(".") + "." if first else function)
    if more:
        lines += ["", _wrap(more, indent="")]
    given = [p for p in plan if p.role in ("input", "capacity")]
    outputs = [p for p in plan if p.role in ("output", "text", "array")]
    if given:
        lines += ["", "Parameters", "----------"]
        for p in given:
            lines.append("%s : %s" % (snake(p.name), "array of float" if p.form == "array" else
                                      _PYTHON_TYPES.get(p.ctype, "str" if p.ctype in _library._STRINGS else "int")))
            if texts.get(p.name):
                lines.append(_wrap(texts[p.name]))
    if outputs:
        lines += ["", "Returns", "-------"]
        for p in outputs:
            kind = "str" if p.role == "text" else "numpy.ndarray" if p.role == "array" else \
                _PYTHON_TYPES.get(p.ctype, "int")
            lines.append("%s : %s" % (snake(p.name), kind))
            if texts.get(p.name):
                lines.append(_wrap(texts[p.name]))
        if len(outputs) > 1:
            lines.append("    (a named tuple of these)")
    lines += ["", "Raises", "------", "Error", _wrap(errors or "when the driver or the instrument refuses the call")]
    lines += ["", "Notes", "-----", _wrap("Sends " + sends, indent=""), "",
              _wrap("C: %s(%s)" % (function, c_params), indent="")]
    return "\n".join(lines)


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
        call, keep = [], {}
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
        status = c_function(*call)
        if status < 0 or (status > 0 and not sizes):
            self._failed(status)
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
    method.__doc__ = _method_doc(function, c_params, plan, doc)
    method.c_function = function
    return method


# C functions the binding calls itself and offers no method for.
_INNER_ONLY = ("ZEMRO_SetCachedAttribute", "ZEMRO_GetCachedAttribute")


def _attach():
    methods = {}
    properties = {attr.name for attr in ATTRIBUTES.values()}
    for function, (restype, parameters, doc) in _declarations.FUNCTIONS.items():
        if function.startswith(_INNER_ONLY):
            continue  # the attribute properties' fast path, not for callers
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
        prop = _attribute_property(attr)
        setattr(Session, attr.name, prop)
        if prop.fset is not None:
            kind = _KINDS.get(attr.type, 0)
            cached = _held("ZEMRO_SetCachedAttribute" + attr.type) if kind else None
            cset = _fast("ZEMRO_SetAttribute" + attr.type) if kind else None
            _SET_PLANS[attr.name] = (kind, cached, cset, attr.id, prop.fset)
        else:
            _READ_ONLY.add(attr.name)
    return methods


# The sweep and service-request methods, and their asyncio forms, written by hand
# in a module of their own (it uses the names above).
from . import _sweeps  # noqa: E402
_sweeps.attach(Session)

#: method name -> the C function it calls
METHODS = _attach()
_READ_INTO = _fast("ZEMRO_ReadInstrData")
