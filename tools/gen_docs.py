#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes the reference documentation of libzemro from one source.

Reads include/ZEMRO.h (the doc comments of the exported functions, the
section headers that group them, the attribute and value-code #defines with
their comments, the status codes), the attribute rows the library registers
(printed by the attribute_table program, one JSON object a line), and the
help texts of the built `zemro` command.  Writes docs/reference.md and man
pages in groff man format: zemro(1), zemro(3), zemro_attributes(3) and one
page per function group.

Also checks the doc comments: every exported function has one, with a
summary, an @param for each named parameter but vi, an @sends and an
@errors; every dynamic ZEMRO_ symbol of the built library is documented.

The doc comment of a function sits right before its declaration:

    /** One-sentence summary of what the function does.
     *  Optional further lines of description.
     *  @param Name  what it is (units, range, buffer size, VI_NULL allowed...)
     *  @sends  the SCPI text it sends, or "nothing (engine only)"
     *  @errors the statuses it can return beyond those of every call
     */

Usage:
  gen_docs.py --header H --attributes A [--zemro PROGRAM] [--version V]
              [--reference OUT.md] [--man DIR] [--compare FILE.md]
  gen_docs.py --header H --check [--library libzemro.so] [--before SECTION]
Only the standard library is used.
"""
import argparse
import json
import os
import re
import subprocess
import sys

# The header reader beside this file, imported without leaving compiled files
# in the source tree (the build runs this script from there).
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
_saved, sys.dont_write_bytecode = sys.dont_write_bytecode, True
import zemro_header  # noqa: E402
sys.dont_write_bytecode = _saved

# ---- the header -------------------------------------------------------------------

_TAGS = ("param", "sends", "errors")


class DocError(zemro_header.HeaderError):
    pass


def _join(lines):
    """Lines to paragraphs: lines joined by spaces, blank lines separate."""
    paragraphs, current = [], []
    for line in lines:
        if line:
            current.append(line)
        elif current:
            paragraphs.append(" ".join(current))
            current = []
    if current:
        paragraphs.append(" ".join(current))
    return paragraphs


def _split_summary(text):
    """The first sentence of text, and the rest."""
    pos = 0
    for m in re.finditer(r"[.!?](\s+|$)", text):
        before = text[:m.start() + 1]
        if re.search(r"\b(e\.g|i\.e|etc|vs|cf)\.$", before):
            continue
        if m.end() < len(text) and not re.match(r"[A-Z0-9\"(*`]", text[m.end():]):
            continue
        pos = m.end()
        break
    if pos == 0:
        return text.strip(), ""
    return text[:pos].strip(), text[pos:].strip()


def parse_doc(lines):
    """A doc comment's lines into summary, description, params, sends, errors."""
    doc = {"summary": "", "description": [], "params": {}, "param_order": [], "sends": "", "errors": "", "problems": []}
    free, tag, name, body = [], None, None, []

    def close():
        if tag is None:
            return
        text = " ".join(x for x in body if x).strip()
        if tag == "param":
            if name in doc["params"]:
                doc["problems"].append("@param %s given twice" % name)
            doc["params"][name] = text
            doc["param_order"].append(name)
        else:
            if doc[tag]:
                doc["problems"].append("@%s given twice" % tag)
            doc[tag] = text

    for line in lines:
        m = re.match(r"@(\w+)\b\s*(.*)$", line)
        if m:
            close()
            tag, rest = m.group(1), m.group(2)
            if tag not in _TAGS:
                doc["problems"].append("unknown tag @%s" % tag)
                tag = None
                continue
            name = None
            if tag == "param":
                pm = re.match(r"(\w+)\s*(.*)$", rest)
                if not pm:
                    doc["problems"].append("@param without a name")
                    tag = None
                    continue
                name, rest = pm.group(1), pm.group(2)
            body = [rest]
        elif tag is not None:
            body.append(line)
        else:
            free.append(line)
    close()
    paragraphs = _join(free)
    if paragraphs:
        summary, rest = _split_summary(paragraphs[0])
        doc["summary"] = summary
        doc["description"] = ([rest] if rest else []) + paragraphs[1:]
    return doc


def _parameter(p):
    return {"type": ("const " if p.const else "") + p.ctype, "name": p.name, "pointer": p.pointer, "array": p.array}


