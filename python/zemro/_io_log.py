# SPDX-License-Identifier: MIT
"""The driver's I/O trace as records of the logger "zemro.io".

The library writes its trace, one line per message sent or received, to the
file ZEMRO_IO_TRACE names; it reads that variable once, at its first message.
So before any I/O this module points it at a pipe of this process, makes the
library read it (a connection attempt to a port this module holds closed, which
is refused at once), takes the variable out of the environment again so that no
child process inherits it, and forwards each line from a reader thread as a
DEBUG record of "zemro.io" while that logger is enabled for DEBUG.  Lines come a
moment after their call (sync() waits for them).  A ZEMRO_IO_TRACE the caller set
is left alone: the trace then goes to their file only.
"""
import ctypes
import io
import logging
import os
import re
import socket
import threading

logger = logging.getLogger("zemro.io")

# "2026-12-19T19:03:44.123456 vi=0x8F55AE11 write > 6 VI_SUCCESS "*IDN?\n""
_LINE = re.compile(r"^(\S+) vi=0x([0-9A-Fa-f]+) (\S+)\s+(\S) (\d+) ")
_SYNC = b"\x00sync "

_state = {"write": None, "next": 0, "done": 0}
_reached = threading.Condition()


def start(lib):
    """Starts the forwarding; False when the trace goes elsewhere or cannot come here."""
    if os.environ.get("ZEMRO_IO_TRACE") or not os.path.isdir("/proc/self/fd"):
        return False
    read_end, write_end = os.pipe()
    probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        probe.bind(("127.0.0.1", 0))  # bound, never listening: a connection is refused
        resource = "TCPIP::127.0.0.1::%d::SOCKET" % probe.getsockname()[1]
        os.environ["ZEMRO_IO_TRACE"] = "/proc/self/fd/%d" % write_end
        try:
            vi = ctypes.c_uint32(0)
            lib.ZEMRO_InitWithOptions(resource.encode(), False, False, b"", ctypes.byref(vi))
            lib.ZEMRO_ClearError(0)
        finally:
            del os.environ["ZEMRO_IO_TRACE"]
    finally:
        probe.close()
    _state["write"] = write_end  # kept for sync()'s marks
    reader = threading.Thread(target=_forward, args=(read_end, resource[len("TCPIP::"):].split("::")[1]),
                              name="zemro.io", daemon=True)
    reader.start()
    return True


def _forward(read_end, probe_port):
    probed = False
    with io.open(read_end, "rb") as lines:
        for line in lines:
            if line.startswith(_SYNC):
                with _reached:
                    _state["done"] = int(line[len(_SYNC):])
                    _reached.notify_all()
                continue
            text = line.decode("utf-8", "replace").rstrip("\n")
            if not probed and " open " in text and "::%s::SOCKET" % probe_port in text:
                probed = True  # the connection attempt that switched the trace on
                continue
            if logger.isEnabledFor(logging.DEBUG):
                found = _LINE.match(text)
                extra = {"zemro_vi": int(found.group(2), 16), "zemro_op": found.group(3),
                         "zemro_direction": found.group(4), "zemro_bytes": int(found.group(5))} if found else {}
                logger.debug("%s", text, extra=extra)


def sync(timeout=5.0):
    """Waits until every line written before this call has been forwarded."""
    if _state["write"] is None:
        return False
    with _reached:
        _state["next"] += 1
        mark = _state["next"]
        os.write(_state["write"], _SYNC + b"%d\n" % mark)
        return _reached.wait_for(lambda: _state["done"] >= mark, timeout)
