# SPDX-License-Identifier: MIT
"""The reference generator on small headers of its own: what its doc-comment
check refuses, how it joins attribute ids with the rows, and the escaping of
markdown and roff.  The real header and rows are checked by the docs_* tests."""
import importlib.util
import os

import pytest

_GENERATOR = os.environ.get("ZEMRO_DOCS_GENERATOR",
                            os.path.join(os.path.dirname(__file__), "..", "..", "tools", "gen_docs.py"))
_spec = importlib.util.spec_from_file_location("gen_docs", _GENERATOR)
gen_docs = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(gen_docs)

_COMPLETE = """/** Moves a marker.
 *  @param MarkerNumber  the marker
 *  @param MarkerPosition  where to
 *  @sends  ":CALC:MARK<MarkerNumber>:X <MarkerPosition>"
 *  @errors none beyond those of every call
 */"""
_DECL = "ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_MoveMarker(ViSession vi, ViInt32 MarkerNumber, ViReal64 MarkerPosition);"


def header(comment, decl=_DECL, between="\n"):
    return "/* ==== markers ==== */\n" + comment + between + decl + "\n"


def problems(text):
    return gen_docs.check_functions(gen_docs.parse_header(text))


@pytest.mark.parametrize("comment, between, expected", [
    (_COMPLETE, "\n", None),
    ("", "", "no doc comment"),
    ("/* Moves a marker. */", "\n", "no doc comment"),
    (_COMPLETE, "\n\n", "no doc comment"),  # a blank line parts it from the declaration
    (_COMPLETE.replace("/** Moves a marker.\n *", "/**"), "\n", "no summary"),
    (_COMPLETE.replace(" *  @param MarkerPosition  where to\n", ""), "\n", "no @param for MarkerPosition"),
    (_COMPLETE.replace("@param MarkerPosition", "@param MarkerPositon"), "\n", "@param MarkerPositon names no parameter"),
    (_COMPLETE.replace("@param MarkerNumber  the marker", "@param vi  the session\n *  @param MarkerNumber  the marker"),
     "\n", "@param vi names no parameter"),
    (_COMPLETE.replace("where to", ""), "\n", "no @param for MarkerPosition"),
    (_COMPLETE.replace(' *  @sends  ":CALC:MARK<MarkerNumber>:X <MarkerPosition>"\n', ""), "\n", "no @sends"),
    (_COMPLETE.replace(" *  @errors none beyond those of every call\n", ""), "\n", "no @errors"),
    (_COMPLETE.replace("@errors", "@error"), "\n", "unknown tag @error"),
    (_COMPLETE.replace(" */", " *  @sends  nothing\n */"), "\n", "@sends given twice"),
])
def test_the_check_names_what_a_doc_comment_lacks(comment, between, expected):
    found = problems(header(comment, between=between))
    if expected is None:
        assert found == []
    else:
        assert any(expected in p for p in found), found


def test_a_doc_comment_is_read_into_its_parts():
    fn = gen_docs.parse_header(header(_COMPLETE))["groups"][0]["functions"][0]
    doc = fn["doc"]
    assert doc["summary"] == "Moves a marker."
    assert doc["params"] == {"MarkerNumber": "the marker", "MarkerPosition": "where to"}
    assert doc["sends"] == '":CALC:MARK<MarkerNumber>:X <MarkerPosition>"'
    assert [p["name"] for p in fn["params"]] == ["vi", "MarkerNumber", "MarkerPosition"]


def test_a_declaration_over_several_lines_is_read_whole_and_an_unreadable_one_is_refused():
    wrapped = _DECL.replace("ViInt32 MarkerNumber,", "ViInt32 MarkerNumber,\n                               ")
    fn = gen_docs.parse_header(header(_COMPLETE, decl=wrapped))["groups"][0]["functions"][0]
    assert [p["name"] for p in fn["params"]] == ["vi", "MarkerNumber", "MarkerPosition"]
    assert fn["doc"]["summary"] == "Moves a marker."
    with pytest.raises(gen_docs.zemro_header.HeaderError, match="cannot read the declaration"):
        gen_docs.parse_header(header(_COMPLETE, decl=_DECL.replace("ViInt32 MarkerNumber", "ViInt32 (*MarkerNumber)(void)")))


