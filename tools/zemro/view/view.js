// SPDX-License-Identifier: MIT
// zemro view's page: draws each sweep the server sends on the canvas, with
// the axes the server laid out (the tick rules of zemro's PNG plots), and
// sends the form's settings and the marker requests back as one text line
// each.  A sweep is drawn once per animation frame at most: when sweeps
// come faster than the browser paints, the newest one is drawn.
"use strict";

(function () {
  const kHeaderBytes = 48;
  const kMagic = 0x31564d5a;
  const kTraceColour = "#0050c8";
  const kLimitColour = "#f08000";
  const kMarkerColour = "#c00000";

  const canvas = document.getElementById("trace");
  const context = canvas.getContext("2d", { alpha: false });
  const token = new URLSearchParams(location.search).get("token") || "";
  const tokenQuery = token ? "?token=" + encodeURIComponent(token) : "";

  // What tests and the benchmark read through the browser's DevTools.
  const stats = {
    connected: false, refused: false, received: 0, drawn: 0, skippedByPage: 0,
    latencies: [], errors: [], state: null, lastSequence: 0, lastPoints: 0,
    verdict: null, markers: [], replies: 0,
  };
  window.zemroView = stats;

  let state = null;     // the settings and axes, as the server last sent them
  let sweep = null;     // the newest sweep not yet drawn
  let shown = null;     // the sweep on the canvas
  let frameRequested = false;
  let nextId = 1;
  const pending = new Map();

  document.getElementById("save-csv").href = "save.csv" + tokenQuery;
  document.getElementById("save-png").href = "save.png" + tokenQuery;

  // ---- numbers ---------------------------------------------------------------
  const kPrefixes = [[1e12, "T"], [1e9, "G"], [1e6, "M"], [1e3, "k"], [1, ""], [1e-3, "m"], [1e-6, "u"], [1e-9, "n"]];
  function engineering(value, unit, digits) {
    if (!isFinite(value)) return String(value);
    const magnitude = Math.abs(value);
    let chosen = kPrefixes[4];
    for (const p of kPrefixes) if (magnitude >= p[0]) { chosen = p; break; }
    if (magnitude === 0) chosen = kPrefixes[4];
    const scaled = value / chosen[0];
    return Number(scaled.toPrecision(digits || 7)) + " " + chosen[1] + unit;
  }

  // ---- the connection ------------------------------------------------------------
  const scheme = location.protocol === "https:" ? "wss://" : "ws://";
  const socket = new WebSocket(scheme + location.host + "/ws" + tokenQuery);
  socket.binaryType = "arraybuffer";
  const connection = document.getElementById("connection");
  socket.onopen = () => {
    stats.connected = true;
    connection.textContent = "live";
    connection.className = "status live";
  };
  socket.onclose = () => {
    connection.className = "status down";
    if (!stats.connected) {
      stats.refused = true;
      connection.textContent = "refused";
      showMessage("The server refused this page: the address needs the access token that zemro view printed (?token=...).", true);
    } else {
      connection.textContent = "disconnected";
    }
    stats.connected = false;
  };
  socket.onmessage = (event) => {
    if (typeof event.data === "string") return onText(JSON.parse(event.data));
    onSweep(event.data);
  };

  function send(request) {
    return new Promise((resolve) => {
      if (socket.readyState !== WebSocket.OPEN) return resolve({ error: "not connected" });
      const id = nextId++;
      pending.set(id, resolve);
      socket.send(id + " " + request);
    });
  }

  function onText(message) {
    if (message.state) {
      state = message;
      stats.state = message.state;
      stats.layout = message;
      fillForm(message.state);
      document.getElementById("instrument").textContent = message.state.instrument;
      requestDraw();
    }
    if ("reply" in message) {
      stats.replies++;
      const resolve = pending.get(message.reply);
      pending.delete(message.reply);
      if (resolve) resolve(message);
      else if (message.error) showMessage(message.error, true);
    }
  }

  function onSweep(buffer) {
    const header = new DataView(buffer, 0, kHeaderBytes);
    if (buffer.byteLength < kHeaderBytes || header.getUint32(0, true) !== kMagic) return;
    const points = header.getUint32(8, true);
    const jsonBytes = header.getUint32(16, true);
    const extra = JSON.parse(new TextDecoder().decode(new Uint8Array(buffer, kHeaderBytes + points * 8, jsonBytes)));
    stats.received++;
    if (sweep) stats.skippedByPage++;
    sweep = {
      sequence: header.getUint32(4, true),
      flags: header.getUint32(12, true),
      start: header.getFloat64(24, true),
      stop: header.getFloat64(32, true),
      endMs: header.getFloat64(40, true),
      levels: new Float64Array(buffer, kHeaderBytes, points),
      markers: extra.markers,
      verdict: extra.verdict,
    };
    requestDraw();
  }

  function requestDraw() {
    if (frameRequested) return;
    frameRequested = true;
    requestAnimationFrame(draw);
  }

  // ---- drawing -----------------------------------------------------------------
  function xOf(value) {
    const p = state.plot;
    return p.left + (value - state.x.low) / (state.x.high - state.x.low) * (p.right - p.left);
  }
  function yOf(level) {
    const p = state.plot;
    const clamped = Math.min(Math.max(isNaN(level) ? state.y.low : level, state.y.low), state.y.high);
    return p.bottom - (clamped - state.y.low) / (state.y.high - state.y.low) * (p.bottom - p.top);
  }
  // The x value of point i: points are spread evenly over the axis's first to last.
  function xOfPoint(i, n) {
    if (n < 2) return xOf(state.x_first);
    return xOf(state.x_first + (state.x_last - state.x_first) * i / (n - 1));
  }

  function drawAxes() {
    const p = state.plot;
    context.fillStyle = "#fff";
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.font = p.font_px + "px sans-serif";
    context.strokeStyle = "#ddd";
    context.lineWidth = 1;
    context.fillStyle = "#333";
    context.textBaseline = "middle";
    context.textAlign = "right";
    for (const tick of state.y.ticks) {
      const y = Math.round(yOf(tick.value)) + 0.5;
      context.beginPath(); context.moveTo(p.left, y); context.lineTo(p.right, y); context.stroke();
      if (tick.label) context.fillText(tick.label, p.left - 6, tick.at);
    }
    context.textAlign = "center";
    context.textBaseline = "top";
    for (const tick of state.x.ticks) {
      const x = Math.round(xOf(tick.value)) + 0.5;
      context.beginPath(); context.moveTo(x, p.top); context.lineTo(x, p.bottom); context.stroke();
      if (tick.label) context.fillText(tick.label, tick.at, p.bottom + 5);
    }
    context.fillText(state.x_title, (p.left + p.right) / 2, p.bottom + 24);
    context.save();
    context.translate(14, (p.top + p.bottom) / 2);
    context.rotate(-Math.PI / 2);
    context.textBaseline = "middle";
    context.fillText(state.y_title, 0, 0);
    context.restore();
    context.strokeStyle = "#666";
    context.strokeRect(p.left + 0.5, p.top + 0.5, p.right - p.left, p.bottom - p.top);
    // The reference level, dashed.
    context.setLineDash([6, 4]);
    context.strokeStyle = "#888";
    const ref = Math.round(yOf(state.state.reference_level)) + 0.5;
    context.beginPath(); context.moveTo(p.left, ref); context.lineTo(p.right, ref); context.stroke();
    context.setLineDash([]);
  }

  // One vertical stroke per pixel column from the lowest to the highest
  // level of its points, so that 10 001 points cost as much as the canvas
  // is wide and no peak falls between two columns.
  function drawTrace(levels) {
    const p = state.plot;
    const n = levels.length;
    if (n === 0) return;
    context.save();
    context.beginPath();
    context.rect(p.left, p.top, p.right - p.left, p.bottom - p.top);
    context.clip();
    context.strokeStyle = kTraceColour;
    context.lineWidth = 1;
    context.beginPath();
    if (n <= p.right - p.left) {
      for (let i = 0; i < n; i++) {
        const x = xOfPoint(i, n), y = yOf(levels[i]);
        if (i === 0) context.moveTo(x, y); else context.lineTo(x, y);
      }
    } else {
      let column = -1, low = 0, high = 0, lastY = null;
      const flush = () => {
        const x = column + 0.5;
        const yHigh = yOf(high), yLow = yOf(low);
        if (lastY === null) context.moveTo(x, yLow); else context.lineTo(x, Math.min(Math.max(lastY, yHigh), yLow));
        context.moveTo(x, yLow); context.lineTo(x, yHigh);
        lastY = yOf(levels[Math.min(n - 1, Math.round(((column + 1 - xOfPoint(0, n)) / (xOfPoint(n - 1, n) - xOfPoint(0, n))) * (n - 1)))]);
      };
      for (let i = 0; i < n; i++) {
        const c = Math.floor(xOfPoint(i, n));
        const v = isNaN(levels[i]) ? state.y.low : levels[i];
        if (c !== column) {
          if (column >= 0) flush();
          column = c; low = v; high = v;
        } else {
          if (v < low) low = v;
          if (v > high) high = v;
        }
      }
      flush();
    }
    context.stroke();
    context.restore();
  }

  function drawLimit() {
    if (!state.limit) return;
    const p = state.plot;
    context.save();
    context.beginPath();
    context.rect(p.left, p.top, p.right - p.left, p.bottom - p.top);
    context.clip();
    context.strokeStyle = kLimitColour;
    context.lineWidth = 2;
    context.beginPath();
    state.limit.points.forEach((point, i) => {
      const x = xOf(point[0]), y = yOf(point[1]);
      if (i === 0) context.moveTo(x, y); else context.lineTo(x, y);
    });
    context.stroke();
    context.restore();
  }

  function drawMarkers(markers) {
    context.fillStyle = kMarkerColour;
    context.font = "bold 11px sans-serif";
    context.textAlign = "center";
    context.textBaseline = "bottom";
    let reference = null;
    for (const m of markers) {
      if (m.n === 1) reference = m;
      // A delta marker's readout is relative to marker 1.
      const x = m.delta && reference ? reference.x + m.x : m.x;
      const y = m.delta && reference ? reference.y + m.y : m.y;
      const px = xOf(x), py = yOf(y);
      context.beginPath();
      context.moveTo(px, py); context.lineTo(px - 5, py - 9); context.lineTo(px + 5, py - 9); context.closePath();
      context.fill();
      context.fillText(String(m.n), px, py - 10);
    }
  }

  function showVerdict(verdict) {
    const box = document.getElementById("verdict");
    box.hidden = !verdict;
    if (!verdict) return;
    box.textContent = "limit " + verdict;
    box.className = verdict === "FAIL" ? "fail" : "pass";
  }

  function fillMarkerTable(markers) {
    const body = document.getElementById("marker-table");
    const unit = state ? state.state.level_unit : "";
    const rows = markers.map((m) => "<tr><td>" + m.n + "</td><td>" + (m.delta ? "delta" : "normal") + "</td><td>" +
      (m.delta ? "&Delta; " : "") + engineering(m.x, "Hz", 7) + "</td><td>" +
      (m.delta ? "&Delta; " + m.y.toFixed(2) + " dB" : m.y.toFixed(2) + " " + unit) + "</td></tr>");
    body.innerHTML = rows.join("");
  }

  function draw() {
    frameRequested = false;
    if (!state) return;
    const fresh = sweep;
    if (fresh) { shown = fresh; sweep = null; }
    drawAxes();
    drawLimit();
    if (shown) {
      drawTrace(shown.levels);
      drawMarkers(shown.markers);
    }
    if (fresh) {
      stats.drawn++;
      stats.lastSequence = fresh.sequence;
      stats.lastPoints = fresh.levels.length;
      stats.verdict = fresh.verdict;
      stats.markers = fresh.markers;
      showVerdict(fresh.verdict);
      fillMarkerTable(fresh.markers);
      // From the sweep's end on the server to these pixels, on one clock.
      const latency = performance.timeOrigin + performance.now() - fresh.endMs;
      stats.latencies.push(latency);
      if (stats.latencies.length > 2000) stats.latencies.splice(0, 1000);
    }
  }

  // ---- the form and the markers ----------------------------------------------------
  const form = document.getElementById("settings");
  function formValues(s) {
    return {
      start: s.text.start, stop: s.text.stop, center: s.text.center, span: s.text.span,
      rbw: s.rbw_auto ? "auto" : s.text.rbw,
      "ref-level": String(s.reference_level), "ref-offset": String(s.reference_offset),
      points: String(s.points), mode: s.mode,
    };
  }
  // A field being typed in keeps what the user typed.
  function fillForm(s) {
    for (const [name, value] of Object.entries(formValues(s))) {
      const field = form.elements[name];
      if (field && document.activeElement !== field) field.value = value;
    }
  }

  function showMessage(text, isError) {
    const box = document.getElementById("message");
    box.textContent = text;
    box.className = isError ? "error" : "ok";
  }

  async function applySetting(field) {
    const name = field.dataset.setting;
    const asked = field.value.trim();
    showMessage("setting " + name + " to " + asked + "\u2026", false);
    const reply = await send("set " + name + " " + asked);
    // The settings read back come before the reply: the field shows what
    // the instrument holds now, whether it took the value or not.
    if (state) field.value = formValues(state.state)[name];
    if (reply.error) showMessage(name + " " + asked + " refused:\n" + reply.error, true);
    else showMessage(name + " is " + field.value + " (read back from the instrument)", false);
  }

  form.addEventListener("submit", (event) => event.preventDefault());
  for (const field of form.querySelectorAll("[data-setting]")) {
    field.addEventListener("change", () => applySetting(field));
  }

  const markerChoice = document.getElementById("marker");
  for (const button of document.querySelectorAll("[data-marker]")) {
    button.addEventListener("click", async () => {
      const reply = await send("marker " + button.dataset.marker + " " + markerChoice.value);
      if (reply.error) showMessage(reply.error, true);
      else showMessage("marker " + markerChoice.value + ": " + button.textContent.toLowerCase(), false);
    });
  }

  canvas.addEventListener("click", async (event) => {
    if (!state || !shown) return;
    const box = canvas.getBoundingClientRect();
    // Inside the border, in the canvas's own pixels.
    const x = (event.clientX - box.left - canvas.clientLeft) * canvas.width / canvas.clientWidth;
    const p = state.plot;
    if (x < p.left || x > p.right) return;
    const value = state.x.low + (x - p.left) / (p.right - p.left) * (state.x.high - state.x.low);
    const reply = await send("marker place " + markerChoice.value + " " + value);
    if (reply.error) showMessage(reply.error, true);
    else showMessage("marker " + markerChoice.value + " placed at " + engineering(value, "Hz", 6), false);
  });

  // ---- the update rate, once a second -------------------------------------------------
  let lastDrawn = 0;
  setInterval(() => {
    document.getElementById("rate").textContent = (stats.drawn - lastDrawn) + " updates/s";
    lastDrawn = stats.drawn;
  }, 1000);

  window.addEventListener("error", (event) => stats.errors.push(String(event.message)));
})();
