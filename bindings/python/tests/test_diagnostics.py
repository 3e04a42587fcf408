"""The library's version and the trace hook."""

from __future__ import annotations

import re
from pathlib import Path

import talvex

HEADER = Path(__file__).resolve().parents[3] / "include" / "Talvex.h"


def test_the_library_is_the_version_of_its_header() -> None:
    defines = r"#define TALVEX_VERSION_(MAJOR|MINOR|PATCH) (\d+)"
    numbers = dict(re.findall(defines, HEADER.read_text()))
    assert talvex.library_version() == talvex.Version(
        int(numbers["MAJOR"]), int(numbers["MINOR"]), int(numbers["PATCH"]))


def test_trace_can_be_set_and_cleared_around_calls(net: talvex.Controller) -> None:
    seen: list[tuple[int, talvex.TraceEvent, bytes]] = []
    talvex.set_trace(lambda handle, event, data: seen.append((handle, event, data)))
    try:
        net.info()
    finally:
        talvex.set_trace(None)
    during = len(seen)
    net.info()
    assert len(seen) == during
    frames = [(handle, event, data) for handle, event, data in seen
              if event in (talvex.TraceEvent.SENT, talvex.TraceEvent.RECEIVED)]
    if frames:
        assert all(handle == net.handle for handle, _, _ in frames)
        _, event, data = frames[0]
        assert event == talvex.TraceEvent.SENT and data[:3] == bytes([5, 1, ord("G")])
