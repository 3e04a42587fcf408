"""The library's threading rule, enforced.

A call on one handle holds that controller's lock. An open or close call must
run while no other call runs at all, so it takes the gate and then the lock of
every open controller, in handle order. Calls on different controllers thus
overlap, and each costs a single lock acquisition.
"""

from __future__ import annotations

import threading
from contextlib import ExitStack, contextmanager
from typing import Generic, Iterator, Protocol, TypeVar


class Guarded(Protocol):
    """What the gate needs of a controller."""

    @property
    def lock(self) -> threading.Lock: ...


GuardedT = TypeVar("GuardedT", bound=Guarded)


class Gate(Generic[GuardedT]):
    """Serialises open and close calls against every other call; knows the open controllers."""

    def __init__(self) -> None:
        self._lock = threading.Lock()
        self._open: dict[int, GuardedT] = {}

    @contextmanager
    def alone(self) -> Iterator[dict[int, GuardedT]]:
        """Holds the gate and every open controller's lock; yields the open controllers by handle.

        The caller may add and remove controllers in the mapping while it holds it.
        """
        with self._lock, ExitStack() as held:
            for handle in sorted(self._open):
                held.enter_context(self._open[handle].lock)
            yield self._open
