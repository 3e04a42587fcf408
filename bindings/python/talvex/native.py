"""The library's exports exactly as the C header declares them.

Every export carries argtypes and restype, so an argument of the wrong kind is
refused by ctypes (ctypes.ArgumentError, raised from a TypeError) before the
library is entered. Pointers are typed: a byte pointer takes byref(c_ubyte) or
a c_ubyte array, an int pointer byref(c_int), and so on.

The library is loaded when the first export is looked up, not on import, so
that `help(talvex)` and `python -m talvex --version` work without it; that
look-up raises LibraryNotFoundError naming every place tried. The exports then
become plain attributes of this module and cost nothing further.
"""

from __future__ import annotations

import ctypes
import os
import threading
from typing import Any
from ctypes import POINTER, c_char_p, c_int, c_ubyte, c_ushort, c_void_p

from ._loader import LibraryNotFoundError, load_library

RESULT_OK = 0
ERR_COMM = 48
ERR_CRC = 49
ERR_INVALID_HANDLE = 55
ERR_NO_DATA = 238
ERR_INVALID_ARGUMENT = 255

TALVEX_CLOCK_DATA_SIZE = 250
TALVEX_CHANNEL_DATA_SIZE = 250
TALVEX_EAS_DATA_SIZE = 250
TALVEX_TAG_DATA_SIZE = 243
TALVEX_TAG_HEAD_SIZE = 6
TALVEX_BIT_DATA_SIZE = 242
TALVEX_ALARM_RULE_SIZE = 62
TALVEX_ACTIVE_DATA_SERIAL_SIZE = 1000
TALVEX_ACTIVE_DATA_NET_SIZE = 5000
TALVEX_MAX_DOC_LEN = 181

TALVEX_TRACE_SENT = 1
TALVEX_TRACE_RECEIVED = 2
TALVEX_TRACE_NOTE = 3


class StatRecord(ctypes.Structure):
    """One statistics record: a 16-bit and an 8-bit counter (4 bytes with padding)."""

    _fields_ = [("Value16", c_ushort), ("Value8", c_ubyte)]


UCHAR_P = POINTER(c_ubyte)
INT_P = POINTER(c_int)
USHORT_P = POINTER(c_ushort)
STAT_P = POINTER(StatRecord)

TalvexTraceFunction = ctypes.CFUNCTYPE(None, c_void_p, c_int, c_int, UCHAR_P, c_int)

_loading = threading.Lock()


def _after_fork() -> None:
    # A thread of the parent may have been loading the library at the fork.
    global _loading
    _loading = threading.Lock()


if hasattr(os, "register_at_fork"):
    os.register_at_fork(after_in_child=_after_fork)