def parse_header(text):
    """Everything the reference needs from the header, in header order."""
    items = zemro_header.read(text)
    result = {"intro": [], "groups": [], "attributes": [], "attr_sections": [], "values": [], "value_sections": [],
              "statuses": [], "status_notes": []}
    # The file's opening comment introduces the library.
    if items and isinstance(items[0], zemro_header.Comment) and items[0].raw[0].startswith("/*"):
        result["intro"] = _join(items[0].lines)
        items = items[1:]

    top = None          # the current ==== section
    group = None        # the current section (==== or ----)
    current = {"attributes": None, "values": None}  # the open subsection of defines
    carry = []          # comments no define claimed, for the next subsection's intro
    pending = None      # the comment block just read: {"lines", "doc", "after"}
    previous = "blank"  # what came before: blank, section, define, decl, comment, other
    for item in items:
        if isinstance(item, zemro_header.Section):
            level, name = item.level, item.name
            if level == "====":
                top = name
            group = {"name": name, "top": top, "level": level, "intro": [], "notes": [], "functions": []}
            result["groups"].append(group)
            current = {"attributes": None, "values": None}
            carry, pending, previous = [], None, "section"
            continue
        if isinstance(item, zemro_header.Comment):
            pending = {"lines": item.lines, "doc": item.doc, "after": previous}
            if not item.attached:
                # Nothing follows it directly: a note of its section.
                paragraphs = _join(pending["lines"])
                kind = _section_kind(group) if group is not None else None
                if kind == "statuses":
                    result["status_notes"].extend(paragraphs)
                elif kind == "functions":
                    if not group["functions"]:
                        group["intro"].extend(paragraphs)
                    else:
                        group["notes"].append({"after": group["functions"][-1]["name"], "text": paragraphs})
                elif kind in ("attributes", "values"):
                    carry.extend(paragraphs)
                pending = None
            previous = "comment"
            continue
        if isinstance(item, zemro_header.Blank):
            previous = "blank"
            continue
        if isinstance(item, zemro_header.Function):
            if group is None:
                raise DocError("%s is declared outside any section" % item.name)
            doc, plain = None, []
            if pending is not None:
                if pending["doc"]:
                    doc = parse_doc(pending["lines"])
                else:
                    plain = _join(pending["lines"])
            group["functions"].append({"name": item.name, "restype": item.restype,
                                       "params": [_parameter(p) for p in item.params], "doc": doc,
                                       "plain": plain, "group": group["name"], "line": item.line})
            pending, previous = None, "decl"
            continue
        if isinstance(item, zemro_header.Define) and item.kind in ("attribute", "value"):
            am = item.kind == "attribute"
            kind = "attributes" if am else "values"
            sections = result["attr_sections"] if am else result["value_sections"]
            heading = pending is not None and pending["after"] in ("section", "blank", "comment")
            if current[kind] is None or heading:
                intro = carry + (_join(pending["lines"]) if heading else [])
                current[kind] = {"top": top, "subsection": group["name"] if group else "", "intro": intro,
                                 "items": []}
                sections.append(current[kind])
                carry = []
                if heading:
                    pending = None
            note = _join(pending["lines"]) if pending is not None else []
            if am:
                entry = {"name": item.name, "id": item.number, "comment": item.comment,
                         "note": note, "section": len(sections) - 1}
                result["attributes"].append(entry)
            else:
                entry = {"name": item.name, "value": item.number, "comment": item.comment,
                         "note": note, "section": len(sections) - 1}
                result["values"].append(entry)
            current[kind]["items"].append(entry)
            pending, previous = None, "define"
            continue
        if isinstance(item, zemro_header.Define):
            result["statuses"].append({"name": item.name, "code": item.number, "comment": item.comment})
            pending, previous = None, "define"
            continue
        pending, previous = None, "other"
    result["groups"] = [g for g in result["groups"] if g["functions"]]
    return result


def _section_kind(group):
    top = (group.get("top") or "").lower()
    if top.startswith("attribute") or top.startswith("the analyzer"):
        return "attributes"
    if top.startswith("value codes"):
        return "values"
    if top.startswith("status"):
        return "statuses"
    return "functions"


# ---- checks -------------------------------------------------------------------------


def check_functions(header, before=None):
    """Problems of the doc comments, one text each."""
    problems = []
    stop = False
    for group in header["groups"]:
        if before is not None and group["name"].lower().startswith(before.lower()):
            stop = True
        if stop:
            continue
        for fn in group["functions"]:
            where = "%s (line %d)" % (fn["name"], fn["line"])
            doc = fn["doc"]
            if doc is None:
                problems.append("%s: no doc comment" % where)
                continue
            problems.extend("%s: %s" % (where, p) for p in doc["problems"])
            if not doc["summary"]:
                problems.append("%s: no summary" % where)
            names = [p["name"] for p in fn["params"]]
            for name in names:
                if name == "vi":
                    continue
                if not doc["params"].get(name):
                    problems.append("%s: no @param for %s" % (where, name))
            for name in doc["params"]:
                if name not in names or name == "vi":
                    problems.append("%s: @param %s names no parameter" % (where, name))
            for tag in ("sends", "errors"):
                if not doc[tag]:
                    problems.append("%s: no @%s" % (where, tag))
    return problems


