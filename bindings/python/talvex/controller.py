"""A controller link and the calls that open one."""

from __future__ import annotations

from ctypes import byref, c_int, c_ubyte
from typing import Callable, Union

from . import native
from ._administration import Administration
from ._base import _gate
from ._events import Events
from ._settings import Settings
from ._values import number
from .errors import check

COM_PORTS = 255


class Controller(Administration, Events, Settings):
    """One open link to one controller; a context manager that closes it.

    Calls on one controller run one at a time; calls on different controllers
    run at the same time. Every method raises a TalvexError subclass unless the
    library returns 0, and InvalidHandleError once the controller is closed.
    """


def _open(
    opener: Callable[[c_ubyte, c_int], int], serial: bool, host: str = ""
) -> Controller:
    address = c_ubyte(0)
    handle = c_int(-1)
    with _gate.alone() as open_controllers:
        if host:
            # The library replaces an earlier link to the same address text, open or not.
            for earlier in [c for c in open_controllers.values() if c.host == host]:
                open_controllers.pop(earlier.handle)
                earlier._forget()
        check(opener(address, handle))
        controller = Controller(handle.value, address.value, serial, host)
        open_controllers[handle.value] = controller
        return controller


def open_net(host: str, port: int) -> Controller:
    """Connects to the controller at the dotted IPv4 address `host`, TCP port `port`
    (OpenNetPort), and probes it with 'G'. An earlier controller with the same host text is
    closed first, whatever the outcome."""
    if not isinstance(host, str):
        raise TypeError(f"host must be a str, not {type(host).__name__}")
    tcp_port = number("port", port, 0xFFFF)
    text = host.encode("ascii")
    return _open(
        lambda address, handle: native.OpenNetPort(tcp_port, text, byref(address), byref(handle)),
        serial=False, host=host)


def open_serial(device: Union[int, str]) -> Controller:
    """Opens a serial controller and probes it with 'G': an int is a COM port number
    (OpenComPort; COM n is /dev/ttyS(n-1) on Linux), a str a device name (OpenComPortByName)."""
    if isinstance(device, str):
        name = device.encode()
        return _open(
            lambda address, handle: native.OpenComPortByName(name, byref(address), byref(handle)),
            serial=True)
    port = number("device", device, COM_PORTS, lowest=1)
    return _open(
        lambda address, handle: native.OpenComPort(port, byref(address), byref(handle)),
        serial=True)


def auto_open() -> Controller:
    """Opens the first of COM 1 to 10 whose controller answers 'G' (AutoOpenComPort)."""
    port = c_int(0)
    def opener(address: c_ubyte, handle: c_int) -> int:
        return native.AutoOpenComPort(byref(port), byref(address), 0, byref(handle))

    return _open(opener, serial=True)


def close_all_serial() -> None:
    """Closes every serial controller (CloseComPort); network controllers stay open."""
    with _gate.alone() as open_controllers:
        for controller in [c for c in open_controllers.values() if c.serial]:
            open_controllers.pop(controller.handle)
            controller._forget()
        check(native.CloseComPort())
