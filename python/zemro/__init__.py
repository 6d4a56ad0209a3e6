# SPDX-License-Identifier: MIT
"""Python interface to the ZOLVEK ZK9020 spectrum analyzer driver (libzemro.so).

    import zemro
    with zemro.Emulator() as sim, zemro.open(sim.resource, timeout=5000) as sa:
        sa.configure_frequency_start_stop(0.5e9, 1.5e9)
        sa.detector_type = "SAMPLE"
        levels = sa.read_y_trace("TRACE1")

Every function of include/ZEMRO.h is a method of Session (ZEMRO_ConfigureFrequencyStartStop
is configure_frequency_start_stop), outputs returned instead of passed in; every attribute
is a typed property (ZEMRO_ATTR_FREQUENCY_START is frequency_start), and a name that is
neither raises AttributeError with the closest names, sending nothing.  A negative status
raises zemro.Error with the driver's composed error text, a positive one is a DriverWarning.
"""
from . import _core, _declarations
from ._core import ATTRIBUTES, METHODS, Attribute, DriverWarning, Error, Session, open, trace_array
from ._find import Found, FindResult, find
from ._traces import PlainTrace
from ._version import __version__
from .emulator import Emulator

# Names the tests and tools reach for, not part of the interface.
from ._core import _check, _lib, _option_string  # noqa: F401

# ZEMRO_ATTR_X, ZEMRO_VAL_X and the status codes as zemro.ATTR_X, zemro.VAL_X, zemro.ERROR_X,
# the value tables as enumerations (zemro.DetectorType).
_constants = {"ATTR_" + name: entry[0] for name, entry in _declarations.ATTRIBUTES.items()}
_constants.update(_declarations.VALUES)
_constants.update(_declarations.STATUSES)
_constants.update({e.__name__: e for e in _core._ENUMS.values()})
globals().update(_constants)

__all__ = ["open", "find", "Found", "FindResult", "Session", "Error", "DriverWarning", "Emulator", "ATTRIBUTES", "METHODS", "Attribute",
           "trace_array", "PlainTrace", "__version__"] + sorted(_constants)
del _constants
