"""The library's version and its trace hook."""

from __future__ import annotations

import ctypes
import enum
import inspect
import logging
from typing import Callable, NamedTuple, Optional

from . import native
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

_callback: Optional[TraceCallback] = None


def _relay(_context: Optional[int], handle: int, event: int,
           data: "ctypes._Pointer[ctypes.c_ubyte]", length: int) -> None:
    callback = _callback
    if callback is not None:
        callback(handle, TraceEvent(event), ctypes.string_at(data, length) if length else b"")


# One C thunk for the life of the process: a call running on another thread may still be
# inside the function that a later set_trace replaced, so the thunk must never be freed.
_thunk = native.TalvexTraceFunction(_relay)


def set_trace(callback: Optional[TraceCallback]) -> None:
    """Calls `callback(handle, event, data)` for every frame sent and received and for every
    note the library makes, on the thread of the call that moved them (SetTraceFunction):
    `handle` is the link's handle, `event` a TraceEvent, `data` the bytes (a note's text for
    NOTE). None stops it. An exception in the callback is printed and dropped: it cannot pass
    through the library. The callback must not call the library."""
    global _callback
    if callback is not None:
        _check_callable(callback)
    _callback = callback
    # A function pointer at address 0 is NULL, which turns tracing off and costs nothing.
    check(native.SetTraceFunction(
        _thunk if callback is not None else native.TalvexTraceFunction(0), None))


def _check_callable(callback: object) -> None:
    if not callable(callback):
        raise TypeError(f"set_trace takes a function of (handle, event, data), "
                        f"not {type(callback).__name__}")
    try:
        signature = inspect.signature(callback)
    except (TypeError, ValueError):
        return  # some built-in callables have no signature to check
    try:
        signature.bind(0, TraceEvent.SENT, b"")
    except TypeError as error:
        raise TypeError(
            f"set_trace takes a function of (handle, event, data), not one of {signature}: "
            f"{error}") from None


def trace_to_logging(logger: Optional[logging.Logger] = None) -> None:
    """Traces into `logger` (default: the "talvex" logger): frames sent and received at DEBUG,
    as upper-case hex, the library's notes about failures at WARNING. Like set_trace, it
    replaces any earlier trace function; set_trace(None) stops it."""
    target = logger if logger is not None else logging.getLogger("talvex")

    def log(handle: int, event: TraceEvent, data: bytes) -> None:
        if event == TraceEvent.NOTE:
            target.warning("handle %d: %s", handle, data.decode("utf-8", "replace"))
        elif target.isEnabledFor(logging.DEBUG):
            direction = "sent" if event == TraceEvent.SENT else "received"
            target.debug("handle %d %s %s", handle, direction, data.hex(" ").upper())

    set_trace(log)
