"""The open controllers, so that the binding can tell a controller when the library
closed its link behind its back: a replacement, CloseComPort or a fork.

There is no lock over all calls: open and close calls run beside calls on other
links. This registry's own lock is held only while it is read or changed, never
during a call into the library.
"""

from __future__ import annotations

import os
import threading
import weakref
from contextlib import contextmanager
from typing import Callable, Generic, Iterator, Protocol, TypeVar

REPLACED = "closed: replaced by a link to the same address"
CLOSED_ALL_SERIAL = "closed: every serial link was closed"
FORKED = "closed: links do not survive a fork"


class Link(Protocol):
    """What the registry needs of a controller."""

    def _retire(self, reason: str) -> None: ...

    def _after_fork(self) -> None: ...


LinkT = TypeVar("LinkT", bound=Link)


class Links(Generic[LinkT]):
    """Weak references to the open controllers by handle; a dropped controller leaves."""

    def __init__(self) -> None:
        self._lock = threading.Lock()
        self._open: weakref.WeakValueDictionary[int, LinkT] = weakref.WeakValueDictionary()
        self._opening: dict[str, tuple[threading.Lock, int]] = {}

    def add(self, handle: int, controller: LinkT) -> None:
        """Records a new link. A controller still recorded under its handle lost its link
        to a replacement the library made, so it is retired."""
        with self._lock:
            stale = self._open.get(handle)
            self._open[handle] = controller
        if stale is not None and stale is not controller:
            stale._retire(REPLACED)

    def remove(self, handle: int, controller: LinkT) -> None:
        with self._lock:
            if self._open.get(handle) is controller:
                del self._open[handle]

    def retire(self, which: Callable[[LinkT], bool], reason: str) -> None:
        """Retires every open controller for which `which` is true; each waits for the call
        running on it, if any, to end."""
        with self._lock:
            chosen = [(handle, c) for handle, c in self._open.items() if which(c)]
            for handle, _ in chosen:
                del self._open[handle]
        for _, controller in chosen:
            controller._retire(reason)

    @contextmanager
    def opening(self, key: str) -> Iterator[None]:
        """Runs the opens of one address text one at a time, so that the binding knows which
        of them replaced which; opens of other texts run beside them."""
        with self._lock:
            lock, users = self._opening.get(key, (threading.Lock(), 0))
            self._opening[key] = (lock, users + 1)
        try:
            with lock:
                yield
        finally:
            with self._lock:
                lock, users = self._opening[key]
                if users == 1:
                    del self._opening[key]
                else:
                    self._opening[key] = (lock, users - 1)

    def after_fork(self) -> None:
        """In a child: new locks, since another thread may have held them at the fork, and
        every inherited controller closed, since its link belongs to the parent."""
        self._lock = threading.Lock()
        self._opening = {}
        inherited = list(self._open.values())
        self._open = weakref.WeakValueDictionary()
        for controller in inherited:
            controller._after_fork()


def reset_after_fork(reset: Callable[[], None]) -> None:
    """Calls `reset` in the child of every fork (where the system has fork)."""
    if hasattr(os, "register_at_fork"):
        os.register_at_fork(after_in_child=reset)
