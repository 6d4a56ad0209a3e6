# SPDX-License-Identifier: MIT
"""zemro view and a client that stops reading: it must skip sweeps, not
queue them.  A WebSocket client (python3-websocket, no browser) with a small
receive buffer watches 10 001-point sweeps, reads nothing for a while, then
reads again; a second client tells which sweep is the newest by then.

  view_slow_client_test.py ZEMRO SCRATCH_DIR

Passes when the slow client's sweeps jump over those it could not take (a
server that queued them would deliver every one, in order, late) and the
sweeps it gets afterwards are current again.  Exit 77 (a skip) without python3-websocket."""
import os
import socket
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import view_harness  # noqa: E402

PAUSE_S = 4.0


def sweeps(ws, seconds):
    """(sequence, bytes) of the sweeps read for this long."""
    got = []
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        ws.settimeout(max(0.05, deadline - time.monotonic()))
        try:
            message = ws.recv()
        except view_harness.websocket.WebSocketTimeoutException:
            break
        if isinstance(message, bytes):
            got.append((struct.unpack_from("<I", message, 4)[0], len(message)))
    return got


def main():
    zemro, scratch = sys.argv[1:3]
    if view_harness.websocket is None:
        print("skipped: python3-websocket is not installed")
        return 77
    os.makedirs(scratch, exist_ok=True)
    view = None
    failures = []
    try:
        view, url = view_harness.start_view(zemro, scratch)
        ws_url = url.replace("http://", "ws://") + "ws"
        small = ((socket.SOL_SOCKET, socket.SO_RCVBUF, 32768),)
        slow = view_harness.websocket.create_connection(ws_url, timeout=30, suppress_origin=True, sockopt=small)
        steady = view_harness.websocket.create_connection(ws_url, timeout=30, suppress_origin=True)
        slow.send("1 set points 10001")
        while True:
            reply = slow.recv()
            if isinstance(reply, str) and '"reply": 1' in reply:
                break
        sweeps(slow, 1.0)
        sweeps(steady, 0.1)

        time.sleep(PAUSE_S)  # neither client reads
        steady_got = sweeps(steady, 0.5)
        produced_before = steady_got[-1][0] if steady_got else 0
        slow_got = sweeps(slow, 2.0)
        steady_got += sweeps(steady, 0.5)

        seqs = [s for s, _ in slow_got]
        big = [s for s, n in slow_got if n > 80000]
        print("slow client: %d sweeps, sequences %s ... %s" % (len(seqs), seqs[:5], seqs[-5:]))
        gaps = [b - a for a, b in zip(seqs, seqs[1:])]
        if not big:
            failures.append("the slow client got no 10 001-point sweep")
        if not gaps or max(gaps) < 20:
            failures.append("the slow client's sweeps have no gap (largest %s): they were queued" %
                            (max(gaps) if gaps else None))
        if seqs and seqs[-1] < produced_before:
            failures.append("after 2 s of reading the slow client is still behind (%d < %d)" %
                            (seqs[-1], produced_before))
        if any(b <= a for a, b in zip(seqs, seqs[1:])):
            failures.append("the slow client's sweeps are out of order")
        slow.close()
        steady.close()
    finally:
        status = view.stop() if view else None
    if status != 0:
        failures.append("zemro view ended with %s on SIGTERM" % status)
    for f in failures:
        print("FAIL: " + f)
    print("%d passed, %d failed" % (4 - min(4, len(failures)), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
