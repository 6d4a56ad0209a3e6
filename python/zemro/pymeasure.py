# SPDX-License-Identifier: MIT
"""The analyzer as a PyMeasure instrument (Debian python3-pymeasure).

    from zemro.pymeasure import ZK9020
    analyzer = ZK9020("TCPIP::192.168.1.20::5025::SOCKET")
    analyzer.start_frequency, analyzer.stop_frequency = 0.5e9, 1.5e9
    frequency, level = analyzer.peak()

The settings are the driver's attributes, so a value goes through the driver's
checks, types and cache as from a zemro.Session (every Session property is a
property here too, beside the names PyMeasure instruments use: start_frequency,
stop_frequency, sweep_points, detector, ...).  write, read, ask and values go to
the instrument as they are, through the session's raw I/O.
"""
import numpy
from pymeasure.adapters import Adapter
from pymeasure.instruments import Instrument

from . import _core

__all__ = ["ZK9020", "SessionAdapter"]


class SessionAdapter(Adapter):
    """A PyMeasure adapter over a zemro.Session's raw I/O."""

    def __init__(self, session, **kwargs):
        super().__init__(**kwargs)
        self.session = session

    def write(self, command):
        self.session.write(command)

    def read(self):
        return self.session.read()

    def ask(self, command):
        return self.session.query(command)

    def binary_values(self, command, header_bytes=0, dtype=numpy.float32):
        # The block's own header says its length; header_bytes is not needed.
        return self.session.query_binary(command, datatype=numpy.dtype(dtype).str)

    def close(self):
        self.session.close()

    def __repr__(self):
        return "<SessionAdapter %s>" % self.session.resource


def _delegate(name, doc=None):
    prop = getattr(_core.Session, name)

    def fget(self):
        return getattr(self.session, name)

    def fset(self, value):
        setattr(self.session, name, value)

    return property(fget, fset if prop.fset is not None else None, doc=doc or prop.__doc__)


class ZK9020(Instrument):
    """A ZOLVEK ZK9020 spectrum analyzer as a PyMeasure instrument.

    Parameters
    ----------
    resource : str or zemro.Session
        A resource descriptor, opened with zemro.open(resource, **keywords), or a
        session already open (which shutdown() then closes).
    name : str
        The instrument's name in PyMeasure's logs.
    **keywords
        For zemro.open: timeout, reset, id_query, simulate, options, ...
    """

    start_frequency = _delegate("frequency_start", "float: the start frequency in Hz.")
    stop_frequency = _delegate("frequency_stop", "float: the stop frequency in Hz.")
    sweep_points = _delegate("number_of_sweeps", "int: the points of a sweep.")
    detector = _delegate("detector_type", "int: the detector (zemro.DetectorType; a set also takes the name).")
    continuous = _delegate("sweep_mode_continuous", "bool: continuous (True) or single sweeps.")

    def __init__(self, resource, name="ZOLVEK ZK9020 spectrum analyzer", **keywords):
        session = resource if isinstance(resource, _core.Session) else _core.open(resource, **keywords)
        self.session = session
        super().__init__(SessionAdapter(session), name, includeSCPI=True)

    @property
    def frequencies(self):
        """numpy.ndarray: the frequency of each point of a sweep, in Hz."""
        return numpy.linspace(self.start_frequency, self.stop_frequency, self.sweep_points)

    def sweep(self, trace="TRACE1", max_time_ms=10000):
        """Sweeps once and returns the trace's levels (numpy.ndarray)."""
        return self.session.read_y_trace(trace, max_time_ms=max_time_ms)

    def trace(self, trace="TRACE1", sweep=True, max_time_ms=10000):
        """A sweep's trace with its axis and settings (see zemro.Session.trace)."""
        return self.session.trace(trace, sweep=sweep, max_time_ms=max_time_ms)

    def peak(self, trace="TRACE1", max_time_ms=10000):
        """Sweeps once and returns (frequency in Hz, level) of the highest point."""
        levels = self.sweep(trace, max_time_ms)
        index = int(levels.argmax())
        frequencies = numpy.linspace(self.start_frequency, self.stop_frequency, levels.size)
        return float(frequencies[index]), float(levels[index])

    def shutdown(self):
        """Closes the session."""
        self.session.close()
        super().shutdown()


# Every attribute of the driver is a setting of the instrument too.
for _name in (a.name for a in _core.ATTRIBUTES.values()):
    if not hasattr(ZK9020, _name):
        setattr(ZK9020, _name, _delegate(_name))
del _name
