"""Python binding of the Talvex RFID portal controller library.

    import talvex
    with talvex.open_net("127.0.0.1", 4001) as controller:
        print(controller.info(), controller.clock())

The native library is loaded on the first call that needs it.
"""

from ._loader import LibraryNotFoundError
from .controller import Controller, auto_open, close_all_serial, open_net, open_serial
from ._version import __version__
from .diagnostics import TraceEvent, Version, library_version, set_trace, trace_to_logging
from .errors import (
    CommError,
    CommTimeoutError,
    ControllerStatusError,
    CrcError,
    InvalidArgumentError,
    InvalidHandleError,
    NoDataError,
    TalvexError,
    result_name,
    result_text,
)
from .ports import list_serial_ports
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
    "CommTimeoutError",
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
    "__version__",
    "close_all_serial",
    "library_version",
    "list_serial_ports",
    "open_net",
    "open_serial",
    "result_name",
    "result_text",
    "set_trace",
    "trace_to_logging",
]
