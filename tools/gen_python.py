#!/usr/bin/python3
"""Writes the low level of the Python package from include/ZEMRO.h.

The module it writes holds data only: every exported function with its return
type and its parameters (C type, name, pointer/array form), every attribute id
with its type, access and value-code prefix, and every value and status code.
The package turns that data into ctypes declarations, methods and properties,
so a function or attribute added to the header needs no hand work in Python.

Usage: gen_python.py HEADER OUTPUT
"""
import re
import sys

_FUNCTION = re.compile(r"ZEMRO_EXPORT\s+(\w+)\s+_VI_FUNC\s+(ZEMRO_\w+)\s*\(([^)]*)\)\s*;")
_ATTRIBUTE = re.compile(r"#define\s+ZEMRO_ATTR_(\w+)\s+(\d+)L?\s*/\*(.*?)\*/")
_VALUE = re.compile(r"#define\s+ZEMRO_(VAL_\w+)\s+(-?\d+)\b")
_STATUS = re.compile(r"#define\s+ZEMRO_((?:ERROR|WARN)_\w+)\s+\(\(ViStatus\)(0x[0-9A-Fa-f]+)\)")
_PARAMETER = re.compile(r"^(const\s+)?(\w+)\s*(\*?)\s*(\w+)\s*(\[\s*\])?$")
_SCALAR_TYPES = ("ViInt32", "ViInt64", "ViReal64", "ViBoolean", "ViString", "ViSession")


class HeaderError(Exception):
    pass


def _strip_comments(text):
    return re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)


def _doc_before(text, start):
    """The comment block that ends right before a declaration, as plain text."""
    head = text[:start].rstrip()
    if not head.endswith("*/"):
        return ""
    begin = head.rfind("/*")
    body = head[begin + 2:-2]
    if "====" in body or "----" in body:
        return ""
    lines = [line.strip().lstrip("*").strip() for line in body.splitlines()]
    return " ".join(line for line in lines if line)


def parse_parameter(text):
    m = _PARAMETER.match(" ".join(text.split()))
    if not m:
        raise HeaderError("cannot read parameter %r" % text)
    const, ctype, pointer, name, array = m.groups()
    form = "array" if array else "pointer" if pointer else "value"
    return (ctype, name, form, bool(const))


def parse(header_text):
    functions = []
    for m in _FUNCTION.finditer(header_text):
        restype, name, params = m.group(1), m.group(2), _strip_comments(m.group(3))
        parameters = [parse_parameter(p) for p in params.split(",") if p.strip() and p.strip() != "void"]
        functions.append((name, restype, tuple(parameters), _doc_before(header_text, m.start())))
    # A declaration the pattern above misses would silently lose its function.
    declared = re.findall(r"^\s*ZEMRO_EXPORT\s+\w+\s+_VI_FUNC\s+(\w+)", _strip_comments(header_text), flags=re.M)
    missing = sorted(set(declared) - {f[0] for f in functions})
    if missing:
        raise HeaderError("cannot read the declaration of %s" % ", ".join(missing))
    attributes = []
    for m in _ATTRIBUTE.finditer(header_text):
        name, number, comment = m.group(1), int(m.group(2)), m.group(3).strip()
        ctype = re.match(r"\w*", comment).group(0)
        if ctype not in _SCALAR_TYPES:
            raise HeaderError("attribute ZEMRO_ATTR_%s has no type in its comment" % name)
        enum = re.search(r"ZEMRO_(VAL_\w+?)_\*", comment)
        attributes.append((name, number, ctype, "read-only" in comment, enum.group(1) if enum else None, comment))
    values = [(m.group(1), int(m.group(2))) for m in _VALUE.finditer(header_text)]
    statuses = [(m.group(1), int(m.group(2), 16) - (1 << 32) if int(m.group(2), 16) >= 1 << 31 else int(m.group(2), 16))
                for m in _STATUS.finditer(header_text)]
    for kind, items in (("function", functions), ("attribute", attributes), ("value", values), ("status", statuses)):
        seen = set()
        for item in items:
            if item[0] in seen:
                raise HeaderError("%s %s is declared twice" % (kind, item[0]))
            seen.add(item[0])
    return functions, attributes, values, statuses


def render(header_text):
    functions, attributes, values, statuses = parse(header_text)
    out = ['"""The declarations of include/ZEMRO.h, written by tools/gen_python.py: do not edit."""', ""]
    out.append("# name: (return type, ((C type, parameter, 'value'|'pointer'|'array', const), ...), comment)")
    out.append("FUNCTIONS = {")
    for name, restype, parameters, doc in functions:
        out.append("    %r: (%r, %r, %r)," % (name, restype, parameters, doc))
    out.append("}")
    out.append("")
    out.append("# name: (id, type, read-only, value-code prefix, comment)")
    out.append("ATTRIBUTES = {")
    for name, number, ctype, readonly, enum, comment in attributes:
        out.append("    %r: (%d, %r, %r, %r, %r)," % (name, number, ctype, readonly, enum, comment))
    out.append("}")
    out.append("")
    out.append("VALUES = {")
    out.extend("    %r: %d," % item for item in values)
    out.append("}")
    out.append("")
    out.append("STATUSES = {")
    out.extend("    %r: %d," % item for item in statuses)
    out.append("}")
    return "\n".join(out) + "\n"


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: gen_python.py HEADER OUTPUT\n")
        return 2
    with open(argv[1], encoding="utf-8") as f:
        text = render(f.read())
    with open(argv[2], "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
