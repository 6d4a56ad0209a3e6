# SPDX-License-Identifier: MIT
"""The generated low level agrees with include/ZEMRO.h and with the built library."""
import importlib.util
import os
import subprocess
import warnings

import pytest

import zemro
from zemro import _declarations, _library

HEADER = os.environ.get("ZEMRO_HEADER", os.path.join(os.path.dirname(__file__), "..", "..", "include", "ZEMRO.h"))
GENERATOR = os.environ.get("ZEMRO_GENERATOR", os.path.join(os.path.dirname(__file__), "..", "..", "tools", "gen_python.py"))


def _generator():
    spec = importlib.util.spec_from_file_location("gen_python", GENERATOR)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def test_generated_module_is_the_header_of_now(tmp_path):
    fresh = tmp_path / "declarations.py"
    subprocess.run(["/usr/bin/python3", GENERATOR, HEADER, str(fresh)], check=True)
    with open(_declarations.__file__, encoding="utf-8") as built:
        assert fresh.read_text(encoding="utf-8") == built.read(), \
            "ZEMRO.h changed since the package was built: rebuild (the build regenerates it)"


def _exported(library):
    out = subprocess.run(["nm", "-D", "--defined-only", library], check=True, capture_output=True, text=True).stdout
    symbols = (line.split() for line in out.splitlines())
    # "address T ZEMRO_init@@ZEMRO_1": functions only, without the version node's own symbol.
    return {s[-1].split("@")[0] for s in symbols if len(s) == 3 and s[1] in "TW" and s[-1].startswith("ZEMRO_")}


def test_every_exported_symbol_is_declared_and_reachable():
    library = os.environ.get("ZEMRO_BUILT_LIBRARY", zemro._lib._name)
    exported = _exported(library)
    assert len(exported) > 200
    assert exported == set(_declarations.FUNCTIONS)
    # A method for each, or the module's open() for the two that create a session,
    # its find() for the one that needs none, or the attribute properties for the cache's fast path.
    reachable = set(zemro.METHODS.values()) | {"ZEMRO_init", "ZEMRO_InitWithOptions", "ZEMRO_FindResources"}
    inner = {f for f in exported if f.startswith(zemro._core._INNER_ONLY)}
    assert reachable | inner == exported
    assert not reachable & inner
    for name, function in zemro.METHODS.items():
        assert getattr(zemro.Session, name).c_function == function
        assert len(getattr(zemro._lib, function).argtypes) == len(_declarations.FUNCTIONS[function][1])


def _sample_arguments(function):
    """Plausible values for what the caller gives: a number, a flag, a trace name, a short array."""
    samples = {"ViBoolean": True, "ViReal64": 1.0}
    args = []
    for p in _library.plan(_declarations.FUNCTIONS[function][1]):
        if p.role == "capacity":
            args.append(8)
        elif p.role == "input" and p.form == "array":
            args.append([1.0, 2.0])
        elif p.role == "input":
            args.append("TRACE1" if p.ctype in _library._STRINGS else samples.get(p.ctype, 1))
    return args


def test_every_method_reaches_its_function():
    # Simulated, so that nothing needs an instrument: every call gets to the
    # library and comes back with its status (success, or zemro.Error with the
    # driver's code), never with a Python error from shaping the call.
    with zemro.open("TCPIP::127.0.0.1::1::SOCKET", simulate=True) as sa, warnings.catch_warnings():
        warnings.simplefilter("ignore", zemro.DriverWarning)
        for name, function in sorted(zemro.METHODS.items()):
            if function == "ZEMRO_close":  # the with block's own end calls it
                continue
            method = getattr(sa, name)
            handwritten = name in zemro.Session.__dict__ and not hasattr(method, "__signature__")
            try:
                method() if handwritten else method(*_sample_arguments(function))
            except zemro.Error as error:
                assert error.code < 0 and error.text, name
            except Exception as error:  # noqa: BLE001 - any other failure is the binding's
                pytest.fail("%s (%s) did not reach the library: %r" % (name, function, error))


def test_every_attribute_is_a_typed_property():
    for name, (number, ctype, read_only, _values, _comment) in _declarations.ATTRIBUTES.items():
        prop = getattr(zemro.Session, name.lower())
        assert isinstance(prop, property)
        assert (prop.fset is None) == read_only
        assert getattr(zemro, "ATTR_" + name) == number
        assert zemro.ATTRIBUTES[name].type == ctype


