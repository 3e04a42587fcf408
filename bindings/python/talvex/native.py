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
import threading
from typing import Any, Callable, cast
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


def _bind_all(library: ctypes.CDLL) -> None:
    """Types every export of `library` and makes it an attribute of this module."""

    def _bind(name: str, argtypes: list[Any], restype: Any = c_int) -> Callable[..., Any]:
        try:
            function = getattr(library, name)
        except AttributeError:
            raise LibraryNotFoundError(
                f"{library._name} has no {name}: it is older than this binding") from None
        function.argtypes = argtypes
        function.restype = restype
        return cast(Callable[..., Any], function)

    OpenComPort = _bind("OpenComPort", [c_int, UCHAR_P, INT_P])
    AutoOpenComPort = _bind("AutoOpenComPort", [INT_P, UCHAR_P, c_int, INT_P])
    CloseSpecComPort = _bind("CloseSpecComPort", [c_int])
    CloseComPort = _bind("CloseComPort", [])
    OpenNetPort = _bind("OpenNetPort", [c_int, c_char_p, UCHAR_P, INT_P])
    CloseNetPort = _bind("CloseNetPort", [c_int])
    OpenComPortByName = _bind("OpenComPortByName", [c_char_p, UCHAR_P, INT_P])
    GetControllerInfo = _bind("GetControllerInfo", [UCHAR_P] * 5 + [c_int])
    SetControllerAddr = _bind("SetControllerAddr", [UCHAR_P, c_int, c_int, UCHAR_P, c_int])
    ModeSwitch = _bind("ModeSwitch", [UCHAR_P, UCHAR_P, UCHAR_P, c_int])
    IRDirectionSetting = _bind("IRDirectionSetting", [UCHAR_P, UCHAR_P, UCHAR_P, c_int])
    GetControllerReaderConnectionStatus = _bind(
        "GetControllerReaderConnectionStatus", [UCHAR_P, UCHAR_P, UCHAR_P, c_int]
    )
    SetClock = _bind("SetClock", [UCHAR_P, UCHAR_P, UCHAR_P, c_int])
    GetClock = _bind("GetClock", [UCHAR_P, UCHAR_P, UCHAR_P, c_int])
    ClearControllerBuffer = _bind("ClearControllerBuffer", [UCHAR_P, UCHAR_P, c_int])
    ConfigureController = _bind("ConfigureController", [UCHAR_P] + [c_int] * 7 + [UCHAR_P, c_int])
    GetControllerConfig = _bind("GetControllerConfig", [UCHAR_P] * 9 + [c_int])
    GetChannelMessage = _bind("GetChannelMessage", [UCHAR_P] * 5 + [c_int])
    GetTagMessage = _bind("GetTagMessage", [UCHAR_P] * 6 + [c_int])
    Acknowledge = _bind("Acknowledge", [UCHAR_P, c_int])
    GetEASMessage = _bind("GetEASMessage", [UCHAR_P] * 5 + [c_int])
    StatisticalMsg = _bind("StatisticalMsg", [UCHAR_P, STAT_P, STAT_P, STAT_P, UCHAR_P, c_int])
    ClearStatisticalMsg = _bind("ClearStatisticalMsg", [UCHAR_P, UCHAR_P, c_int])
    GetActiveData = _bind("GetActiveData", [UCHAR_P, INT_P, c_int])
    SetReadParameter = _bind(
        "SetReadParameter", [UCHAR_P] + [c_int] * 5 + [UCHAR_P, c_int, UCHAR_P, UCHAR_P, c_int]
    )
    GetReadParameter = _bind("GetReadParameter", [UCHAR_P] * 10 + [c_int])
    SetWorkParameter = _bind("SetWorkParameter", [UCHAR_P] + [c_int] * 4 + [UCHAR_P, c_int])
    GetWorkParameter = _bind("GetWorkParameter", [UCHAR_P] * 6 + [c_int])
    SetEASWorkStyle = _bind("SetEASWorkStyle", [UCHAR_P, UCHAR_P, UCHAR_P, c_int])
    GetEASWorkStyle = _bind("GetEASWorkStyle", [UCHAR_P, UCHAR_P, UCHAR_P, c_int])
    SetEASAlarmRules = _bind("SetEASAlarmRules", [UCHAR_P, c_int, UCHAR_P, UCHAR_P, UCHAR_P, c_int])
    GetEASAlarmRules = _bind("GetEASAlarmRules", [UCHAR_P] * 5 + [c_int])
    SetDocAndNum = _bind("SetDocAndNum", [UCHAR_P, USHORT_P, c_int, UCHAR_P, UCHAR_P, c_int])
    SetReadedNum = _bind("SetReadedNum", [UCHAR_P, USHORT_P, UCHAR_P, c_int])
    SetVoiceNotify = _bind("SetVoiceNotify", [UCHAR_P, c_int, UCHAR_P, c_int])
    SetRelay = _bind("SetRelay", [UCHAR_P, c_int, UCHAR_P, c_int])
    BuzzerAndLEDControl = _bind("BuzzerAndLEDControl", [UCHAR_P] + [c_int] * 6 + [UCHAR_P, c_int])
    SetInventoryStatus = _bind("SetInventoryStatus", [UCHAR_P, c_int, UCHAR_P, c_int])
    EnableInventoty = _bind("EnableInventoty", [UCHAR_P, c_int, UCHAR_P, c_int])
    fnTalvex = _bind("fnTalvex", [])
    nTalvex = c_int.in_dll(library, "nTalvex")

    # Extensions: version, per-thread error detail and the trace hook.
    GetLibraryVersion = _bind("GetLibraryVersion", [])
    GetLastErrorDetail = _bind("GetLastErrorDetail", [c_char_p, c_int])
    SetTraceFunction = _bind("SetTraceFunction", [TalvexTraceFunction, c_void_p])
    OpenNetEndpoint = _bind("OpenNetEndpoint", [c_int, c_char_p, UCHAR_P, INT_P])
    GetResultText = _bind("GetResultText", [c_int], c_char_p)

    # Published last, so that another thread sees either no export or all of them.
    globals().update({name: value for name, value in locals().items()
                      if not name.startswith("_") and name != "library"})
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
