# SPDX-License-Identifier: MIT
"""zemro.find(): the instruments on the network, the records `zemro find --json` lists."""
import collections
import ctypes

from . import _core, _declarations

_lib = _core._lib

#: One resource found; ._asdict() is the object `zemro find --json` writes for it.
Found = collections.namedtuple("Found", "resource transport address host_name via identification")


class FindResult(list):
    """The resources found (Found records), sorted by address, then VXI-11, HiSLIP, socket;
    .notes says what could not run (no Avahi daemon, say), as `zemro find` does on standard error."""

    def __init__(self, records, notes):
        super().__init__(records)
        self.notes = list(notes)


def _parse(text):
    records, notes = [], []
    for line in text.split("\n"):
        fields = line.split("\t")
        if len(fields) == 2 and fields[0] == "#":
            notes.append(fields[1])
        elif len(fields) == 6:
            records.append(Found(*fields))
    return FindResult(records, notes)


def find(timeout=1000, identify=False, loopback=False, expression="?*"):
    """Finds the instruments on the network: a VXI-11 broadcast on every IPv4 interface with a
    broadcast address and DNS-SD over mDNS through the Avahi daemon, side by side, for `timeout`
    milliseconds in all.  `identify` asks each resource "*IDN?" (all at once, within the time);
    `loopback` searches 127/8 too, and "only" searches it alone (nothing leaves the host);
    `expression` is VISA's pattern ("TCPIP?*::INSTR")."""
    flags = _declarations.VALUES["VAL_FIND_IDENTIFY"] if identify else 0
    if loopback == "only":
        flags |= _declarations.VALUES["VAL_FIND_LOOPBACK_ONLY"]
    elif loopback:
        flags |= _declarations.VALUES["VAL_FIND_LOOPBACK"]
    size = 1 << 16
    while True:
        buffer = ctypes.create_string_buffer(size)
        status = _lib.ZEMRO_FindResources(expression.encode(), int(round(timeout)), flags, size, buffer)
        if status < 0:
            raise _core.Error(status, _core._message(0, status))
        if status == 0:
            return _parse(buffer.value.decode("utf-8", "replace"))
        size = status  # more than ever seen: once more, with room
