# SPDX-License-Identifier: MIT
"""Debian's chromium, headless, driven through its DevTools protocol over a
WebSocket (python3-websocket), for zemro view's browser test and benchmark.

Every wait is bounded; close() ends the browser it started, by its pid."""
import json
import os
import shutil
import subprocess
import tempfile
import time
import urllib.request

try:
    import websocket  # python3-websocket
except ImportError:  # the caller skips
    websocket = None


def chromium_binary():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


class Browser:
    def __init__(self, scratch_dir, width=1200, height=900, timeout=60.0):
        self.user_data = tempfile.mkdtemp(prefix="chromium-profile-", dir=scratch_dir)
        args = [chromium_binary(), "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--user-data-dir=" + self.user_data, "--remote-debugging-address=127.0.0.1",
                "--remote-debugging-port=0", "--window-size=%d,%d" % (width, height), "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        self.log = open(os.path.join(self.user_data, "chromium.log"), "wb")
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)
        self.events = []
        self.next_id = 1
        self.socket = None
        try:
            port = self._devtools_port(timeout)
            self.socket = websocket.create_connection(self._page_url(port, timeout), timeout=timeout,
                                                      suppress_origin=True)
            for domain in ("Page", "Runtime", "Log"):
                self.call(domain + ".enable")
        except Exception:
            self.close()
            raise

    def _devtools_port(self, timeout):
        path = os.path.join(self.user_data, "DevToolsActivePort")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("chromium ended with %s" % self.process.returncode)
            try:
                with open(path) as f:
                    first = f.readline().strip()
                if first:
                    return int(first)
            except (OSError, ValueError):
                pass
            time.sleep(0.05)
        raise RuntimeError("chromium opened no DevTools port within %.0f s" % timeout)

    def _page_url(self, port, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % port, timeout=timeout) as reply:
                targets = json.load(reply)
            pages = [t for t in targets if t.get("type") == "page"]
            if pages:
                return pages[0]["webSocketDebuggerUrl"]
            time.sleep(0.05)
        raise RuntimeError("chromium shows no page")

    def call(self, method, params=None, timeout=60.0):
        ident = self.next_id
        self.next_id += 1
        self.socket.send(json.dumps({"id": ident, "method": method, "params": params or {}}))
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.socket.settimeout(max(0.01, deadline - time.monotonic()))
            message = json.loads(self.socket.recv())
            if message.get("id") == ident:
                if "error" in message:
                    raise RuntimeError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            if "method" in message:
                self.events.append(message)
        raise RuntimeError("%s: no answer within %.0f s" % (method, timeout))

    def evaluate(self, expression, timeout=60.0):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True}, timeout)
        if "exceptionDetails" in result:
            raise RuntimeError("%s: %s" % (expression[:80], result["exceptionDetails"]))
        return result["result"].get("value")

    def wait_for(self, expression, timeout=30.0, what=None):
        """Polls a JavaScript expression until it is true; returns its last value."""
        deadline = time.monotonic() + timeout
        value = None
        while time.monotonic() < deadline:
            value = self.evaluate(expression)
            if value:
                return value
            time.sleep(0.05)
        raise AssertionError("%s: still %r after %.0f s" % (what or expression, value, timeout))

    def navigate(self, url):
        self.call("Page.navigate", {"url": url})

    def screenshot(self, path):
        import base64
        data = self.call("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left", "clickCount": 1})

    def console_errors(self):
        """Exceptions thrown in the page and console or log entries of level error."""
        errors = []
        for e in self.events:
            method, params = e["method"], e.get("params", {})
            if method == "Runtime.exceptionThrown":
                errors.append(params["exceptionDetails"].get("text", "exception"))
            elif method == "Runtime.consoleAPICalled" and params.get("type") == "error":
                errors.append(" ".join(str(a.get("value", a.get("description"))) for a in params.get("args", [])))
            elif method == "Log.entryAdded" and params["entry"].get("level") == "error":
                errors.append(params["entry"].get("text", ""))
        return errors

    def close(self):
        try:
            if self.socket is not None:
                try:
                    self.socket.send(json.dumps({"id": 0, "method": "Browser.close"}))
                except Exception:
                    pass
                self.socket.close()
        finally:
            if self.process.poll() is None:
                try:
                    self.process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    self.process.kill()
                    self.process.wait(timeout=10)
            self.log.close()
            shutil.rmtree(self.user_data, ignore_errors=True)


# ---- the programs under test ---------------------------------------------------------

class Program:
    """A child program whose first standard-output lines are read as they come."""

    def __init__(self, args, scratch_dir, name):
        self.stderr = open(os.path.join(scratch_dir, name + ".stderr"), "w+b")
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self.stderr)

    def read_line(self, timeout=30.0):
        import select
        ready, _, _ = select.select([self.process.stdout], [], [], timeout)
        if not ready:
            raise RuntimeError("no output within %.0f s; stderr: %s" % (timeout, self.error_text()))
        line = self.process.stdout.readline().decode()
        if not line:
            raise RuntimeError("ended with %s; stderr: %s" % (self.process.wait(timeout=10), self.error_text()))
        return line.strip()

    def error_text(self):
        self.stderr.flush()
        self.stderr.seek(0)
        return self.stderr.read().decode(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=10)
        self.process.stdout.close()
        self.stderr.close()
        return self.process.returncode


def start_sim(zemro_sim, scratch_dir, *options):
    """zemro-sim on an ephemeral loopback port; returns (program, host, port)."""
    sim = Program([zemro_sim, "--port", "0", *options], scratch_dir, "zemro-sim")
    resource = sim.read_line()
    parts = resource.split("::")  # TCPIP::127.0.0.1::PORT::SOCKET
    return sim, resource, parts[1], int(parts[2])


def start_view(zemro, scratch_dir, *options):
    """zemro view on an ephemeral loopback port; returns (program, url)."""
    view = Program([zemro, "view", "--listen", "127.0.0.1:0", *options], scratch_dir, "zemro-view")
    line = view.read_line()
    if not line.startswith("zemro view: http://"):
        raise RuntimeError("unexpected first line %r" % line)
    return view, line.split(": ", 1)[1]


def scpi_query(host, port, query, timeout=10.0):
    """One query to the emulator, straight over its raw socket."""
    import socket
    with socket.create_connection((host, port), timeout=timeout) as s:
        s.sendall(query.encode() + b"\n")
        reply = b""
        while not reply.endswith(b"\n"):
            chunk = s.recv(4096)
            if not chunk:
                break
            reply += chunk
    return reply.decode().strip()


class Checks:
    """The checks of one test script, each printed as it is made: ok or FAIL."""

    def __init__(self):
        self.passed = 0
        self.failed = []

    def check(self, condition, what):
        if condition:
            self.passed += 1
            print("ok:   " + what)
        else:
            self.failed.append(what)
            print("FAIL: " + what)
