"""The threading rule: one call per controller at a time, calls on different controllers
overlapping, and opens and closes running beside calls on other controllers."""

from __future__ import annotations

import socket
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


@pytest.fixture
def silent() -> Iterator[tuple[str, int]]:
    """A TCP listener that never accepts: connecting succeeds, no reply ever comes."""
    with socket.socket() as listener:
        listener.bind(("127.0.0.8", 0))
        listener.listen(8)
        yield listener.getsockname()


def test_calls_keep_their_pace_while_another_controller_opens_against_a_silent_one(
    net: talvex.Controller, silent: tuple[str, int]
) -> None:
    opening = threading.Event()
    opened = threading.Event()
    spans: list[tuple[float, float]] = []

    def keep_calling() -> None:
        assert opening.wait(30)
        while not opened.is_set():
            start = time.monotonic()
            net.info()
            spans.append((start, time.monotonic()))

    def open_silent() -> None:
        opening.set()
        try:
            with pytest.raises(talvex.CommTimeoutError):
                talvex.open_net(*silent)
        finally:
            opened.set()

    started = time.monotonic()
    assert run_together([keep_calling, open_silent]) == []
    ended = time.monotonic()
    # The open waits a whole probe limit; had it held a lock over every controller, no call
    # could have started and ended while it waited.
    inside = [span for span in spans if started < span[0] and span[1] < ended - 0.1]
    assert len(inside) >= 3, spans


def test_opens_to_two_ports_of_one_address_overlap() -> None:
    with socket.socket() as first, socket.socket() as second:
        for listener in (first, second):
            listener.bind(("127.0.0.10", 0))
            listener.listen(8)
        probes: list[float] = []
        ends: list[float] = []

        def open_silent(listener: socket.socket) -> Callable[[], None]:
            def call() -> None:
                with pytest.raises(talvex.CommTimeoutError):
                    talvex.open_net(*listener.getsockname())
                ends.append(time.monotonic())
            return call

        talvex.set_trace(lambda handle, event, data:
                         probes.append(time.monotonic()) if event == talvex.TraceEvent.SENT else None)
        try:
            assert run_together([open_silent(first), open_silent(second)]) == []
        finally:
            talvex.set_trace(None)
    # Links to two ports cannot replace each other, so neither open waits for the other:
    # both probes went out before either open gave up.
    assert len(probes) == 2 and max(probes) < min(ends)


def test_opens_and_closes_run_beside_calls_on_other_controllers(sim: Sim, slow: Sim) -> None:
    stop = threading.Event()
    with talvex.open_net(*slow.tcp[0]) as busy:
        answers: list[talvex.ControllerInfo] = []

        def keep_calling() -> None:
            while not stop.is_set():
                answers.append(busy.info())

        def open_and_close() -> None:
            try:
                for _ in range(5):
                    with talvex.open_serial(sim.ptys[0]) as other:
                        assert other.info() == talvex.ControllerInfo(1, 4, 2)
            finally:
                stop.set()

        assert run_together([keep_calling, open_and_close]) == []
    assert set(answers) <= {talvex.ControllerInfo(1, 4, 2)}


def test_a_replacement_waits_for_the_call_running_on_the_replaced_controller(slow: Sim) -> None:
    first = talvex.open_net(*slow.tcp[0])
    sent = threading.Event()
    results: list[bytes] = []
    # The frame is on its way, so the call holds the controller while its reply is delayed.
    talvex.set_trace(lambda handle, event, data: sent.set() if data[2:3] == b"R" else None)
    try:

        def slow_call() -> None:
            results.append(first.configuration())

        def replace() -> None:
            assert sent.wait(30), "the configuration frame never went out"
            talvex.open_net(*slow.tcp[0]).close()

        assert run_together([slow_call, replace]) == []
    finally:
        talvex.set_trace(None)
    assert len(results) == 1 and first.closed
    with pytest.raises(talvex.InvalidHandleError, match="replaced by a link to the same address"):
        first.info()
