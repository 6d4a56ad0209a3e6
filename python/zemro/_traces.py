# SPDX-License-Identifier: MIT
"""Traces that carry their axis and the settings that produced them."""
import collections

import numpy

# The amplitude unit codes as the units attribute of a trace says them.
UNITS = {1: "dBm", 2: "dBmV", 3: "dBuV", 4: "V", 5: "W", 1001: "dBmA", 1002: "A", 1003: "dBuA"}

#: A trace without xarray: the amplitudes, the axis (frequency in Hz, or time in s
#: at zero span, as attrs["axis"] says) and the settings of the sweep.
PlainTrace = collections.namedtuple("PlainTrace", "levels axis attrs")


def settings(session):
    """The settings of the session that shape a trace, as netCDF attributes take
    them (numbers and text: a netCDF attribute holds no bool)."""
    units = int(session.amplitude_units)
    return {
        "frequency_start": session.frequency_start,
        "frequency_stop": session.frequency_stop,
        "resolution_bandwidth": session.resolution_bandwidth,
        "video_bandwidth": session.video_bandwidth,
        "detector": session.detector_type.name if hasattr(session.detector_type, "name") else
        str(session.detector_type),
        "reference_level": session.reference_level,
        "attenuation": session.attenuation,
        "sweep_time": session.sweep_time,
        "sweep_points": session.number_of_sweeps,
        "amplitude_units": UNITS.get(units, str(units)),
        "instrument": session.id_query_response.strip(),
    }


def _xarray():
    try:
        import xarray
    except ImportError:
        return None
    return xarray


def trace(session, name="TRACE1", sweep=True, max_time_ms=5000, as_xarray=None):
    levels = session.read_y_trace(name, max_time_ms=max_time_ms) if sweep else session.fetch_y_trace(name)
    attrs = settings(session)
    attrs["trace"] = name
    units = attrs["amplitude_units"]
    start, stop = attrs["frequency_start"], attrs["frequency_stop"]
    if start == stop:  # zero span: the levels of one frequency over the sweep time
        axis_name, axis = "time", numpy.linspace(0.0, attrs["sweep_time"], levels.size)
        axis_attrs = {"units": "s", "long_name": "time since the sweep's start"}
    else:
        axis_name, axis = "frequency", numpy.linspace(start, stop, levels.size)
        axis_attrs = {"units": "Hz", "long_name": "frequency"}
    xarray = _xarray() if as_xarray is not False else None
    if as_xarray and xarray is None:
        raise ImportError("zemro: trace(as_xarray=True) needs xarray (Debian: python3-xarray)")
    if xarray is None:
        attrs.update(axis=axis_name, units=units)
        return PlainTrace(levels, axis, attrs)
    attrs.update(units=units, long_name="amplitude")
    return xarray.DataArray(levels, coords={axis_name: (axis_name, axis, axis_attrs)}, dims=(axis_name,),
                            name=name, attrs=attrs)
