"""The serial ports of this computer that a controller may sit on."""

from __future__ import annotations

import sys
from pathlib import Path

# udev's stable names, one per USB or platform serial device, named for the device itself.
BY_ID = Path("/dev/serial/by-id")
_WINDOWS_PORTS = r"HARDWARE\DEVICEMAP\SERIALCOMM"


def list_serial_ports() -> list[str]:
    """The serial ports present, sorted: on Linux the /dev/serial/by-id names (stable across
    reboots and replugging, and what open_serial takes), on Windows the COM port names."""
    if sys.platform == "win32":
        return _windows_ports()
    try:
        return sorted(str(entry) for entry in BY_ID.iterdir())
    except FileNotFoundError:
        return []


if sys.platform == "win32":
    import winreg

    def _windows_ports() -> list[str]:
        names: list[str] = []
        try:
            key = winreg.OpenKey(winreg.HKEY_LOCAL_MACHINE, _WINDOWS_PORTS)
        except OSError:
            return names
        with key:
            index = 0
            while True:
                try:
                    names.append(str(winreg.EnumValue(key, index)[1]))
                except OSError:
                    break
                index += 1
        return sorted(names, key=lambda name: (len(name), name))
