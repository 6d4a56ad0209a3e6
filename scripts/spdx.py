#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Puts the SPDX licence line at the top of every tracked source of ours (after a #! line);
with --check, only lists those without it and fails when there are any.

    scripts/spdx.py [TREE] [--check]
"""
import os, subprocess, sys

LINE = "SPDX-License-Identifier: MIT"
C_LIKE = (".c", ".cpp", ".h", ".cc", ".hpp", ".x", ".js", ".css")
HASH = (".py", ".sh", ".cmake", ".txt", ".in", ".supp", ".yml", ".yaml", ".toml", ".cfg")

# Files whose format has no room for a comment line at the top: the Debian
# changelog's first line must be its entry's heading (its licence is the
# copyright file's).
NO_COMMENT = {"cmake/debian/changelog.in"}


def comment_for(path):
    base = os.path.basename(path)
    if base == "CMakeLists.txt":
        return "# "
    ext = os.path.splitext(base)[1]
    if ext in C_LIKE:
        return "// " if ext != ".x" and ext != ".css" else None
    if ext in HASH and base != "CMakeLists.txt" and ext != ".txt":
        return "# "
    return None

def main(root, check):
    files = subprocess.run(["git", "ls-files"], cwd=root, capture_output=True, text=True, check=True).stdout.split()
    missing = []
    for f in files:
        p = os.path.join(root, f)
        if "/corpus/" in f or f in NO_COMMENT or not os.path.isfile(p) or os.path.islink(p):
            continue
        with open(p, "rb") as fh:
            head = fh.read(4096)
        try:
            text = head.decode()
        except UnicodeDecodeError:
            continue
        prefix = comment_for(f)
        if prefix is None and text.startswith("#!"):
            prefix = "# "
        if prefix is None and f.endswith(".x"):
            prefix = "/* "
        if prefix is None:
            continue
        if LINE in text.splitlines()[:3].__str__():
            continue
        missing.append(f)
        if check:
            continue
        with open(p, encoding="utf-8") as fh:
            body = fh.read()
        line = prefix + LINE + (" */" if prefix == "/* " else "") + "\n"
        if body.startswith("#!"):
            first, _, rest = body.partition("\n")
            body = first + "\n" + line + rest
        else:
            body = line + body
        with open(p, "w", encoding="utf-8") as fh:
            fh.write(body)
    for f in missing:
        print(("missing: " if check else "added: ") + f)
    return 1 if check and missing else 0

if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 and not sys.argv[1].startswith("-") else ".", "--check" in sys.argv))
