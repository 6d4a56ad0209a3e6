# SPDX-License-Identifier: MIT
"""zemro view in a real browser: Debian's chromium, headless, against
zemro-sim (tones at 1 GHz, -20 dBm and 2.4 GHz, -40 dBm).

  view_browser_test.py ZEMRO ZEMRO_SIM SCRATCH_DIR

The page must load without a console error, draw both tones where they
are, take a setting from its form to the emulator and show it read back,
show a refusal with the instrument's text, flip its limit verdict when the
tone crosses the line, place markers, hand out the sweep's CSV and PNG, and
refuse a wrong token.  Screenshots go to SCRATCH_DIR.  Exit 77 (a skip) when
chromium or python3-websocket is missing."""
import os
import sys
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import view_harness  # noqa: E402

# The trace colour of view.js.
SCAN_TRACE = """(() => {
  const m = window.zemroView.layout, p = m.plot;
  const c = document.getElementById('trace');
  const data = c.getContext('2d').getImageData(p.left, p.top, p.right - p.left, p.bottom - p.top);
  const w = data.width, h = data.height, top = [];
  for (let x = 0; x < w; x++) {
    let found = null;
    for (let y = 0; y < h; y++) {
      const i = (y * w + x) * 4, r = data.data[i], g = data.data[i + 1], b = data.data[i + 2];
      if (b > 150 && r < 90 && g < 140) { found = y; break; }
    }
    top.push(found);
  }
  return top;
})()"""

# Pixels of the limit line's orange in the row at a canvas height.
COUNT_ORANGE = """((row) => {
  const m = window.zemroView.layout, p = m.plot;
  const data = document.getElementById('trace').getContext('2d').getImageData(p.left, row - 1, p.right - p.left, 3);
  let n = 0;
  for (let i = 0; i < data.data.length; i += 4)
    if (data.data[i] > 200 && data.data[i + 1] > 90 && data.data[i + 1] < 180 && data.data[i + 2] < 80) n++;
  return n;
})(%f)"""


def frequency_of_column(layout, column):
    p, x = layout["plot"], layout["x"]
    return x["low"] + (column + 0.5) / (p["right"] - p["left"]) * (x["high"] - x["low"])


def y_of_level(layout, level):
    p, y = layout["plot"], layout["y"]
    return p["bottom"] - (level - y["low"]) / (y["high"] - y["low"]) * (p["bottom"] - p["top"])


def set_field(browser, name, value):
    """Types a value into the form's field and leaves it, as a user would;
    returns the page's message class and text once the reply is in."""
    replies = browser.evaluate("window.zemroView.replies")
    browser.evaluate("""(() => { const f = document.querySelector('[name="%s"]');
        f.focus(); f.value = %r; f.dispatchEvent(new Event('change')); f.blur(); })()""" % (name, value))
    browser.wait_for("window.zemroView.replies > %d" % replies, what="the reply to " + name)
    return (browser.evaluate("document.getElementById('message').className"),
            browser.evaluate("document.getElementById('message').textContent"))


def wait_new_sweeps(browser, count=3):
    """A few sweeps drawn after now: what the page shows is of the present settings."""
    seen = browser.evaluate("window.zemroView.drawn")
    browser.wait_for("window.zemroView.drawn >= %d" % (seen + count), what="sweeps drawn")


