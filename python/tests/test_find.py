# SPDX-License-Identifier: MIT
"""zemro.find(): its records and notes, without a daemon to ask (the whole find on a network of
its own is tests/find/find_network_test.sh)."""

import pytest

import zemro
from zemro import _find


def test_without_a_daemon_the_find_says_so(monkeypatch):
    monkeypatch.setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/zemro-find-test")
    found = zemro.find(timeout=150, loopback="only", expression="TCPIP::192.0.2.1::?*")
    assert list(found) == []
    assert any(note.startswith("mDNS: no Avahi daemon is running") for note in found.notes), found.notes


def test_a_bad_pattern_raises_the_drivers_error():
    with pytest.raises(zemro.Error) as caught:
        zemro.find(timeout=0, loopback="only", expression="TCPIP[::?*")
    assert caught.value.code == -1073807344  # VI_ERROR_INV_EXPR, 0xBFFF0010


def test_records_read_as_zemro_find_json_writes_them():
    text = ("#\tmDNS: no Avahi daemon is running\n"
            "TCPIP::10.0.0.5::inst0::INSTR\tVXI-11\t10.0.0.5\tsa.local\tbroadcast+mDNS\tZOLVEK,ZK9020,1,2\n"
            "TCPIP::10.0.0.5::5025::SOCKET\tsocket\t10.0.0.5\tsa.local\tmDNS\t\n")
    found = _find._parse(text)
    assert found.notes == ["mDNS: no Avahi daemon is running"]
    assert [r._asdict() for r in found] == [
        {"resource": "TCPIP::10.0.0.5::inst0::INSTR", "transport": "VXI-11", "address": "10.0.0.5",
         "host_name": "sa.local", "via": "broadcast+mDNS", "identification": "ZOLVEK,ZK9020,1,2"},
        {"resource": "TCPIP::10.0.0.5::5025::SOCKET", "transport": "socket", "address": "10.0.0.5",
         "host_name": "sa.local", "via": "mDNS", "identification": ""},
    ]
