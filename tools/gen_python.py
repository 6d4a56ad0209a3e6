#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes the low level of the Python package from include/ZEMRO.h.

The module it writes holds data only: every exported function with its return
type and its parameters (C type, name, pointer/array form), every attribute id
with its type, access and value-code prefix, and every value and status code.
The package turns that data into ctypes declarations, methods and properties,
so a function or attribute added to the header needs no hand work in Python.

Usage: gen_python.py HEADER OUTPUT
"""
import os
import sys

# The header reader beside this file, imported without leaving compiled files
# in the source tree (the build runs this script from there).
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
_saved, sys.dont_write_bytecode = sys.dont_write_bytecode, True
import zemro_header  # noqa: E402
sys.dont_write_bytecode = _saved

_SCALAR_TYPES = ("ViInt32", "ViInt64", "ViReal64", "ViBoolean", "ViString", "ViSession")

HeaderError = zemro_header.HeaderError


def _doc_text(comment):
    """The comment block right before a declaration, as plain text: one line."""
    if comment is None:
        return ""
    body = "\n".join(comment.raw).strip()[2:-2]
    if "====" in body or "----" in body:
        return ""
    lines = [line.strip().lstrip("*").strip() for line in body.splitlines()]
    return " ".join(line for line in lines if line)


def _parameter(p):
    form = "array" if p.array else "pointer" if p.pointer else "value"
    return (p.ctype, p.name, form, p.const)


def _signed(status):
    return status - (1 << 32) if status >= 1 << 31 else status


def parse(header_text):
    items = zemro_header.read(header_text)
    functions = [(f.name, f.restype, tuple(_parameter(p) for p in f.params), _doc_text(f.above))
                 for f in zemro_header.functions(items)]
    attributes = []
    for a in zemro_header.defines(items, "attribute"):
        name, ctype = a.name[len("ZEMRO_ATTR_"):], zemro_header.attribute_type(a.comment)
        if ctype not in _SCALAR_TYPES:
            raise HeaderError("attribute ZEMRO_ATTR_%s has no type in its comment" % name)
        prefix = zemro_header.value_prefix(a.comment)
        enum = prefix[len("ZEMRO_"):-1] if prefix else None
        attributes.append((name, a.number, ctype, zemro_header.attribute_read_only(a.comment), enum, a.comment))
    values = [(v.name[len("ZEMRO_"):], v.number) for v in zemro_header.defines(items, "value")]
    statuses = [(s.name[len("ZEMRO_"):], _signed(s.number)) for s in zemro_header.defines(items, "status")]
    for kind, entries in (("function", functions), ("attribute", attributes), ("value", values), ("status", statuses)):
        seen = set()
        for entry in entries:
            if entry[0] in seen:
                raise HeaderError("%s %s is declared twice" % (kind, entry[0]))
            seen.add(entry[0])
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