def library_symbols(path):
    out = subprocess.run(["nm", "-D", "--defined-only", path], check=True, capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[1] in "TtWi":
            names.add(parts[2].split("@")[0])
    return sorted(n for n in names if n.startswith("ZEMRO_"))


def check_library(header, path, before=None):
    problems = []
    documented = {}
    stop = False
    for group in header["groups"]:
        if before is not None and group["name"].lower().startswith(before.lower()):
            stop = True
        for fn in group["functions"]:
            documented[fn["name"]] = stop or fn["doc"] is not None
    symbols = library_symbols(path)
    if not symbols:
        problems.append("%s exports no ZEMRO_ function" % path)
    for name in symbols:
        if name not in documented:
            problems.append("%s: exported by the library but not declared in the header" % name)
        elif not documented[name]:
            problems.append("%s: exported by the library but has no doc comment" % name)
    return problems


# ---- attributes -----------------------------------------------------------------------


def read_rows(path):
    rows = {}
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if line:
                row = json.loads(line)
                rows[row["id"]] = row
    return rows


def build_attributes(header, rows):
    """The attribute table: the header's ids joined with the rows."""
    prefixes = {p for p in (zemro_header.value_prefix(a["comment"]) for a in header["attributes"]) if p}
    owner = {}
    for v in header["values"]:
        best = None
        for p in prefixes:
            if v["name"].startswith(p) and (best is None or len(p) > len(best)):
                best = p
        if best:
            owner.setdefault(best, []).append(v)
    problems = []
    table = []
    for a in header["attributes"]:
        row = rows.get(a["id"])
        ctype = zemro_header.attribute_type(a["comment"])
        header_ro = zemro_header.attribute_read_only(a["comment"])
        entry = {"name": a["name"], "id": a["id"], "section": a["section"], "comment": a["comment"], "note": a["note"]}
        if row is None:
            problems.append("%s (%d) is in the header but neither a row nor the engine has it" % (a["name"], a["id"]))
            continue
        else:
            if row["name"] and row["name"] != a["name"]:
                problems.append("%d is %s in the header but %s in its row" % (a["id"], a["name"], row["name"]))
            if ctype and ctype != row["type"]:
                problems.append("%s: the header says %s, its row %s" % (a["name"], ctype, row["type"]))
            if header_ro != (row["access"] == "read-only"):
                problems.append("%s: the header says %s, its row %s" % (
                    a["name"], "read-only" if header_ro else "writable", row["access"]))
            entry.update(type=row["type"], access=row["access"], read=row["read"], write=row["write"],
                         values=row["values"], repcap=row["repcap"], cached=row["cached"])
        prefix = zemro_header.value_prefix(a["comment"])
        entry["codes"] = []
        if prefix:
            for v in owner.get(prefix, []):
                keyword = ""
                if entry["values"]:
                    for e in entry["values"]["entries"]:
                        if e[0] == v["value"] and e[3]:
                            keyword = e[3]
                            break
                entry["codes"].append({"name": v["name"], "value": v["value"], "keyword": keyword,
                                       "comment": v["comment"]})
        table.append(entry)
    known = {a["id"] for a in header["attributes"]}
    for rid, row in sorted(rows.items()):
        if rid not in known and row["access"] != "hidden" and not row.get("engine"):
            problems.append("%s (%d) has a row but is not in the header" % (row["name"], rid))
    return table, problems


def _fmt(v):
    return ("%g" % v) if isinstance(v, float) else str(v)


def value_text(entry):
    """The value codes of an attribute, as a list of short strings."""
    if entry["codes"]:
        out = []
        for c in entry["codes"]:
            s = "%s = %d" % (c["name"], c["value"])
            if c["keyword"]:
                s += " (%s)" % c["keyword"]
            out.append(s)
        return out
    v = entry["values"]
    if not v:
        return []
    out = []
    if v["kind"] == "coerced":
        out.append("coerced: " + ", ".join("%s to %s gives %s" % (_fmt(e[0]), _fmt(e[1]), _fmt(e[2]))
                                           for e in v["entries"]))
    elif v["kind"] == "ranged":
        out.append("range: " + ", ".join("%s to %s" % (_fmt(e[0]), _fmt(e[1])) for e in v["entries"]))
    else:
        out.append("one of " + ", ".join(_fmt(e[0]) + (" (%s)" % e[3] if e[3] else "") for e in v["entries"]))
    if not v["checked"]:
        out.append("(translated only; not range-checked)")
    return out


# ---- markdown ---------------------------------------------------------------------------


def md(text):
    """Prose for markdown: outside `code` spans, characters markdown would
    read as markup (emphasis stars, HTML angle brackets, backslashes) are
    escaped, so "*ESR?" and <Name> show as written."""
    parts = re.split(r"(`[^`]*`)", text)
    out = []
    for part in parts:
        if part.startswith("`") and part.endswith("`") and len(part) >= 2:
            out.append(part)
        else:
            part = part.replace("\\", "\\\\").replace("*", "\\*").replace("<", "&lt;").replace(">", "&gt;")
            out.append(part)
    return "".join(out)


def _md_escape_cell(text):
    return md(text).replace("|", "\\|").replace("\n", " ")


def _anchor(text):
    return re.sub(r"[^a-z0-9 _-]", "", text.lower()).strip().replace(" ", "-")


def signature(fn):
    params = []
    for p in fn["params"]:
        t = p["type"] + (" *" if p["pointer"] else " ")
        params.append("%s%s%s" % (t, p["name"], "[]" if p["array"] else ""))
    return "%s %s(%s);" % (fn["restype"], fn["name"], ", ".join(params))


def markdown(header, attributes):
    out = ["# libzemro reference", "",
           "<!-- Written by tools/gen_docs.py from include/ZEMRO.h and the library's attribute rows; "
           "edit those, not this file. -->", ""]
    out += [md(p) + "\n" for p in header["intro"]]
    out.append("The text of any status is given by `ZEMRO_error_message`, the details of the last failure by "
               "`ZEMRO_GetError`. The same reference is installed as man pages: `man 3 zemro` and one page per "
               "group below.")
    out.append("")
    out.append("## Contents")
    out.append("")
    for g in header["groups"]:
        out.append("- [%s](#%s) (%d functions; `man 3 %s`)" % (_title(g["name"]), _anchor(_title(g["name"])),
                                                                 len(g["functions"]), group_page(g)))
    out.append("- [Attributes](#attributes) (`man 3 zemro_attributes`)")
    out.append("- [Value codes](#value-codes)")
    out.append("- [Status codes](#status-codes)")
    out.append("")
    for g in header["groups"]:
        out.append("## %s" % _title(g["name"]))
        out.append("")
        out += [md(p) + "\n" for p in g["intro"]]
        notes = {}
        for n in g["notes"]:
            notes.setdefault(n["after"], []).append(n["text"])
        for p in notes.get(None, []):
            out += [md(x) + "\n" for x in p]
        for fn in g["functions"]:
            out.append("### %s" % fn["name"])
            out.append("")
            out.append("```c")
            out.append(signature(fn))
            out.append("```")
            out.append("")
            doc = fn["doc"]
            if doc is None:
                out += [md(p) + "\n" for p in fn["plain"]]
                out.append("*Not documented yet.*")
                out.append("")
            else:
                out.append(md(doc["summary"]))
                out.append("")
                out += [md(p) + "\n" for p in doc["description"]]
                rest = [p for p in fn["params"] if p["name"] != "vi"]
                if rest:
                    out.append("| Parameter | Type | Description |")
                    out.append("|---|---|---|")
                    for p in rest:
                        t = p["type"] + (" *" if p["pointer"] else "") + ("[]" if p["array"] else "")
                        out.append("| `%s` | `%s` | %s |" % (p["name"], t, _md_escape_cell(doc["params"].get(p["name"], ""))))
                    out.append("")
                out.append("**Sends:** %s" % md(doc["sends"]))
                out.append("")
                out.append("**Errors:** %s" % md(doc["errors"]))
                out.append("")
            for p in notes.get(fn["name"], []):
                out += [md(x) + "\n" for x in p]
    out.append("## Attributes")
    out.append("")
    out.append("Read and written with `ZEMRO_GetAttribute<Type>` and `ZEMRO_SetAttribute<Type>` (the channel name "
               "\"\" or, for attributes per trace, \"TRACE1\" to \"TRACE6\"). *Access* is what a caller may do; "
               "*Get* and *Set* say what reaches the instrument (`%lf` is a number with six decimals, `%d` an "
               "integer, `%s` the value's keyword). A cached attribute is read from the instrument only when the "
               "engine holds no valid value, and a set of the value it holds sends nothing.")
    out.append("")
    sections = header["attr_sections"]
    by_section = {}
    for a in attributes:
        by_section.setdefault(a["section"], []).append(a)
    last_top = None
    for index, section in enumerate(sections):
        items = by_section.get(index, [])
        if not items:
            continue
        title = section["subsection"] or section["top"]
        if title != last_top:
            out.append("### %s" % _title(title))
            out.append("")
            last_top = title
        out += [md(p) + "\n" for p in section["intro"]]
        out.append("| Id | Name | Type | Access | Value codes | Get | Set | Notes |")
        out.append("|---|---|---|---|---|---|---|---|")
        for a in items:
            notes = _attr_notes(a)
            out.append("| %d | `%s` | %s | %s | %s | %s | %s | %s |" % (
                a["id"], a["name"], a["type"], a["access"],
                _md_escape_cell("<br>".join(value_text(a))),
                _md_escape_cell(a["read"]), _md_escape_cell(a["write"]), _md_escape_cell(notes)))
        out.append("")
    out.append("## Value codes")
    out.append("")
    for section in header["value_sections"]:
        out += [md(p) + "\n" for p in section["intro"]]
        groups = []
        for v in section["items"]:
            if v["note"] or not groups:
                groups.append((v["note"], []))
            groups[-1][1].append(v)
        for note, items in groups:
            out += [md(p) + "\n" for p in note]
            out.append("| Name | Value | Keyword / meaning |")
            out.append("|---|---|---|")
            for v in items:
                out.append("| `%s` | %d | %s |" % (v["name"], v["value"], _md_escape_cell(v["comment"])))
            out.append("")
    out.append("## Status codes")
    out.append("")
    out.append("| Name | Code | Meaning |")
    out.append("|---|---|---|")
    for s in header["statuses"]:
        out.append("| `%s` | 0x%08X | %s |" % (s["name"], s["code"], _md_escape_cell(s["comment"])))
    out.append("")
    out += [md(p) + "\n" for p in header["status_notes"]]
    return "\n".join(out).rstrip("\n") + "\n"


def _attr_notes(a):
    comment = a["comment"]
    comment = re.sub(r"^\w+\s*,?\s*", "", comment)          # the type
    comment = re.sub(r"ZEMRO_VAL_\w+?_\*\s*,?\s*", "", comment)  # the value codes, listed apart
    comment = re.sub(r"\bread-only\b\s*,?\s*", "", comment).strip(" ,;")
    parts = [comment] if comment else []
    parts += a["note"]
    if a.get("repcap"):
        parts.append("per trace (%s)" % a["repcap"])
    if a.get("cached") is False and a["id"] >= 1150000:
        pass  # the analyzer's own settings are never cached: said once above them
    return " ".join(p if p.endswith(".") else p + "." for p in parts) if parts else ""


def _title(name):
    return name[:1].upper() + name[1:]


# ---- man pages ----------------------------------------------------------------------------

MAN_SOURCE = "zemro"
MAN_MANUAL_3 = "libzemro manual"
MAN_MANUAL_1 = "zemro manual"


def group_page(group):
    slug = re.split(r"[,:]", group["name"])[0].strip().lower()
    slug = re.sub(r"[^a-z0-9]+", "_", slug).strip("_")
    return "zemro_" + slug


def roff(text):
    """Text for a roff line: backslashes, leading dots and quotes escaped,
    backquoted code set in bold."""
    text = text.replace("\\", "\\e")
    text = text.replace("-", "\\-")
    parts = re.split(r"(`[^`]*`)", text)
    out = []
    for part in parts:
        if part.startswith("`") and part.endswith("`") and len(part) >= 2:
            out.append("\\fB" + part[1:-1] + "\\fR")
        else:
            out.append(part)
    text = "".join(out)
    if text.startswith(".") or text.startswith("'"):
        text = "\\&" + text
    return text


def roff_lines(paragraph):
    """A paragraph as roff lines, each sentence on a line of its own."""
    lines = []
    for sentence in re.split(r"(?<=[.;:])\s+(?=[A-Z\"(`*])", paragraph):
        if sentence:
            lines.append(roff(sentence))
    return lines


def man_header(name, section, version, manual, purpose):
    return ['.\\" Written by tools/gen_docs.py; edit the sources it reads, not this file.',
            '.TH %s %s "" "%s %s" "%s"' % (name.upper(), section, MAN_SOURCE, version, manual),
            # Names such as ZEMRO_GetAttributeViInt32 are never hyphenated.
            ".nh",
            ".ad l",
            ".SH NAME",
            "%s \\- %s" % (roff(name).replace("\\-", "-").replace("-", "\\-") if False else name.replace("_", "_"),
                           roff(purpose))]


def man_signature(fn, width=78):
    """The declaration as synopsis lines: type in bold, parameter names in
    italics, wrapped at the commas to width columns under the opening
    parenthesis."""
    head = "%s %s(" % (fn["restype"], fn["name"])
    if not fn["params"]:
        return ['.B "%svoid);"' % head]
    pieces = []
    for i, p in enumerate(fn["params"]):
        t = p["type"] + (" *" if p["pointer"] else " ")
        end = ("[]" if p["array"] else "") + (", " if i + 1 < len(fn["params"]) else ");")
        pieces.append((t, p["name"], end))
    lines, current, used = [], [], len(head)
    for t, name, end in pieces:
        size = len(t) + len(name) + len(end.rstrip())
        if current and used + size > width:
            lines.append(current)
            current, used = [], len(head)
        current.append((t, name, end))
        used += size + (1 if end.endswith(" ") else 0)
    lines.append(current)
    out = []
    for k, line in enumerate(lines):
        lead = head if k == 0 else " " * len(head)
        # .BI alternates bold and italic arguments: the lead and each type
        # bold, each name italic, the separators bold again.
        args = []
        text = lead
        for t, name, end in line:
            args.append('"%s%s"' % (text, t))
            args.append(name)
            text = end
        args.append('"%s"' % text.rstrip())
        out.append(".BI " + " ".join(args))
    return out


def group_man(group, version):
    page = group_page(group)
    out = man_header(page, 3, version, MAN_MANUAL_3, "%s (libzemro)" % group["name"])
    out += [".SH SYNOPSIS", ".nf", ".B #include <zemro/ZEMRO.h>", ".PP"]
    for fn in group["functions"]:
        out += man_signature(fn)
    out += [".fi", ".PP", "Link with \\fB$(pkg\\-config \\-\\-libs zemro)\\fR."]
    out.append(".SH DESCRIPTION")
    if group["intro"]:
        for p in group["intro"]:
            out += roff_lines(p)
            out.append(".PP")
    else:
        out.append("The functions of the group \\(lq%s\\(rq." % roff(group["name"]))
        out.append(".PP")
    out.append("Every function returns 0 on success, a negative status on failure, a positive one for a warning; "
               "\\fBzemro\\fR(3) describes the statuses every call can return.")
    notes = {}
    for n in group["notes"]:
        notes.setdefault(n["after"], []).append(n["text"])
    out.append(".SH FUNCTIONS")
    for fn in group["functions"]:
        out.append(".SS %s" % fn["name"])
        doc = fn["doc"]
        if doc is None:
            for p in fn["plain"]:
                out += roff_lines(p)
                out.append(".PP")
            out.append("Not documented yet.")
            continue
        out += roff_lines(doc["summary"])
        for p in doc["description"]:
            out.append(".PP")
            out += roff_lines(p)
        for p in fn["params"]:
            if p["name"] == "vi":
                continue
            out.append(".TP")
            out.append(".I %s" % p["name"])
            out += roff_lines(doc["params"].get(p["name"], ""))
        out.append(".TP")
        out.append(".B Sends")
        out += roff_lines(doc["sends"])
        out.append(".TP")
        out.append(".B Errors")
        out += roff_lines(doc["errors"])
        for p in notes.get(fn["name"], []):
            out.append(".PP")
            for x in p:
                out += roff_lines(x)
    out += [".SH SEE ALSO", ".BR zemro (3),", ".BR zemro_attributes (3)"]
    return "\n".join(out) + "\n"


def library_man(header, version):
    out = man_header("zemro", 3, version, MAN_MANUAL_3, "driver library for the ZOLVEK ZK9020 spectrum analyzer")
    out += [".SH SYNOPSIS", ".nf", ".B #include <zemro/ZEMRO.h>", ".PP",
            '.BI "ViStatus ZEMRO_init(ViRsrc " resourceName ", ViBoolean " IDQuery ","',
            '.BI "                    ViBoolean " resetDevice ", ViSession *" newVi );',
            '.BI "ViStatus ZEMRO_close(ViSession " vi );',
            ".fi",
            ".PP",
            "Compile and link with",
            ".BR \"cc prog.c $(pkg\\-config \\-\\-cflags \\-\\-libs zemro)\" ;",
            "a CMake project uses",
            ".B find_package(zemro)",
            "and links",
            ".BR zemro::zemro .",
            ".SH DESCRIPTION"]
    for p in header["intro"]:
        out += roff_lines(p)
        out.append(".PP")
    out += ["The library drives the analyzer with SCPI text over a socket (\\fBTCPIP::\\fIhost\\fB::\\fIport"
            "\\fB::SOCKET\\fR), VXI\\-11 (\\fBTCPIP::\\fIhost\\fB::inst0::INSTR\\fR) or HiSLIP "
            "(\\fBTCPIP::\\fIhost\\fB::hislip0::INSTR\\fR), and keeps its own attribute engine: typed "
            "attributes with a cache, range checks and coercion, per session.",
            "A HiSLIP session is encrypted with TLS (1.2 or 1.3) whenever the instrument offers HiSLIP 2.0's "
            "secure connection; the option string's \\fBDriverSetup=\\fR items \\fBEncrypt=1|0\\fR, "
            "\\fBTlsCaFile=\\fR, \\fBTlsPin=\\fR, \\fBTlsCertFile=\\fR and \\fBTlsKeyFile=\\fR "
            "choose how, and \\fBZEMRO_IoSecurity\\fR says what was negotiated.",
            ".SS Sessions",
            "A session is opened with \\fBZEMRO_init\\fR or \\fBZEMRO_InitWithOptions\\fR on a resource "
            "descriptor or a logical name, and closed with \\fBZEMRO_close\\fR.",
            "Every other function takes the session handle first.",
            "The option string (\\fBSimulate=1,RangeCheck=0,Cache=1,QueryInstrStatus=0,...\\fR) selects "
            "simulation, in which nothing reaches an instrument, range checking, caching and the status query "
            "after each call.",
            "Calls on one session are serialised by its lock, which \\fBZEMRO_LockSession\\fR holds across "
            "several calls; sessions share nothing.",
            ".SS Errors",
            "A failure is recorded in the session: \\fBZEMRO_GetError\\fR gives the status and its elaboration "
            "(with \\fBVI_NULL\\fR for a failure without a session, such as a failed \\fBZEMRO_init\\fR), "
            "\\fBZEMRO_error_message\\fR the text of any status, and \\fBZEMRO_error_query\\fR the oldest entry "
            "of the instrument's own error queue.",
            ".PP",
            ".TS",
            "l l lx.",
            "Name\tCode\tMeaning"]
    # The meaning is a text block, so that it wraps within the page's width.
    for s in header["statuses"]:
        out.append("%s\t0x%08X\tT{\n%s\nT}" % (s["name"], s["code"], roff(s["comment"]) or "\\(em"))
    out.append(".TE")
    for p in header["status_notes"]:
        out.append(".PP")
        out += roff_lines(p)
    out.append(".SS Function groups")
    out.append("Each group has a page of its own:")
    for g in header["groups"]:
        out.append(".TP")
        out.append(".BR %s (3)" % group_page(g))
        out.append("%s: %s." % (roff(_title(g["name"])), ", ".join(f["name"] for f in g["functions"])))
    out.append(".TP")
    out.append(".BR zemro_attributes (3)")
    out.append("every attribute id with its type, access, value codes and the commands it sends.")
    out += [".SH FILES",
            ".TP",
            ".I docs/reference.md",
            "the same reference in one file, in the source tree.",
            ".SH SEE ALSO",
            ".BR zemro (1)"]
    for g in header["groups"]:
        out[-1] += ","
        out.append(".BR %s (3)" % group_page(g))
    out[-1] += ","
    out.append(".BR zemro_attributes (3)")
    return "\n".join(out) + "\n"


def attributes_man(header, attributes, version):
    out = man_header("zemro_attributes", 3, version, MAN_MANUAL_3, "attributes of the libzemro driver")
    out += [".SH SYNOPSIS", ".nf", ".B #include <zemro/ZEMRO.h>", ".PP",
            '.BI "ViStatus ZEMRO_GetAttributeViInt32(ViSession " vi ", ViConstString " channelName ","',
            '.BI "                                   ViAttr " attributeId ", ViInt32 *" value );',
            '.BI "ViStatus ZEMRO_SetAttributeViInt32(ViSession " vi ", ViConstString " channelName ","',
            '.BI "                                   ViAttr " attributeId ", ViInt32 " value );',
            ".fi",
            ".SH DESCRIPTION",
            "Each attribute below is given with its id, type and access, its value codes, and what a get "
            "(\\fBGet\\fR) and a set (\\fBSet\\fR) send to the instrument.",
            "In the commands \\fB%lf\\fR is a number with six decimals, \\fB%d\\fR an integer and \\fB%s\\fR "
            "the value's keyword.",
            "A cached attribute is read from the instrument only when the engine holds no valid value, and a "
            "set of the value it holds sends nothing.",
            "The generic functions (\\fBzemro_error_information\\fR(3)) reach every attribute."]
    by_section = {}
    for a in attributes:
        by_section.setdefault(a["section"], []).append(a)
    last = None
    for index, section in enumerate(header["attr_sections"]):
        items = by_section.get(index, [])
        if not items:
            continue
        title = section["subsection"] or section["top"]
        if title != last:
            out.append(".SH %s" % roff(_title(title)).upper())
            last = title
        for p in section["intro"]:
            out.append(".PP")
            out += roff_lines(p)
        for a in items:
            out.append(".TP")
            out.append(".B %s" % a["name"])
            out.append("%d, %s, %s." % (a["id"], a["type"], a["access"]))
            notes = _attr_notes(a)
            if notes:
                out += roff_lines(notes)
            codes = value_text(a)
            if codes:
                out.append(".br")
                out.append("Values: " + roff("; ".join(codes)) + ".")
            out.append(".br")
            out.append("Get: " + roff(a["read"]) + ".")
            out.append(".br")
            out.append("Set: " + roff(a["write"]) + ".")
    out += [".SH SEE ALSO", ".BR zemro (3),", ".BR zemro_error_information (3)"]
    return "\n".join(out) + "\n"


# ---- zemro(1) from the command's own help ----------------------------------------------------


def command_help(program):
    def run(*args):
        done = subprocess.run([program, *args], capture_output=True, text=True, timeout=60)
        if done.returncode != 0:
            raise DocError("%s %s ended with %d: %s" % (program, " ".join(args), done.returncode, done.stderr))
        return done.stdout
    overview = run("help")
    commands = []
    for line in overview.splitlines():
        m = re.match(r"^  (\w[\w-]*)\s{2,}(.*)$", line)
        if m and m.group(1) != "help":
            commands.append((m.group(1), m.group(2)))
    if not commands:
        raise DocError("`%s help` lists no command" % program)
    return overview, [(name, summary, run("help", name)) for name, summary in commands]


def _help_to_roff(text):
    """A command's help text: its usage lines as a synopsis, option lines as
    tagged paragraphs, the rest as paragraphs."""
    lines = text.rstrip("\n").split("\n")
    out = []
    usage = []
    while lines and (lines[0].startswith("usage:") or (usage and lines[0].startswith(" ") and
                                                      not lines[0].lstrip().startswith("-"))):
        usage.append(lines.pop(0))
    if usage:
        out += [".nf"] + [roff(re.sub(r"^usage: ", "", u) if k == 0 else "    " + u.strip())
                          for k, u in enumerate(usage)] + [".fi"]
    paragraph = []
    option = None

    def flush():
        nonlocal paragraph
        if paragraph:
            out.append(".PP")
            out.extend(roff_lines(" ".join(paragraph)))
            paragraph = []

    for line in lines:
        m = re.match(r"^  (-\S.*?)\s{2,}(\S.*)$", line)
        if m:
            flush()
            out.append(".TP")
            out.append(".B %s" % roff(m.group(1).strip()))
            out.append(roff(m.group(2)))
            option = True
            continue
        if option and re.match(r"^\s{4,}\S", line):
            out.append(roff(line.strip()))
            continue
        option = None
        if line.strip():
            paragraph.append(line.strip())
        else:
            flush()
    flush()
    return out


def command_man(program, version):
    overview, commands = command_help(program)
    out = ['.\\" Written by tools/gen_docs.py from the help texts of the zemro command.',
           '.TH ZEMRO 1 "" "%s %s" "%s"' % (MAN_SOURCE, version, MAN_MANUAL_1),
           ".nh",
           ".ad l",
           ".SH NAME",
           "zemro \\- sweep a ZOLVEK ZK9020 spectrum analyzer (or its emulator) and look at the spectrum",
           ".SH SYNOPSIS",
           ".B zemro",
           ".I COMMAND",
           ".RI [ OPTIONS ]",
           ".br",
           ".B zemro help",
           ".RI [ COMMAND ]",
           ".SH DESCRIPTION"]
    for line in overview.splitlines():
        if line.startswith("usage:") or re.match(r"^  \w", line) or line.startswith("Exit status"):
            continue
        if line.strip():
            out.append(roff(line.strip()))
    out.append(".PP")
    out.append("The commands:")
    for name, summary, _ in commands:
        out += [".TP", ".B %s" % name, roff(summary)]
    out.append(".SH COMMANDS")
    for name, summary, text in commands:
        out.append(".SS zemro %s" % name)
        out += _help_to_roff(text)
    exit_line = [l for l in overview.splitlines() if l.startswith("Exit status")]
    out.append(".SH EXIT STATUS")
    if exit_line:
        text = exit_line[0].split(":", 1)[1]
        for part in text.split(","):
            m = re.match(r"\s*(\d+)\s+(.*?)\.?\s*$", part)
            if m:
                out += [".TP", ".B %s" % m.group(1), roff(m.group(2)) + "."]
    out.append(".SH ENVIRONMENT")
    for name, text in COMMAND_ENVIRONMENT:
        out += [".TP", ".B %s" % name, roff(text)]
    out.append(".SH EXAMPLES")
    for text, command in COMMAND_EXAMPLES:
        out += [".PP", roff(text), ".PP", ".RS 4", ".nf", roff(command), ".fi", ".RE"]
    out += [".SH SEE ALSO", ".BR zemro\\-sim (1),", ".BR zemro (3)"]
    return "\n".join(out) + "\n"


# What the command and the library read from the environment.
COMMAND_ENVIRONMENT = [
    ("ZEMRO_IO_TRACE", "A file name, or - for standard error: every instrument open, write, read, clear and close "
     "is logged there, with a time stamp and the session."),
    ("ZEMRO_IO_TRACE_FULL", "Set to 1 with ZEMRO_IO_TRACE: reads and writes are logged with all their bytes, "
     "so that zemro-sim --replay can serve the trace."),
    ("ZEMRO_CONFIG", "The configuration file of logical names and their option strings; without it "
     "$HOME/.config/zemro/zemro.conf is read when it exists."),
    ("HOME", "Where the default configuration file is looked for."),
    ("DBUS_SYSTEM_BUS_ADDRESS", "Where zemro find reaches the Avahi daemon for DNS-SD (D-Bus's own variable; "
     "default the system bus)."),
    ("ZEMRO_TLS_CA_FILE", "HiSLIP's secure connection: the CAs (PEM) the instrument's certificate is checked "
     "against instead of the system's trust store; an option string's TlsCaFile= wins."),
    ("ZEMRO_TLS_CERT_FILE, ZEMRO_TLS_KEY_FILE", "HiSLIP's secure connection: the client certificate (PEM) and "
     "its unencrypted PEM key for an instrument that asks for one; TlsCertFile= and TlsKeyFile= win."),
]

COMMAND_EXAMPLES = [
    ("Sweep the built-in emulator from 0.5 to 3 GHz and draw the trace:",
     "zemro sweep --start 500M --stop 3G --plot sweep.svg"),
    ("Test an instrument's sweep against an upper limit line (status 3 on FAIL):",
     "zemro sweep --resource TCPIP::192.168.1.20::inst0::INSTR --limit mask.csv --plot mask.png"),
    ("Average 20 long sweeps over VXI-11, told by the instrument when each ends, with the elapsed time "
     "on standard error (Ctrl-C aborts the sweep and ends with status 130):",
     "zemro sweep --resource TCPIP::192.168.1.20::inst0::INSTR --sweeps 20 --mode average --progress --json"),
    ("Serve an instrument's live screen to browsers on the network (prints the address with its access token):",
     "zemro view --resource TCPIP::192.168.1.20::hislip0::INSTR --listen 0.0.0.0:8080"),
    ("Identify an instrument over HiSLIP:",
     "zemro idn --resource TCPIP::192.168.1.20::hislip0::INSTR"),
    ("Identify it over HiSLIP with TLS required, trusting a lab CA, and see the TLS version, cipher and "
     "certificate:",
     "zemro idn --resource TCPIP::192.168.1.20::hislip0::INSTR --tls Encrypt=1,TlsCaFile=lab-ca.pem"),
    ("Set the start frequency and read it back:",
     "zemro scpi 'SENS:FREQ:STAR 1e9' 'SENS:FREQ:STAR?'"),
    ("Measure the round trip and the trace transfer of an instrument's link, as JSON:",
     "zemro bench --resource TCPIP::192.168.1.20::hislip0::INSTR --json"),
    ("Record a sweep, then replay it without an instrument (the same JSON comes out):",
     "ZEMRO_IO_TRACE=run.log ZEMRO_IO_TRACE_FULL=1 zemro sweep --resource R --json > a.json\n"
     "zemro replay-extract run.log > dialogue.txt\n"
     "zemro sim --replay dialogue.txt --port 5025"),
    ("Serve the emulated analyzer on the raw socket port 5025 and over VXI-11:",
     "zemro sim --port 5025 --vxi11"),
    ("List every instrument on the network with its identification, as JSON:",
     "zemro find --identify --json"),
]


def sim_man(program, version):
    """zemro-sim(1), from the program's own help text."""
    done = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=30)
    text = done.stdout or done.stderr
    out = ['.\\" Written by tools/gen_docs.py from the help text of zemro-sim.',
           '.TH ZEMRO\\-SIM 1 "" "%s %s" "%s"' % (MAN_SOURCE, version, MAN_MANUAL_1),
           ".nh",
           ".ad l",
           ".SH NAME",
           "zemro\\-sim \\- the emulated ZOLVEK ZK9020 spectrum analyzer, served over TCP",
           ".SH SYNOPSIS"]
    help_roff = _help_to_roff(text)
    usage_end = help_roff.index(".fi") + 1 if ".fi" in help_roff else 0
    out += help_roff[:usage_end]
    out += [".SH DESCRIPTION",
            roff("An instrument of its own: it parses SCPI as the analyzer does and keeps its own model of "
                 "settings, sweeps, traces, markers and limit lines. Tests, benchmarks and the zemro command "
                 "reach it over loopback; the same program serves a lab's network when --bind names an "
                 "address of it."),
            ".PP"]
    out += help_roff[usage_end:]
    out += [".SH SEE ALSO", ".BR zemro (1),", ".BR zemro (3)"]
    return "\n".join(out) + "\n"


