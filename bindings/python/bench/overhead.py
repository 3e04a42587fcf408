"""The Python binding's cost beside raw ctypes calls of the same export and beside C.

Usage: python3 overhead.py HOST PORT C_EXCHANGE_US
Prints microseconds a call, the best of several rounds:
- without I/O: the controller's info() and a raw ctypes call, both through a
  stand-in that takes GetControllerInfo's arguments and returns 0 at once
  (CloseComPort, which reads none of them, with no serial link open); the
  difference is the binding layer's own cost;
- with I/O: GetControllerInfo exchanges over loopback TCP from C, from raw
  ctypes and through the binding.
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
    exchange = native.GetControllerInfo
    stand_in = native.library["CloseComPort"]
    stand_in.argtypes = exchange.argtypes
    stand_in.restype = ctypes.c_int

    with talvex.open_net(host, port) as controller:
        handle = controller.handle
        raw_us = best_us(lambda: exchange(r[0], r[1], r[2], r[3], r[4], handle), 3_000)
        binding_us = best_us(controller.info, 3_000)
        native.GetControllerInfo = stand_in
        try:
            ctypes_us = best_us(lambda: stand_in(r[0], r[1], r[2], r[3], r[4], handle), 200_000)
            layer_total_us = best_us(controller.info, 200_000)
        finally:
            native.GetControllerInfo = exchange
    layer_us = layer_total_us - ctypes_us
    print(f"raw ctypes call, no I/O   {ctypes_us:8.2f} us")
    print(f"binding call, no I/O      {layer_total_us:8.2f} us  "
          f"(layer {layer_us:.2f} us = {layer_us / ctypes_us:.2f} x ctypes' own cost)")
    print(f"C exchange                {c_exchange_us:8.2f} us")
    print(f"raw ctypes exchange       {raw_us:8.2f} us")
    print(f"binding exchange          {binding_us:8.2f} us  ({binding_us / c_exchange_us:.2f} x C)")


if __name__ == "__main__":
    main()
