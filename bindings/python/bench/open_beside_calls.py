"""One controller's call pace while another thread opens a link to a silent controller.

Usage: python3 open_beside_calls.py HOST PORT
The silent controller is a loopback listener that never accepts, so the open
waits out its whole probe limit. Prints the info() latency alone, then during
that open: how many calls ran and their median and longest latency.
"""

from __future__ import annotations

import socket
import statistics
import sys
import threading
import time

import talvex

ALONE_CALLS = 2000


def milliseconds(seconds: list[float]) -> str:
    return f"median {statistics.median(seconds) * 1e3:.3f} ms, longest {max(seconds) * 1e3:.3f} ms"


def main() -> None:
    host, port = sys.argv[1], int(sys.argv[2])
    with socket.socket() as silent, talvex.open_net(host, port) as controller:
        silent.bind(("127.0.0.2", 0))  # another address text: no replacement of the first
        silent.listen(8)
        alone = []
        for _ in range(ALONE_CALLS):
            start = time.perf_counter()
            controller.info()
            alone.append(time.perf_counter() - start)
        print(f"info() alone: {ALONE_CALLS} calls, {milliseconds(alone)}")

        opened = threading.Event()
        open_took: list[float] = []

        def open_silent() -> None:
            start = time.perf_counter()
            try:
                talvex.open_net(*silent.getsockname()).close()
            except talvex.TalvexError:
                pass
            open_took.append(time.perf_counter() - start)
            opened.set()

        during = []
        opener = threading.Thread(target=open_silent)
        opener.start()
        while not opened.is_set():
            start = time.perf_counter()
            controller.info()
            during.append(time.perf_counter() - start)
        opener.join()
        print(f"info() while another open waits {open_took[0]:.2f} s for a silent controller: "
              f"{len(during)} calls, {milliseconds(during)}")


if __name__ == "__main__":
    main()
