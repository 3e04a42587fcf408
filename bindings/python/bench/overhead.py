"""The Python binding's cost beside raw ctypes calls of the same export and beside C.

Usage: python3 overhead.py HOST PORT C_EXCHANGE_US
Prints microseconds a call, the best of several rounds, and the two ratios that
the binding aims at: the idiomatic layer's own cost against ctypes' own cost,
and an exchange through the layer against the same exchange from C.
"""

from __future__ import annotations

import ctypes
import sys
import timeit
from typing import Callable

import talvex
from talvex import native

ROUNDS = 7


def best_us(call: Callable[[], object], calls: int) -> float:
    return min(timeit.repeat(call, number=calls, repeat=ROUNDS)) * 1e6 / calls


def main() -> None:
    host, port, c_exchange_us = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
    b = [ctypes.c_ubyte() for _ in range(5)]
    r = [ctypes.byref(value) for value in b]
    info = native.GetControllerInfo

    # No I/O: handle 0 is refused at once, so this is ctypes' own cost of the call.
    ctypes_us = best_us(lambda: info(r[0], r[1], r[2], r[3], r[4], 0), 200_000)
    with talvex.open_net(host, port) as controller:
        handle = controller.handle
        raw_us = best_us(lambda: info(r[0], r[1], r[2], r[3], r[4], handle), 3_000)
        binding_us = best_us(controller.info, 3_000)
    layer_us = max(binding_us - raw_us, 0.0)
    print(f"ctypes call, no I/O       {ctypes_us:8.2f} us")
    print(f"C exchange                {c_exchange_us:8.2f} us")
    print(f"raw ctypes exchange       {raw_us:8.2f} us")
    print(f"binding exchange          {binding_us:8.2f} us")
    print(f"binding layer             {layer_us:8.2f} us  ({layer_us / ctypes_us:.2f} x ctypes' own cost)")
    print(f"binding / C exchange      {binding_us / c_exchange_us:8.2f}")


if __name__ == "__main__":
    main()