def _bind_all(library: ctypes.CDLL) -> None:
    """Types every export of `library` and makes it an attribute of this module."""
    exports: dict[str, Any] = {}

    def _bind(name: str, argtypes: list[Any], restype: Any = c_int) -> None:
        try:
            function = getattr(library, name)
        except AttributeError:
            raise LibraryNotFoundError(
                f"{library._name} has no {name}: it is older than this binding") from None
        function.argtypes = argtypes
        function.restype = restype
        exports[name] = function

    _bind("OpenComPort", [c_int, UCHAR_P, INT_P])
    _bind("AutoOpenComPort", [INT_P, UCHAR_P, c_int, INT_P])
    _bind("CloseSpecComPort", [c_int])
    _bind("CloseComPort", [])
    _bind("OpenNetPort", [c_int, c_char_p, UCHAR_P, INT_P])
    _bind("CloseNetPort", [c_int])
    _bind("OpenComPortByName", [c_char_p, UCHAR_P, INT_P])
    _bind("GetControllerInfo", [UCHAR_P] * 5 + [c_int])
    _bind("SetControllerAddr", [UCHAR_P, c_int, c_int, UCHAR_P, c_int])
    _bind("ModeSwitch", [UCHAR_P, UCHAR_P, UCHAR_P, c_int])
    _bind("IRDirectionSetting", [UCHAR_P, UCHAR_P, UCHAR_P, c_int])
    _bind(
        "GetControllerReaderConnectionStatus", [UCHAR_P, UCHAR_P, UCHAR_P, c_int]
    )
    _bind("SetClock", [UCHAR_P, UCHAR_P, UCHAR_P, c_int])
    _bind("GetClock", [UCHAR_P, UCHAR_P, UCHAR_P, c_int])
    _bind("ClearControllerBuffer", [UCHAR_P, UCHAR_P, c_int])
    _bind("ConfigureController", [UCHAR_P] + [c_int] * 7 + [UCHAR_P, c_int])
    _bind("GetControllerConfig", [UCHAR_P] * 9 + [c_int])
    _bind("GetChannelMessage", [UCHAR_P] * 5 + [c_int])
    _bind("GetTagMessage", [UCHAR_P] * 6 + [c_int])
    _bind("Acknowledge", [UCHAR_P, c_int])
    _bind("GetEASMessage", [UCHAR_P] * 5 + [c_int])
    _bind("StatisticalMsg", [UCHAR_P, STAT_P, STAT_P, STAT_P, UCHAR_P, c_int])
    _bind("ClearStatisticalMsg", [UCHAR_P, UCHAR_P, c_int])
    _bind("GetActiveData", [UCHAR_P, INT_P, c_int])
    _bind(
        "SetReadParameter", [UCHAR_P] + [c_int] * 5 + [UCHAR_P, c_int, UCHAR_P, UCHAR_P, c_int]
    )
    _bind("GetReadParameter", [UCHAR_P] * 10 + [c_int])
    _bind("SetWorkParameter", [UCHAR_P] + [c_int] * 4 + [UCHAR_P, c_int])
    _bind("GetWorkParameter", [UCHAR_P] * 6 + [c_int])
    _bind("SetEASWorkStyle", [UCHAR_P, UCHAR_P, UCHAR_P, c_int])
    _bind("GetEASWorkStyle", [UCHAR_P, UCHAR_P, UCHAR_P, c_int])
    _bind("SetEASAlarmRules", [UCHAR_P, c_int, UCHAR_P, UCHAR_P, UCHAR_P, c_int])
    _bind("GetEASAlarmRules", [UCHAR_P] * 5 + [c_int])
    _bind("SetDocAndNum", [UCHAR_P, USHORT_P, c_int, UCHAR_P, UCHAR_P, c_int])
    _bind("SetReadedNum", [UCHAR_P, USHORT_P, UCHAR_P, c_int])
    _bind("SetVoiceNotify", [UCHAR_P, c_int, UCHAR_P, c_int])
    _bind("SetRelay", [UCHAR_P, c_int, UCHAR_P, c_int])
    _bind("BuzzerAndLEDControl", [UCHAR_P] + [c_int] * 6 + [UCHAR_P, c_int])
    _bind("SetInventoryStatus", [UCHAR_P, c_int, UCHAR_P, c_int])
    _bind("EnableInventoty", [UCHAR_P, c_int, UCHAR_P, c_int])
    _bind("fnTalvex", [])
    exports["nTalvex"] = c_int.in_dll(library, "nTalvex")

    # Extensions: version, per-thread error detail and the trace hook.
    _bind("GetLibraryVersion", [])
    _bind("GetLastErrorDetail", [c_char_p, c_int])
    _bind("SetTraceFunction", [TalvexTraceFunction, c_void_p])
    _bind("OpenNetEndpoint", [c_int, c_char_p, UCHAR_P, INT_P])
    _bind("GetResultText", [c_int], c_char_p)

    # "library" is published last: __getattr__ takes its presence for all of them.
    globals().update(exports)
    globals()["library"] = library


def __getattr__(name: str) -> Any:
    """Loads the library on the first look-up of an export."""
    if name.startswith("__"):
        raise AttributeError(name)
    with _loading:
        if "library" not in globals():
            _bind_all(load_library())
    try:
        return globals()[name]
    except KeyError:
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}") from None