def test_the_summary_is_the_first_sentence_and_not_cut_at_an_abbreviation():
    summary, rest = gen_docs._split_summary("Opens a session, e.g. on a socket. Then it resets.")
    assert (summary, rest) == ("Opens a session, e.g. on a socket.", "Then it resets.")


def test_checking_only_the_groups_before_one_leaves_the_later_ones_alone():
    text = header(_COMPLETE) + "/* ==== limit lines ==== */\n" + \
        "ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_DeleteAllLimitLine(ViSession vi);\n"
    parsed = gen_docs.parse_header(text)
    assert gen_docs.check_functions(parsed, before="limit lines") == []
    assert gen_docs.check_functions(parsed) != []


def test_a_library_symbol_without_a_declaration_or_a_doc_comment_is_named(monkeypatch):
    text = header(_COMPLETE) + "ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_DisableAllMarkers(ViSession vi);\n"
    monkeypatch.setattr(gen_docs, "library_symbols",
                        lambda path: ["ZEMRO_DisableAllMarkers", "ZEMRO_MoveMarker", "ZEMRO_Hidden"])
    found = gen_docs.check_library(gen_docs.parse_header(text), "libzemro.so")
    assert sorted(found) == ["ZEMRO_DisableAllMarkers: exported by the library but has no doc comment",
                             "ZEMRO_Hidden: exported by the library but not declared in the header"]


_ATTRIBUTES = """/* ==== attribute identifiers ==== */
#define ZEMRO_ATTR_INPUT_FEED 1150043L             /* ViInt32, ZEMRO_VAL_INPUT_FEED_* */
#define ZEMRO_ATTR_INPUT_FEED_AREFERENCE 1150044L  /* ViInt32, ZEMRO_VAL_INPUT_FEED_AREFERENCE_* */
#define ZEMRO_ATTR_TRACE_COUNT 1250018L            /* ViInt32, read-only */
/* ==== value codes of enumerated attributes ==== */
#define ZEMRO_VAL_INPUT_FEED_RF 1
#define ZEMRO_VAL_INPUT_FEED_AREFERENCE 2
#define ZEMRO_VAL_INPUT_FEED_AREFERENCE_REF500 1
"""


def row(id, name, type="ViInt32", access="read/write", entries=None):
    values = {"kind": "discrete", "checked": True, "entries": entries} if entries else None
    return {"id": id, "name": name, "type": type, "access": access, "cached": True, "repcap": "", "values": values,
            "read": "`:Q?`", "write": "`:C %d`"}


def test_value_codes_go_to_the_attribute_with_the_longest_prefix_and_take_the_rows_keywords():
    rows = {1150043: row(1150043, "ZEMRO_ATTR_INPUT_FEED", entries=[[1, 0, 0, "RF"], [2, 0, 0, "AREF"]]),
            1150044: row(1150044, "ZEMRO_ATTR_INPUT_FEED_AREFERENCE", entries=[[1, 0, 0, "REF500"]]),
            1250018: row(1250018, "ZEMRO_ATTR_TRACE_COUNT", access="read-only")}
    table, found = gen_docs.build_attributes(gen_docs.parse_header(_ATTRIBUTES), rows)
    assert found == []
    codes = {a["name"]: [(c["name"], c["keyword"]) for c in a["codes"]] for a in table}
    assert codes["ZEMRO_ATTR_INPUT_FEED"] == [("ZEMRO_VAL_INPUT_FEED_RF", "RF"), ("ZEMRO_VAL_INPUT_FEED_AREFERENCE", "AREF")]
    assert codes["ZEMRO_ATTR_INPUT_FEED_AREFERENCE"] == [("ZEMRO_VAL_INPUT_FEED_AREFERENCE_REF500", "REF500")]


