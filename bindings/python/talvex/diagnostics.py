"""The library's version and its trace hook."""

from __future__ import annotations

import ctypes
import enum
from typing import Callable, NamedTuple, Optional

from . import native
from ._base import _gate
from .errors import check


class Version(NamedTuple):
    """The native library's version."""

    major: int
    minor: int
    patch: int


def library_version() -> Version:
    """The loaded library's version (GetLibraryVersion: major * 10000 + minor * 100 + patch)."""
    packed = native.GetLibraryVersion()
    return Version(packed // 10000, packed // 100 % 100, packed % 100)


class TraceEvent(enum.IntEnum):
    """What a trace call reports."""

    SENT = native.TALVEX_TRACE_SENT
    RECEIVED = native.TALVEX_TRACE_RECEIVED
    NOTE = native.TALVEX_TRACE_NOTE


TraceCallback = Callable[[int, TraceEvent, bytes], None]

# The library holds a raw pointer to the C thunk: it must live as long as it is set.
_installed: object = None


def set_trace(callback: Optional[TraceCallback]) -> None:
    """Calls `callback(handle, event, data)` for every frame sent and received and for every
    note the library makes, on the thread of the call that moved them (SetTraceFunction);
    None stops it. An exception in the callback is printed and dropped: it cannot pass through
    the library. The callback must not call the library."""
    global _installed
    # A function pointer at address 0 is NULL, which turns tracing off.
    thunk = native.TalvexTraceFunction(0)
    if callback is not None:
        deliver = callback

        def relay(_context: Optional[int], handle: int, event: int,
                  data: "ctypes._Pointer[ctypes.c_ubyte]", length: int) -> None:
            deliver(handle, TraceEvent(event), ctypes.string_at(data, length) if length else b"")

        thunk = native.TalvexTraceFunction(relay)
    # The library takes the trace function only while no other call runs.
    with _gate.alone():
        check(native.SetTraceFunction(thunk, None))
        _installed = thunk
