"""The threading rule: one call per controller at a time, open and close alone, and
calls on different controllers overlapping."""

from __future__ import annotations

import threading
import time
from typing import Callable, Iterator

import pytest

import talvex
from conftest import Sim, start_sim

DELAY_MS = 400


@pytest.fixture(scope="module")
def slow() -> Iterator[Sim]:
    sim = start_sim("--tcp", "127.0.0.4:0", "--tcp", "127.0.0.5:0", "--delay", str(DELAY_MS),
                    "--fault-on", "R")
    yield sim
    sim.stop()


def run_together(calls: list[Callable[[], None]]) -> list[BaseException]:
    failures: list[BaseException] = []

    def guarded(call: Callable[[], None]) -> None:
        try:
            call()
        except BaseException as error:  # noqa: B902 - handed to the test thread
            failures.append(error)

    threads = [threading.Thread(target=guarded, args=(call,)) for call in calls]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return failures


def test_calls_on_two_controllers_overlap(slow: Sim) -> None:
    spans: list[tuple[float, float]] = []
    with talvex.open_net(*slow.tcp[0]) as first, talvex.open_net(*slow.tcp[1]) as second:

        def timed(controller: talvex.Controller) -> Callable[[], None]:
            def call() -> None:
                start = time.monotonic()
                controller.configuration()
                spans.append((start, time.monotonic()))
            return call

        assert run_together([timed(first), timed(second)]) == []
    # Each call waits for its delayed reply; had the binding held one lock for both,
    # the second would have started only after the first had ended.
    assert max(start for start, _ in spans) < min(end for _, end in spans)


def test_calls_on_one_controller_take_turns(net: talvex.Controller) -> None:
    expected = net.configuration()
    results: list[bytes] = []

    def reader() -> None:
        for _ in range(25):
            results.append(net.configuration())

    assert run_together([reader, reader, reader]) == []
    assert results == [expected] * 75


def test_open_and_close_wait_for_running_calls(sim: Sim, slow: Sim) -> None:
    stop = threading.Event()
    with talvex.open_net(*slow.tcp[0]) as busy:

        def keep_calling() -> None:
            while not stop.is_set():
                busy.info()

        def open_and_close() -> None:
            try:
                for _ in range(5):
                    talvex.open_serial(sim.ptys[0]).close()
            finally:
                stop.set()

        assert run_together([keep_calling, open_and_close]) == []
