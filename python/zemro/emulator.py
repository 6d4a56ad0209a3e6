# SPDX-License-Identifier: MIT
"""The emulated analyzer as a child process: the zemro-sim program on a free loopback port."""
import os
import selectors
import shutil
import subprocess
import time
import weakref

from ._library import _installed


def _program():
    explicit = os.environ.get("ZEMRO_SIM")
    if explicit:
        return explicit
    # The package laid out in a build tree (build/python/zemro) sits two levels below the program.
    here = os.path.dirname(os.path.abspath(__file__))
    built = os.path.join(here, os.pardir, os.pardir, "zemro-sim")
    if os.access(built, os.X_OK):
        return os.path.normpath(built)
    installed = _installed("EMULATOR")
    if installed and os.access(installed, os.X_OK):
        return installed
    found = shutil.which("zemro-sim")
    if found:
        return found
    raise FileNotFoundError("zemro: the emulator program zemro-sim is not found (set ZEMRO_SIM)")


def _stop(process):
    if process.poll() is None:
        process.terminate()  # SIGTERM to its own pid: it stops serving and exits
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=5)
    if process.stdout:
        process.stdout.close()


class Emulator:
    """Starts zemro-sim on an ephemeral loopback port and ends it on close() or at the end
    of a with block (and at the latest when the interpreter exits).

        with zemro.Emulator(tones=[(1e9, -20)]) as sim:
            sa = zemro.open(sim.resource)

    tones: (frequency Hz, level dBm) pairs (default the program's: 1 GHz at -20 dBm and
    2.4 GHz at -40 dBm); seed, idn, sweep_cap_ms: the program's --seed, --idn, --sweep-cap.
    protocol: "socket" (the default), "vxi11" or "hislip", the transport `resource`
    names (the raw socket is served beside the other two; `resources` lists all);
    bind: the loopback address to listen on (--bind).  VXI-11 answers the portmapper on
    port 111 of that address: give it one of its own (127.x.y.z) and root, or
    CAP_NET_BIND_SERVICE.  tls_cert, tls_key (with protocol "hislip"): PEM files with which
    HiSLIP 2.0's secure connection is offered (--tls-cert, --tls-key); tls_required: clients
    must encrypt (--tls-required)."""

    def __init__(self, tones=None, seed=None, idn=None, sweep_cap_ms=None, program=None, start_timeout=10.0,
                 protocol="socket", bind=None, tls_cert=None, tls_key=None, tls_required=False):
        if protocol not in ("socket", "vxi11", "hislip"):
            raise ValueError("zemro: protocol is socket, vxi11 or hislip, not %r" % (protocol,))
        command = [program or _program(), "--port", "0"]
        if bind is not None:
            command += ["--bind", bind]
        if protocol == "vxi11":
            command += ["--vxi11"]
        elif protocol == "hislip":
            command += ["--hislip", "0"]
            if tls_cert is not None or tls_key is not None:
                command += ["--tls-cert", str(tls_cert), "--tls-key", str(tls_key)]
                if tls_required:
                    command += ["--tls-required"]
        for frequency, level in tones or ():
            command += ["--tone", "%r:%r" % (float(frequency), float(level))]
        if seed is not None:
            command += ["--seed", str(int(seed))]
        if idn is not None:
            command += ["--idn", idn]
        if sweep_cap_ms is not None:
            command += ["--sweep-cap", str(int(sweep_cap_ms))]
        self._process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        self._finalizer = weakref.finalize(self, _stop, self._process)
        # The program prints the resource of each transport, the raw socket's last.
        self.resources = self._first_lines(1 if protocol == "socket" else 2, start_timeout)
        self.resource = self.resources[0]

    def _first_lines(self, count, timeout):
        # Read from the descriptor itself: a buffered readline could take the second
        # line into its buffer, where no select sees it.
        deadline = time.monotonic() + timeout
        data = b""
        fd = self._process.stdout.fileno()
        with selectors.DefaultSelector() as selector:
            selector.register(fd, selectors.EVENT_READ)
            while data.count(b"\n") < count:
                left = deadline - time.monotonic()
                if left <= 0 or not selector.select(left):
                    break
                chunk = os.read(fd, 4096)
                if not chunk:
                    break
                data += chunk
        lines = [line.strip() for line in data.decode(errors="replace").splitlines()[:count]]
        if len(lines) < count or not all(line.startswith("TCPIP::") for line in lines):
            self.close()
            raise RuntimeError("zemro: the emulator did not start (%s)" % (" ".join(lines) or "no resource string"))
        return lines

    @property
    def pid(self):
        return self._process.pid

    @property
    def running(self):
        return self._process.poll() is None

    def close(self):
        self._finalizer()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __repr__(self):
        return "<zemro.Emulator %s%s>" % (self.resource if hasattr(self, "resource") else "",
                                          "" if self.running else " (ended)")
