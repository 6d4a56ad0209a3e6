# SPDX-License-Identifier: MIT
"""Fixtures: one emulator program for the whole run, and a fresh session on it per test."""
import pytest

import zemro


@pytest.fixture(scope="session")
def emulator():
    with zemro.Emulator() as sim:
        yield sim


@pytest.fixture
def sa(emulator):
    # Cache off: every property read below is the instrument's answer, not the value just set.
    with zemro.open(emulator.resource, reset=True, cache=False) as session:
        yield session
