# SPDX-License-Identifier: MIT
"""Who gets what from zemro view without a token, on loopback, and what its
command line refuses.

  view_access_test.py ZEMRO SCRATCH_DIR

Without a token a request must name a loopback host (Host) and, from a
browser, come from the page's own origin (Origin): a web site that a local
browser opens, or a name rebound to 127.0.0.1, must get no data, no
settings and no WebSocket.  Only the page and its script are public, and
the page's requests take nothing but the page's settings.  Exit 77 (a
skip) without python3-websocket."""
import http.client
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import view_harness  # noqa: E402


def get(port, path, host):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    try:
        connection.putrequest("GET", path, skip_host=True)
        connection.putheader("Host", host)
        connection.endheaders()
        reply = connection.getresponse()
        return reply.status, reply.read()
    finally:
        connection.close()


def websocket_opens(url, **options):
    try:
        view_harness.websocket.create_connection(url, timeout=30, **options).close()
        return True
    except view_harness.websocket.WebSocketException:
        return False


def main():
    zemro, scratch = sys.argv[1:3]
    if view_harness.websocket is None:
        print("skipped: python3-websocket is not installed")
        return 77
    os.makedirs(scratch, exist_ok=True)
    checks = view_harness.Checks()
    check = checks.check

    # ---- the command line --------------------------------------------------------------
    for args, needle in ((["--listen", "8080"], "is not ADDRESS:PORT"),
                         (["--listen", "127.0.0.1:http"], "is not a port"),
                         (["--listen", "127.0.0.1:70000"], "is not a port"),
                         (["--listen", "example.org:80"], "no IP address"),
                         (["--trace", "TRACE7"], "TRACE1 to TRACE6"),
                         (["--limit-lower"], "needs --limit")):
        done = subprocess.run([zemro, "view", *args], capture_output=True, text=True, timeout=60,
                              stdin=subprocess.DEVNULL)
        check(done.returncode == 2 and needle in done.stderr and done.stdout == "",
              "zemro view %s: status 2, %r (%d: %s)" % (" ".join(args), needle, done.returncode, done.stderr.strip()))

    view = None
    try:
        view, url = view_harness.start_view(zemro, scratch)
        check("token" not in url, "on loopback without --token the address has no token: " + url)
        port = int(url.rsplit(":", 1)[1].strip("/"))
        here = "127.0.0.1:%d" % port
        ws = "ws://%s/ws" % here

        # ---- the Origin header of a WebSocket ----------------------------------------------------
        # A sweep first, so that there is one to download.
        first = view_harness.websocket.create_connection(ws, timeout=30, suppress_origin=True)
        while not isinstance(first.recv(), bytes):
            pass
        first.close()
        check(True, "a WebSocket without Origin (no browser) opens and streams")
        check(websocket_opens(ws, origin="http://" + here), "a WebSocket from the page's own origin opens")
        check(not websocket_opens(ws, origin="http://attacker.example"), "a WebSocket from another site is refused")
        check(not websocket_opens(ws, origin="http://" + here, host="attacker.example:%d" % port),
              "a WebSocket to a rebound name is refused")


        # ---- the Host header ---------------------------------------------------------------
        for host, expected in ((here, 200), ("localhost:%d" % port, 200), ("[::1]:%d" % port, 200),
                               ("attacker.example:%d" % port, 403), ("127.0.0.1.attacker.example", 403),
                               ("", 403)):
            status, _ = get(port, "/save.csv", host)
            check(status == expected, "save.csv with Host %r: %d (%d)" % (host, status, expected))
        status, body = get(port, "/", "attacker.example")
        check(status == 200 and b"<canvas" in body, "the page itself is public (%d)" % status)
        status, _ = get(port, "/etc/passwd", here)
        check(status == 404, "another path is not found (%d)" % status)

        # ---- the page's requests are the page's settings only -------------------------------------
        client = view_harness.websocket.create_connection(ws, timeout=30, suppress_origin=True)
        answers = {}
        requests = ["set attenuation 10", "set start 1G;*RST", "scpi *RST", "set", "marker peak 9", "hello",
                    "set mode maxhold"]
        for n, request in enumerate(requests, 1):
            client.send("%d %s" % (n, request))
        while len(answers) < len(requests):
            message = client.recv()
            if isinstance(message, str) and message.startswith('{"reply": '):
                n = int(message.split(",", 1)[0].split(": ")[1])
                answers[n] = message
        client.close()
        for n, request in enumerate(requests[:-1], 1):
            check('"error"' in answers[n], "%r is refused: %s" % (request, answers[n][:140]))
        check('"ok": true' in answers[len(requests)], "'set mode maxhold' is taken")
    finally:
        status = view.stop() if view else None
    check(status == 0, "zemro view ended with 0 on SIGTERM (%s)" % status)
    print("%d passed, %d failed" % (checks.passed, len(checks.failed)))
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