# ---- main ---------------------------------------------------------------------------------------


def lint_man(directory):
    """Problems of the written man pages: groff warnings, a page man cannot
    show, a missing section, a page referred to that is not there.  Lines
    that cannot be adjusted (a long option string, say) are no fault."""
    problems = []
    pages = []
    if not os.path.isdir(directory):
        return ["%s does not exist: the man pages were not written" % directory]
    for sub in sorted(os.listdir(directory)):
        for name in sorted(os.listdir(os.path.join(directory, sub))):
            pages.append(os.path.join(directory, sub, name))
    if not pages:
        return ["no man page in %s" % directory]
    names = {os.path.basename(p) for p in pages}
    for page in pages:
        done = subprocess.run(["groff", "-t", "-man", "-Tutf8", "-ww", "-Wbreak", "-z", page], capture_output=True, text=True)
        if done.returncode != 0 or done.stderr.strip():
            problems.append("%s: groff: %s" % (page, done.stderr.strip() or "exit %d" % done.returncode))
        env = dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="", LC_ALL="C.UTF-8")
        done = subprocess.run(["man", "-l", "-P", "cat", page], capture_output=True, text=True, env=env)
        if done.returncode != 0 or not done.stdout.strip():
            problems.append("%s: man -l: exit %d %s" % (page, done.returncode, done.stderr.strip()))
        with open(page) as f:
            source = f.read()
        for section in ("NAME", "SYNOPSIS", "DESCRIPTION"):
            if not re.search(r"^\.SH %s\b" % section, source, flags=re.M):
                problems.append("%s: no %s section" % (page, section))
        for ref, sec in re.findall(r"^\.BR\s+(\S+)\s+\((\d)\)", source, flags=re.M):
            ref = ref.replace("\\-", "-")
            if ref.startswith("zemro") and "%s.%s" % (ref, sec) not in names:
                problems.append("%s: refers to %s(%s), which is not written" % (page, ref, sec))
    return problems


