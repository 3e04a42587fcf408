"""python -m talvex: the binding's and the library's versions, and the serial ports."""

from __future__ import annotations

import argparse
import sys
from typing import NoReturn, Optional, Sequence

from ._loader import LibraryNotFoundError
from ._version import __version__
from .diagnostics import library_version
from .ports import list_serial_ports

EX_USAGE = 64


class _Parser(argparse.ArgumentParser):
    def error(self, message: str) -> NoReturn:
        self.print_usage(sys.stderr)
        self.exit(EX_USAGE, f"{self.prog}: {message}\n")


def main(arguments: Optional[Sequence[str]] = None) -> int:
    parser = _Parser(prog="python -m talvex", description=__doc__)
    parser.add_argument("--version", action="store_true",
                        help="print the binding's version and the native library's")
    parser.add_argument("--list-serial-ports", action="store_true",
                        help="print the serial ports present, one a line")
    options = parser.parse_args(arguments)
    if not (options.version or options.list_serial_ports):
        parser.error("give --version or --list-serial-ports")
    if options.version:
        print(f"talvex {__version__}")
        try:
            print("library {}.{}.{}".format(*library_version()))
        except LibraryNotFoundError as error:
            print(f"library not loaded: {error}")
    if options.list_serial_ports:
        for port in list_serial_ports():
            print(port)
    return 0


if __name__ == "__main__":
    sys.exit(main())