SAMPLE = """
#define ZEMRO_ATTR_SAMPLE_LEVEL 1259001L   /* ViReal64, dBm */
#define ZEMRO_ATTR_SAMPLE_MODE 1259002L    /* ViInt32, ZEMRO_VAL_SAMPLE_MODE_*, read-only */
#define ZEMRO_VAL_SAMPLE_MODE_FAST 1 /* FAST */
#define ZEMRO_VAL_SAMPLE_MODE_SLOW 2
#define ZEMRO_ERROR_SAMPLE ((ViStatus)0xBFFA2099)
#define ZEMRO_WARN_SAMPLE ((ViStatus)0x3FFA2099)
/* Reads the sample,
 * in two lines. */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ReadSample(ViSession vi, ViConstString name,
                                                ViInt32 length, ViInt32 *actualPoints, ViReal64 values[]);
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SampleName(ViSession vi, ViInt32 index, ViInt32 nameBufferSize, ViChar name[]);
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_LoadSample(ViSession vi, ViInt32 count, const ViReal64 values[]);
"""


def test_parser_reads_declarations_across_lines_and_comments():
    functions, attributes, values, statuses = _generator().parse(SAMPLE)
    assert [f[0] for f in functions] == ["ZEMRO_ReadSample", "ZEMRO_SampleName", "ZEMRO_LoadSample"]
    assert functions[0][2] == (("ViSession", "vi", "value", False), ("ViConstString", "name", "value", False),
                               ("ViInt32", "length", "value", False), ("ViInt32", "actualPoints", "pointer", False),
                               ("ViReal64", "values", "array", False))
    assert functions[0][3] == "Reads the sample, in two lines."
    assert functions[2][2][2] == ("ViReal64", "values", "array", True)
    assert attributes[1][:5] == ("SAMPLE_MODE", 1259002, "ViInt32", True, "VAL_SAMPLE_MODE")
    assert attributes[0][3] is False
    assert values == [("VAL_SAMPLE_MODE_FAST", 1), ("VAL_SAMPLE_MODE_SLOW", 2)]
    assert statuses == [("ERROR_SAMPLE", 0xBFFA2099 - (1 << 32)), ("WARN_SAMPLE", 0x3FFA2099)]


@pytest.mark.parametrize("bad", [
    "#define ZEMRO_ATTR_UNTYPED 1259003L /* dBm */\n",
    "#define ZEMRO_ATTR_TWICE 1L /* ViInt32 */\n#define ZEMRO_ATTR_TWICE 2L /* ViInt32 */\n",
    "ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Odd(ViSession vi, ViInt32 (*callback)(void));\n",
])
def test_parser_refuses_what_it_cannot_declare(bad):
    generator = _generator()
    with pytest.raises(generator.HeaderError):
        generator.parse(bad)


@pytest.mark.parametrize("parameters, given, returned", [
    # outputs returned; the session handle and text sizes filled in
    ([("ViSession", "vi", "value", False), ("ViInt32", "MarkerNumber", "value", False),
      ("ViReal64", "MarkerPosition", "pointer", False), ("ViReal64", "MarkerAmplitude", "pointer", False)],
     ["MarkerNumber"], ["MarkerPosition", "MarkerAmplitude"]),
    ([("ViSession", "vi", "value", False), ("ViInt32", "index", "value", False),
      ("ViInt32", "nameBufferSize", "value", False), ("ViChar", "name", "array", False)],
     ["index"], ["name"]),
    # an array sized by the caller and trimmed to the points the driver wrote
    ([("ViSession", "vi", "value", False), ("ViInt32", "ArrayLength", "value", False),
      ("ViInt32", "ActualPoints", "pointer", False), ("ViReal64", "Amplitude", "array", False)],
     ["ArrayLength"], ["Amplitude"]),
    # a const array is given, not returned
    ([("ViSession", "vi", "value", False), ("ViInt32", "count", "value", False),
      ("ViReal64", "values", "array", True)],
     ["count", "values"], []),
])
def test_call_plans(parameters, given, returned):
    plan = _library.plan(parameters)
    assert [p.name for p in plan if p.role in ("input", "capacity")] == given
    assert [p.name for p in plan if p.role in ("output", "text", "array")] == returned


@pytest.mark.parametrize("c, python", [
    ("ZEMRO_ConfigureFrequencyStartStop", "configure_frequency_start_stop"),
    ("ZEMRO_GetFFTWidth", "get_fft_width"),
    ("ZEMRO_revision_query", "revision_query"),
    ("ZEMRO_Basic_AmplitudeSetReferenceLevel", "basic_amplitude_set_reference_level"),
    ("ZEMRO_ReadYTrace", "read_y_trace"),
])
def test_python_names(c, python):
    assert _library.method_name(c) == python
