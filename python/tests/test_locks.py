# SPDX-License-Identifier: MIT
"""The instrument's lock from Python: open(lock=...), Session.lock() as a with block."""
import os
import subprocess
import sys
import time

import pytest

import zemro


@pytest.mark.parametrize("lock, lock_timeout, options, text", [
    ("exclusive", 5000, "", "DriverSetup=Lock=Exclusive;LockTimeout=5000"),
    ("shared:bench-3", None, "Cache=0", "Cache=0,DriverSetup=Lock=Shared:bench-3;LockTimeout=-1"),
    ("Exclusive", 250.4, "DriverSetup=Model:ZK9020", "DriverSetup=Model:ZK9020;Lock=Exclusive;LockTimeout=250"),
    (None, 5000, "Cache=0", "Cache=0"),
])
def test_the_lock_goes_into_driver_setup(lock, lock_timeout, options, text):
    assert zemro._core._with_setup(options, zemro._core._lock_setup(lock, lock_timeout)) == text


@pytest.mark.parametrize("kind", ["shared", "exclusive:x", "sometimes", "shared:two words", 1])
def test_a_lock_the_driver_cannot_take_is_refused_before_anything_is_sent(kind):
    with pytest.raises((ValueError, TypeError)):
        zemro._core._lock_request(kind)


def test_a_session_opened_with_a_lock_keeps_another_out(emulator):
    with zemro.open(emulator.resource, lock="exclusive", lock_timeout=2000):
        start = time.monotonic()
        with pytest.raises(zemro.Error) as caught:
            zemro.open(emulator.resource, lock="shared:bench", lock_timeout=300)
        assert time.monotonic() - start >= 0.25
        assert caught.value.code & 0xFFFFFFFF == 0xBFFF000F
        assert "Another client holds the instrument's lock" in caught.value.text
    # Closed: free again.
    with zemro.open(emulator.resource, lock="shared:bench", lock_timeout=2000) as sa:
        assert sa.instrument_manufacturer == "ZOLVEK"


def test_the_with_block_holds_the_lock_and_releases_it_on_an_exception(emulator):
    with zemro.open(emulator.resource, cache=False) as a, zemro.open(emulator.resource) as b:
        b.timeout = 400
        with pytest.raises(RuntimeError):
            with a.lock("exclusive", timeout=1000):
                with a.lock("exclusive"):  # nested: a count of its own
                    pass
                with pytest.raises(zemro.Error) as caught:
                    b.frequency_start  # asks the instrument: locked out
                assert caught.value.code & 0xFFFFFFFF == 0xBFFF000F
                a.frequency_start = 1.5e9
                assert a.frequency_start == 1.5e9  # asked: the setting has run before b looks
                raise RuntimeError("the block fails")
        b.timeout = 5000
        with b.lock("shared", name="bench", timeout=1000):
            assert b.frequency_start == 1.5e9


def test_the_lock_keeps_out_another_program(tmp_path):
    """Over HiSLIP the instrument keeps the lock, so it holds between processes."""
    sim = subprocess.Popen([os.environ.get("ZEMRO_SIM", "zemro-sim"), "--port", "0", "--hislip", "0"],
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
    holder = None
    try:
        resource = sim.stdout.readline().strip()
        assert "hislip" in resource
        # Opened before the other program locks: an initialization talks to the
        # instrument, which would hold its commands back until the lock is free.
        sa = zemro.open(resource)
        holder = subprocess.Popen(
            [sys.executable, "-c", "import sys, zemro\n"
             "with zemro.open(sys.argv[1], lock='exclusive', lock_timeout=5000):\n"
             "    print('locked', flush=True)\n"
             "    sys.stdin.readline()\n", resource],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        assert holder.stdout.readline().strip() == "locked"
        with sa:
            with pytest.raises(zemro.Error) as caught:
                with sa.lock("exclusive", timeout=300):
                    pass
            assert caught.value.code & 0xFFFFFFFF == 0xBFFF000F
            holder.stdin.write("\n")
            holder.stdin.flush()
            assert holder.wait(timeout=30) == 0
            with sa.lock("exclusive", timeout=10000):
                assert sa.instrument_manufacturer == "ZOLVEK"
    finally:
        for process in (holder, sim):
            if process is not None and process.poll() is None:
                process.kill()
                process.wait(timeout=30)
        sim.stdout.close()