@pytest.mark.parametrize("rows, expected", [
    ({1150043: row(1150043, "ZEMRO_ATTR_INPUT_FEED"), 1150044: row(1150044, "ZEMRO_ATTR_INPUT_FEED_AREFERENCE")},
     "ZEMRO_ATTR_TRACE_COUNT (1250018) is in the header but neither a row nor the engine has it"),
    ({1150043: row(1150043, "ZEMRO_ATTR_INPUT_FEED", type="ViReal64"),
      1150044: row(1150044, "ZEMRO_ATTR_INPUT_FEED_AREFERENCE"),
      1250018: row(1250018, "ZEMRO_ATTR_TRACE_COUNT", access="read-only")},
     "ZEMRO_ATTR_INPUT_FEED: the header says ViInt32, its row ViReal64"),
    ({1150043: row(1150043, "ZEMRO_ATTR_INPUT_FEED"), 1150044: row(1150044, "ZEMRO_ATTR_INPUT_FEED_AREFERENCE"),
      1250018: row(1250018, "ZEMRO_ATTR_TRACE_COUNT")},
     "ZEMRO_ATTR_TRACE_COUNT: the header says read-only, its row read/write"),
    ({1150043: row(1150043, "ZEMRO_ATTR_INPUT_FEED"), 1150044: row(1150044, "ZEMRO_ATTR_INPUT_FEED_AREFERENCE"),
      1250018: row(1250018, "ZEMRO_ATTR_TRACE_COUNT", access="read-only"), 1150099: row(1150099, "ZEMRO_ATTR_NEW")},
     "ZEMRO_ATTR_NEW (1150099) has a row but is not in the header"),
])
def test_an_attribute_where_header_and_rows_disagree_is_named(rows, expected):
    _, found = gen_docs.build_attributes(gen_docs.parse_header(_ATTRIBUTES), rows)
    assert expected in found


@pytest.mark.parametrize("text, expected", [
    ('"*ESR?" and "*RST"', '"\\*ESR?" and "\\*RST"'),
    (':TRAC? <TraceName>', ':TRAC? &lt;TraceName&gt;'),
    ('`:CALC:MARK<n>:X?` (n: *the* marker)', '`:CALC:MARK<n>:X?` (n: \\*the\\* marker)'),
])
def test_markdown_prose_shows_stars_and_angle_brackets_as_written(text, expected):
    assert gen_docs.md(text) == expected


@pytest.mark.parametrize("text, expected", [
    (".5 dB", "\\&.5 dB"),
    ("'quoted'", "\\&'quoted'"),
    ("a\\b", "a\\eb"),
    ("--resource", "\\-\\-resource"),
    ("`*IDN?`", "\\fB*IDN?\\fR"),
])
def test_roff_text_cannot_start_a_request_or_an_escape(text, expected):
    assert gen_docs.roff(text) == expected


def test_a_help_text_becomes_a_synopsis_paragraphs_and_tagged_options():
    text = ("usage: zemro idn [--resource R]\n"
            "        [--timeout MS]\n"
            "Prints the identification.\n"
            "  --resource R   the instrument; without it the\n"
            "                 built-in emulator\n"
            "  --timeout MS   longest wait\n")
    out = gen_docs._help_to_roff(text)
    assert out[:4] == [".nf", "zemro idn [\\-\\-resource R]", "    [\\-\\-timeout MS]", ".fi"]
    assert ".B \\-\\-resource R" in out and ".B \\-\\-timeout MS" in out
    assert out[out.index(".B \\-\\-resource R") + 1:out.index(".B \\-\\-resource R") + 3] == \
        ["the instrument; without it the", "built\\-in emulator"]
    assert "Prints the identification." in out
