# SPDX-License-Identifier: MIT
"""Reads include/ZEMRO.h for the generators (gen_docs.py, gen_python.py).

The header is read line by line into items, in header order:

  Section   a one-line /* ==== name ==== */ or /* ---- name ---- */ heading
  Comment   a /* */ or /** */ block; `attached` when a #define or a
            declaration follows it on the very next line
  Function  an exported declaration (one line, or continued over several
            until its ';'), with its parameters
  Define    a ZEMRO_ATTR_ id, a ZEMRO_VAL_ value code or a ZEMRO_ERROR_ /
            ZEMRO_WARN_ status, with the comment on its line
  Blank     an empty line
  Other     any other line

A Function or a Define carries in `above` the attached comment right
before it, if any.  What each generator makes of the items (groups and notes, or plain
tables) is its own business; how a line of the header is read is not, so
that the reference and the Python module can never read one declaration in
two ways.  Only the standard library is used.
"""
import re
from collections import namedtuple

FUNCTION = re.compile(r"ZEMRO_EXPORT\s+(\w+)\s+_VI_FUNC\s+(ZEMRO_\w+)\s*\(([^)]*)\)\s*;")
ATTRIBUTE = re.compile(r"#define\s+(ZEMRO_ATTR_\w+)\s+(\d+)L?\s*(?:/\*(.*?)\*/)?\s*$")
VALUE = re.compile(r"#define\s+(ZEMRO_VAL_\w+)\s+(-?\d+)\s*(?:/\*(.*?)\*/)?\s*$")
STATUS = re.compile(r"#define\s+(ZEMRO_(?:ERROR|WARN)_\w+)\s+\(\(ViStatus\)(0x[0-9A-Fa-f]+)\)\s*(?:/\*(.*?)\*/)?\s*$")
SECTION = re.compile(r"^/\*\s*(====|----)\s*(.*?)\s*[=-]*\s*\*/$")
PARAMETER = re.compile(r"^(const\s+)?(\w+)\s*(\*?)\s*(\w+)\s*(\[\s*\])?$")
# Every declaration, however it is written: what the line reader must have found.
_ANY_DECLARATION = re.compile(r"^\s*ZEMRO_EXPORT\s+\w+\s+_VI_FUNC\s+(\w+)", flags=re.M)

Section = namedtuple("Section", "line level name")
# lines: the text as comment_lines() gives it; raw: the block as written.
Comment = namedtuple("Comment", "line raw lines doc attached")
Parameter = namedtuple("Parameter", "ctype name pointer array const")
Function = namedtuple("Function", "line name restype params above")
# kind: "attribute", "value" or "status"; number: the id, the code or the status (as unsigned).
Define = namedtuple("Define", "line kind name number comment above")
Blank = namedtuple("Blank", "line")
Other = namedtuple("Other", "line text")


class HeaderError(Exception):
    pass


def strip_comments(text):
    """The text without its comments, each replaced by as many line ends as it spanned."""
    return re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)


def comment_lines(block):
    """The text of a /* */ or /** */ block, one string per line, stars and
    indentation removed (blank lines kept as paragraph breaks)."""
    text = "\n".join(block).strip()
    text = re.sub(r"^/\*\*?", "", text)
    text = re.sub(r"\*/$", "", text)
    out = []
    for line in text.split("\n"):
        line = line.strip()
        if line.startswith("*"):
            line = line[1:]
        out.append(line.strip())
    while out and not out[0]:
        out.pop(0)
    while out and not out[-1]:
        out.pop()
    return out


def parse_parameter(text):
    m = PARAMETER.match(" ".join(text.split()))
    if not m:
        raise HeaderError("cannot read parameter %r" % text)
    const, ctype, pointer, name, array = m.groups()
    return Parameter(ctype, name, bool(pointer), bool(array), bool(const))


def attribute_type(comment):
    """The C type an attribute's comment starts with ("ViInt32, ..."), or ""."""
    return re.match(r"\w*", comment).group(0)


def attribute_read_only(comment):
    return "read-only" in comment


def value_prefix(comment):
    """The prefix of the value codes an attribute's comment names
    ("ZEMRO_VAL_TRACE_TYPE_*" gives "ZEMRO_VAL_TRACE_TYPE_"), or None."""
    m = re.search(r"(ZEMRO_VAL_\w+?_)\*", comment)
    return m.group(1) if m else None


def _declaration(text, line, above):
    m = FUNCTION.match(text)
    if not m:
        return None
    restype, name, params = m.groups()
    params = re.sub(r"/\*.*?\*/", "", params)
    parameters = [parse_parameter(p) for p in params.split(",") if p.strip() and p.strip() != "void"]
    return Function(line, name, restype, parameters, above)


def _define(stripped, line, above):
    for kind, pattern in (("attribute", ATTRIBUTE), ("value", VALUE), ("status", STATUS)):
        m = pattern.match(stripped)
        if m:
            number = int(m.group(2), 16) if kind == "status" else int(m.group(2))
            return Define(line, kind, m.group(1), number, (m.group(3) or "").strip(), above)
    return None


def read(text):
    """The header's items, in order (see the module's text)."""
    lines = text.split("\n")
    items = []
    i = 0
    while i < len(lines):
        line = lines[i]
        stripped = line.strip()
        previous = items[-1] if items else None
        attached = previous if isinstance(previous, Comment) and previous.attached else None
        if stripped.startswith("// SPDX-License-Identifier:"):
            i += 1  # the licence line says nothing of the interface
            continue
        m = SECTION.match(stripped)
        if m:
            items.append(Section(i + 1, m.group(1), m.group(2).strip()))
            i += 1
            continue
        if stripped.startswith("/*"):
            start = i
            block = [line]
            while "*/" not in block[-1] and i + 1 < len(lines):
                i += 1
                block.append(lines[i])
            i += 1
            nxt = lines[i].strip() if i < len(lines) else ""
            follows = nxt.startswith("#define") or nxt.startswith("ZEMRO_EXPORT")
            items.append(Comment(start + 1, block, comment_lines(block), stripped.startswith("/**"), follows))
            continue
        if not stripped:
            items.append(Blank(i + 1))
            i += 1
            continue
        if stripped.startswith("ZEMRO_EXPORT"):
            # A declaration may go on over the next lines, up to its ';'.
            start, joined = i, stripped
            while ";" not in joined and i + 1 < len(lines) and "(" in joined:
                i += 1
                joined += " " + lines[i].strip()
            function = _declaration(joined, start + 1, attached)
            if function is None:
                raise HeaderError("line %d: cannot read the declaration %r" % (start + 1, joined))
            items.append(function)
            i += 1
            continue
        define = _define(stripped, i + 1, attached)
        items.append(define if define is not None else Other(i + 1, line))
        i += 1
    # A declaration the line reader missed would silently lose its function.
    declared = set(_ANY_DECLARATION.findall(strip_comments(text)))
    found = {item.name for item in items if isinstance(item, Function)}
    if declared - found:
        raise HeaderError("cannot read the declaration of %s" % ", ".join(sorted(declared - found)))
    return items


def functions(items):
    return [item for item in items if isinstance(item, Function)]


def defines(items, kind):
    return [item for item in items if isinstance(item, Define) and item.kind == kind]