def write(path, text):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--header")
    ap.add_argument("--attributes", help="the output of attribute_table")
    ap.add_argument("--zemro", help="the built zemro program (for zemro(1))")
    ap.add_argument("--zemro-sim", help="the built zemro-sim program (for zemro-sim(1))")
    ap.add_argument("--man-links", help="where to write 'alias page' lines: a function's name and its group's page")
    ap.add_argument("--version", default="")
    ap.add_argument("--reference", help="where to write reference.md")
    ap.add_argument("--compare", help="fail unless this file equals the reference written now")
    ap.add_argument("--man", help="the directory to write man1/ and man3/ into")
    ap.add_argument("--check", action="store_true", help="check the doc comments")
    ap.add_argument("--library", help="with --check: the built library, whose ZEMRO_ symbols must be documented")
    ap.add_argument("--lint-man", metavar="DIR", help="check the man pages written into DIR")
    ap.add_argument("--before", help="with --check: check only the groups before the one starting so")
    args = ap.parse_args(argv)

    if args.lint_man:
        problems = lint_man(args.lint_man)
        for p in problems:
            print(p, file=sys.stderr)
        return 1 if problems else 0

    if not args.header:
        ap.error("--header is needed")
    with open(args.header) as f:
        header = parse_header(f.read())

    if args.check:
        problems = check_functions(header, args.before)
        if args.library:
            problems += check_library(header, args.library, args.before)
        for p in problems:
            print(p, file=sys.stderr)
        count = sum(len(g["functions"]) for g in header["groups"])
        if problems:
            print("%d problem(s) in the doc comments of %d functions" % (len(problems), count), file=sys.stderr)
            return 1
        print("doc comments complete: %d functions" % count)
        return 0

    if not args.attributes:
        ap.error("--attributes is needed to write the reference")
    attributes, problems = build_attributes(header, read_rows(args.attributes))
    if problems:
        for p in problems:
            print("gen_docs: " + p, file=sys.stderr)
        return 1
    reference = markdown(header, attributes)
    if args.reference:
        write(args.reference, reference)
    if args.compare:
        with open(args.compare) as f:
            committed = f.read()
        if committed != reference:
            import difflib
            diff = difflib.unified_diff(committed.splitlines(), reference.splitlines(), args.compare, "generated",
                                        lineterm="", n=1)
            sys.stderr.write("\n".join(list(diff)[:80]) + "\n")
            print("%s is stale: write it anew with  cmake --build <build> --target update_reference"
                  % args.compare, file=sys.stderr)
            return 1
    if args.man:
        man3 = os.path.join(args.man, "man3")
        write(os.path.join(man3, "zemro.3"), library_man(header, args.version))
        write(os.path.join(man3, "zemro_attributes.3"), attributes_man(header, attributes, args.version))
        for g in header["groups"]:
            write(os.path.join(man3, group_page(g) + ".3"), group_man(g, args.version))
        if args.zemro:
            write(os.path.join(args.man, "man1", "zemro.1"), command_man(args.zemro, args.version))
        if args.zemro_sim:
            write(os.path.join(args.man, "man1", "zemro-sim.1"), sim_man(args.zemro_sim, args.version))
    if args.man_links:
        # man ZEMRO_ReadYTrace opens the page of the function's group.
        write(args.man_links, "".join("man3/%s.3 man3/%s.3\n" % (fn["name"], group_page(g))
                                      for g in header["groups"] for fn in g["functions"]))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except zemro_header.HeaderError as error:
        print("gen_docs: %s" % error, file=sys.stderr)
        sys.exit(1)
