# SPDX-License-Identifier: MIT
"""Traces that describe themselves: axis, unit and the settings of the sweep, kept
through netCDF and HDF5 files."""
import numpy
import pytest

import zemro


@pytest.fixture
def tuned(sa):
    sa.configure_frequency_start_stop(0.5e9, 1.5e9)
    sa.number_of_sweeps = 501
    sa.resolution_bandwidth = 1e6
    sa.detector_type = "SAMPLE"
    sa.reference_level = -10.0
    return sa


def test_a_trace_is_a_data_array_with_its_axis_and_settings(tuned):
    xarray = pytest.importorskip("xarray")
    trace = tuned.trace("TRACE1")
    assert isinstance(trace, xarray.DataArray) and trace.dims == ("frequency",)
    frequency = trace.coords["frequency"]
    assert frequency.attrs["units"] == "Hz" and trace.size == 501
    assert numpy.allclose(frequency.values, numpy.linspace(0.5e9, 1.5e9, 501))
    assert abs(float(trace.idxmax()) - 1e9) <= 2e6  # the emulator's tone
    expected = {"frequency_start": 0.5e9, "frequency_stop": 1.5e9, "resolution_bandwidth": 1e6,
                "detector": "SAMPLE", "reference_level": -10.0, "sweep_points": 501, "units": "dBm",
                "trace": "TRACE1", "attenuation": tuned.attenuation, "sweep_time": tuned.sweep_time,
                "video_bandwidth": tuned.video_bandwidth}
    assert {key: trace.attrs[key] for key in expected} == expected
    assert trace.attrs["instrument"].startswith("ZOLVEK,ZK9020,") and not trace.attrs["instrument"].endswith("\n")


def test_units_follow_the_amplitude_unit_in_force(tuned):
    pytest.importorskip("xarray")
    tuned.amplitude_units = "DBMV"
    assert tuned.trace().attrs["units"] == "dBmV"


def test_zero_span_gives_a_time_axis(tuned):
    pytest.importorskip("xarray")
    tuned.configure_frequency_zero_span()
    trace = tuned.trace()
    assert trace.dims == ("time",) and trace.coords["time"].attrs["units"] == "s"
    assert trace.coords["time"].values[0] == 0 and trace.coords["time"].values[-1] == pytest.approx(tuned.sweep_time)


def test_without_xarray_a_plain_array_and_the_axis(tuned):
    levels, axis, attrs = trace = tuned.trace(as_xarray=False, sweep=False)
    assert isinstance(trace, zemro.PlainTrace) and isinstance(levels, numpy.ndarray)
    assert numpy.allclose(axis, numpy.linspace(0.5e9, 1.5e9, levels.size))
    assert attrs["axis"] == "frequency" and attrs["units"] == "dBm" and attrs["detector"] == "SAMPLE"


@pytest.mark.parametrize("engine, module", [("netcdf4", "netCDF4"), ("h5netcdf", "h5netcdf")])
def test_a_saved_trace_reads_back_identical(tuned, tmp_path, engine, module):
    xarray = pytest.importorskip("xarray")
    pytest.importorskip(module)
    trace = tuned.trace()
    path = tmp_path / ("trace.%s" % ("h5" if engine == "h5netcdf" else "nc"))
    trace.to_netcdf(path, engine=engine)
    with xarray.open_dataarray(path, engine=engine) as back:
        assert back.identical(trace)
        assert back.attrs == trace.attrs and back.coords["frequency"].attrs == trace.coords["frequency"].attrs