def main():
    zemro, zemro_sim, scratch = sys.argv[1:4]
    if view_harness.chromium_binary() is None or view_harness.websocket is None:
        print("skipped: chromium or python3-websocket is not installed")
        return 77
    os.makedirs(scratch, exist_ok=True)
    mask = os.path.join(scratch, "view-mask.csv")
    with open(mask, "w") as f:
        f.write("frequency_hz,level\n0,-15\n26.5e9,-15\n")

    checks = view_harness.Checks()
    sim = view = browser = None
    try:
        sim, resource, sim_host, sim_port = view_harness.start_sim(zemro_sim, scratch)
        view, url = view_harness.start_view(zemro, scratch, "--resource", resource, "--token", "--limit", mask)
        base, token = url.split("?token=")
        browser = view_harness.Browser(scratch, width=1400, height=900)

        # ---- the page loads and streams ---------------------------------------------------
        browser.navigate(url)
        browser.wait_for("window.zemroView && window.zemroView.drawn >= 3", what="the first sweeps drawn")

        # ---- a setting from the form reaches the emulator and is read back ----------------
        cls, text = set_field(browser, "stop", "3G")
        checks.check(cls == "ok" and "3 GHz" in text, "stop 3G applied and shown read back: %r" % text)
        checks.check(float(view_harness.scpi_query(sim_host, sim_port, ":SENS:FREQ:STOP?")) == 3e9,
                     "the emulator's stop frequency is 3 GHz")
        checks.check(browser.evaluate("document.querySelector('[name=stop]').value") == "3 GHz",
                     "the form's stop field reads 3 GHz")
        # Span and centre move both edges, each about the other's present value.
        set_field(browser, "span", "2G")
        set_field(browser, "center", "1.25 GHz")
        edges = [float(view_harness.scpi_query(sim_host, sim_port, q)) for q in (":SENS:FREQ:STAR?", ":SENS:FREQ:STOP?")]
        checks.check(edges == [0.25e9, 2.25e9], "span 2G then centre 1.25G give 0.25 to 2.25 GHz: %s" % edges)
        set_field(browser, "start", "0")
        cls, text = set_field(browser, "stop", "3G")
        edges = [float(view_harness.scpi_query(sim_host, sim_port, q)) for q in (":SENS:FREQ:STAR?", ":SENS:FREQ:STOP?")]
        checks.check(cls == "ok" and edges == [0, 3e9], "start and stop set back to 0 and 3 GHz: %s" % edges)

        # ---- a refused setting shows the instrument's error ------------------------------
        cls, text = set_field(browser, "ref-level", "500")
        checks.check(cls == "error" and "Data out of range" in text, "ref level 500 refused with the text: %r" % text)
        checks.check(float(view_harness.scpi_query(sim_host, sim_port, ":DISP:WIND:TRAC:Y:SCAL:RLEV?")) == 0,
                     "the emulator's reference level is still 0")
        checks.check(browser.evaluate("document.querySelector('[name=\"ref-level\"]').value") == "0",
                     "the form shows the reference level in force, 0")
        cls, text = set_field(browser, "points", "12abc")
        checks.check(cls == "error" and "points" in text, "points 12abc refused by the option parser: %r" % text)

        # ---- the two tones at their frequencies ------------------------------------------
        wait_new_sweeps(browser)
        layout = browser.evaluate("window.zemroView.layout")
        top = browser.evaluate(SCAN_TRACE)
        columns = [(y, c) for c, y in enumerate(top) if y is not None]
        checks.check(len(columns) > 0.9 * len(top), "the trace covers the plot (%d of %d columns)" % (len(columns), len(top)))
        y1, c1 = min(columns)
        f1 = frequency_of_column(layout, c1)
        y2, c2 = min((y, c) for y, c in columns if abs(c - c1) > 40)
        f2 = frequency_of_column(layout, c2)
        pixel = (layout["x"]["high"] - layout["x"]["low"]) / (layout["plot"]["right"] - layout["plot"]["left"])
        checks.check(abs(f1 - 1e9) < 4 * pixel, "the strongest tone is drawn at %.4g Hz (1 GHz)" % f1)
        checks.check(abs(f2 - 2.4e9) < 4 * pixel, "the second tone is drawn at %.4g Hz (2.4 GHz)" % f2)
        checks.check(abs(layout["plot"]["top"] + y1 - y_of_level(layout, -20)) < 4, "the 1 GHz tone reaches -20 dBm")
        checks.check(abs(layout["plot"]["top"] + y2 - y_of_level(layout, -40)) < 4, "the 2.4 GHz tone reaches -40 dBm")
        ticks = [t["label"] for t in layout["x"]["ticks"] if t["label"]]
        checks.check(layout["x_title"] == "Frequency (GHz)" and "1" in ticks and "2" in ticks,
                     "the x axis is in GHz with ticks %s" % ticks)
        browser.screenshot(os.path.join(scratch, "view-tones.png"))

        # ---- the limit verdict flips when the tone crosses the line ------------------------
        browser.wait_for("window.zemroView.verdict === 'PASS'", what="PASS below the -15 dBm line")
        checks.check(browser.evaluate("document.getElementById('verdict').textContent") == "limit PASS",
                     "the page shows limit PASS")
        orange = browser.evaluate(COUNT_ORANGE % y_of_level(layout, -15))
        checks.check(orange > 0.8 * (layout["plot"]["right"] - layout["plot"]["left"]),
                     "the limit line is drawn at -15 dBm (%d orange pixels)" % orange)
        cls, text = set_field(browser, "ref-offset", "10")
        checks.check(cls == "ok", "ref offset 10 dB applied: %r" % text)
        browser.wait_for("window.zemroView.verdict === 'FAIL'", what="FAIL once the tone reads -10 dBm")
        browser.wait_for("document.getElementById('verdict').className === 'fail'", what="a red verdict box")
        browser.screenshot(os.path.join(scratch, "view-limit-fail.png"))
        set_field(browser, "ref-offset", "0")
        browser.wait_for("window.zemroView.verdict === 'PASS'", what="PASS again with the offset back at 0")
        checks.check(True, "the verdict flipped to FAIL and back to PASS")

        # ---- markers: peak search and a click on the trace ---------------------------------
        browser.evaluate("document.querySelector('[data-marker=peak]').click()")
        peak = browser.wait_for("(() => { const m = window.zemroView.markers; return m.length && m[0]; })()",
                                what="marker 1 after the peak search")
        checks.check(abs(peak["x"] - 1e9) < 4 * pixel and abs(peak["y"] + 20) < 1,
                     "marker 1 found the peak at %.4g Hz, %.2f dBm" % (peak["x"], peak["y"]))
        box = browser.evaluate("(() => { const t = document.getElementById('trace'), b = t.getBoundingClientRect();"
                               " return [b.left + t.clientLeft, b.top + t.clientTop]; })()")
        p = layout["plot"]
        click_x = p["left"] + (2.4e9 - layout["x"]["low"]) / (layout["x"]["high"] - layout["x"]["low"]) * (p["right"] - p["left"])
        browser.click(box[0] + click_x, box[1] + (p["top"] + p["bottom"]) / 2)
        placed = browser.wait_for("(() => { const m = window.zemroView.markers;"
                                  " return m.length && Math.abs(m[0].x - 2.4e9) < 5e7 && m[0]; })()",
                                  what="marker 1 placed by a click near 2.4 GHz (%s)" %
                                  browser.evaluate("document.getElementById('message').textContent"))
        checks.check(abs(placed["x"] - 2.4e9) < 2 * pixel, "the click placed marker 1 at %.4g Hz" % placed["x"])
        # Marker 2 to the highest peak, then a delta marker to marker 1 (at 2.4 GHz).
        browser.evaluate("document.getElementById('marker').value = '2';"
                         " document.querySelector('[data-marker=peak]').click()")
        browser.wait_for("window.zemroView.markers.length === 2", what="two markers")
        browser.evaluate("document.querySelector('[data-marker=delta]').click()")
        markers = browser.wait_for("(() => { const m = window.zemroView.markers;"
                                   " return m.length === 2 && m[1].delta && m; })()", what="marker 2 a delta marker")
        # Each marker's own level: marker 1's near -40 dBm, the delta's from there to the -20 dBm peak.
        m1, m2 = markers
        checks.check(-47 < m1["y"] < -39 and abs(m1["x"] + m2["x"] - 1e9) < 4 * pixel
                     and abs(m1["y"] + m2["y"] + 20) < 0.5,
                     "marker 1 at 2.4 GHz, delta marker 2 at the 1 GHz peak relative to it: %s" % markers)
        rows = browser.evaluate("[...document.getElementById('marker-table').rows].map(r => r.textContent)")
        checks.check(len(rows) == 2 and "delta" in rows[1], "the marker table has both markers: %s" % rows)

        # ---- save: the CSV and PNG of the current sweep -----------------------------------
        with urllib.request.urlopen(base + "save.csv?token=" + token, timeout=30) as reply:
            csv = reply.read().decode().splitlines()
        checks.check(csv[0] == "frequency_hz,level" and len(csv) == 1 + layout["state"]["points"]
                     and float(csv[-1].split(",")[0]) == 3e9, "save.csv holds the sweep (%d lines)" % len(csv))
        with urllib.request.urlopen(base + "save.png?token=" + token, timeout=30) as reply:
            checks.check(reply.read(8) == b"\x89PNG\r\n\x1a\n", "save.png is a PNG")

        errors = browser.console_errors() + browser.evaluate("window.zemroView.errors")
        checks.check(not errors, "no console error on the page: %s" % errors)

        # ---- a wrong token gets nothing -------------------------------------------------------
        for name, query in (("a wrong token", "?token=" + ("0" * len(token))), ("no token", "")):
            try:
                urllib.request.urlopen(base + "save.csv" + query, timeout=30)
                status = 200
            except urllib.error.HTTPError as error:
                status = error.code
            checks.check(status == 403, "save.csv with %s is refused (%d)" % (name, status))
            try:
                view_harness.websocket.create_connection(base.replace("http", "ws") + "ws" + query, timeout=30,
                                                         suppress_origin=True).close()
                refused = False
            except view_harness.websocket.WebSocketException:
                refused = True
            checks.check(refused, "the WebSocket with %s is refused" % name)
        browser.navigate(base + "?token=" + ("f" * len(token)))
        browser.wait_for("window.zemroView && window.zemroView.refused", what="the page refused with a wrong token")
        checks.check(browser.evaluate("window.zemroView.received") == 0 and browser.evaluate("window.zemroView.state") is None,
                     "the page with a wrong token got no data and no settings")
        browser.screenshot(os.path.join(scratch, "view-wrong-token.png"))
    finally:
        if browser:
            browser.close()
        status = view.stop() if view else None
        if sim:
            sim.stop()
    checks.check(status == 0, "zemro view ended with 0 on SIGTERM (%s)" % status)
    print("%d passed, %d failed" % (checks.passed, len(checks.failed)))
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
