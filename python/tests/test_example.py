# SPDX-License-Identifier: MIT
"""The example a newcomer starts from runs and writes its plot."""
import os
import re
import subprocess
import sys

EXAMPLE = os.path.join(os.path.dirname(__file__), "..", "examples", "sweep_plot.py")


def test_sweep_example_writes_a_png(tmp_path, emulator):
    out = tmp_path / "sweep.png"
    done = subprocess.run([sys.executable, EXAMPLE, str(out), emulator.resource],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert out.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n" and out.stat().st_size > 10000
    found = re.search(r"(\d+) points, peak ([\d.]+) GHz at (-?[\d.]+) dBm", done.stdout)
    assert found, done.stdout
    assert int(found[1]) == 1001 and abs(float(found[2]) - 1) <= 3 / 1000 and abs(float(found[3]) + 20) <= 3


def test_sweep_example_help_prints_usage_and_writes_nothing(tmp_path):
    done = subprocess.run([sys.executable, EXAMPLE, "--help"], capture_output=True, text=True, timeout=60,
                          cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("usage: sweep_plot.py") and "resource" in done.stdout
    assert list(tmp_path.iterdir()) == []
