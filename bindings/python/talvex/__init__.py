"""Python binding of the Talvex RFID portal controller library.

    import talvex
    with talvex.open_net("127.0.0.1", 4001) as controller:
        print(controller.info(), controller.clock())
"""

from ._loader import LibraryNotFoundError
from .controller import Controller, auto_open, close_all_serial, open_net, open_serial
from .diagnostics import TraceEvent, Version, library_version, set_trace
from .errors import (
    CommError,
    ControllerStatusError,
    CrcError,
    InvalidArgumentError,
    InvalidHandleError,
    NoDataError,
    TalvexError,
)
from .records import (
    AlarmRules,
    ChannelMessage,
    ControllerInfo,
    EasMessage,
    ReadParameters,
    StatCounter,
    Statistics,
    TagMessage,
)

__all__ = [
    "AlarmRules",
    "ChannelMessage",
    "CommError",
    "Controller",
    "ControllerInfo",
    "ControllerStatusError",
    "CrcError",
    "EasMessage",
    "InvalidArgumentError",
    "InvalidHandleError",
    "LibraryNotFoundError",
    "NoDataError",
    "ReadParameters",
    "StatCounter",
    "Statistics",
    "TagMessage",
    "TalvexError",
    "TraceEvent",
    "Version",
    "auto_open",
    "close_all_serial",
    "library_version",
    "open_net",
    "open_serial",
    "set_trace",
]
