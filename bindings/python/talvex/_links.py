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
from typing import Callable, Generic, Iterator, Optional, Protocol, TypeVar

REPLACED = "closed: replaced by a link to the same address"
CLOSED_ALL_SERIAL = "closed: every serial link was closed"
FORKED = "closed: links do not survive a fork"


class Link(Protocol):
    """What the registry needs of a controller."""

    def _retire(self, reason: str) -> None: ...

    def _after_fork(self) -> None: ...


LinkT = TypeVar("LinkT", bound=Link)


class _Opening:
    """The opens running on one address text: per address and port, or per address text."""

    def __init__(self) -> None:
        self.whole_address = False
        self.ports: set[int] = set()
        self.users = 0

    def busy(self, port: Optional[int]) -> bool:
        if self.whole_address:
            return True
        return bool(self.ports) if port is None else port in self.ports


class Links(Generic[LinkT]):
    """Weak references to the open controllers by handle; a dropped controller leaves."""

    def __init__(self) -> None:
        self._lock = threading.Lock()
        self._changed = threading.Condition(self._lock)
        self._open: weakref.WeakValueDictionary[int, LinkT] = weakref.WeakValueDictionary()
        self._opening: dict[str, _Opening] = {}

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
    def opening(self, host: str, port: Optional[int]) -> Iterator[None]:
        """Keeps apart the opens that may replace each other's links, so that the binding knows
        which replaced which: an open per address and port (`port`) waits for another on the
        same port, an open per address text (`port` None) for every open on that text. Opens
        to other ports or other texts run beside them."""
        with self._changed:
            entry = self._opening.setdefault(host, _Opening())
            entry.users += 1
            while entry.busy(port):
                self._changed.wait()
            if port is None:
                entry.whole_address = True
            else:
                entry.ports.add(port)
        try:
            yield
        finally:
            with self._changed:
                if port is None:
                    entry.whole_address = False
                else:
                    entry.ports.discard(port)
                entry.users -= 1
                if not entry.users:
                    del self._opening[host]
                self._changed.notify_all()

    def after_fork(self) -> None:
        """In a child: new locks, since another thread may have held them at the fork, and
        every inherited controller closed, since its link belongs to the parent."""
        self._lock = threading.Lock()
        self._changed = threading.Condition(self._lock)
        self._opening = {}
        inherited = list(self._open.values())
        self._open = weakref.WeakValueDictionary()
        for controller in inherited:
            controller._after_fork()


def reset_after_fork(reset: Callable[[], None]) -> None:
    """Calls `reset` in the child of every fork (where the system has fork)."""
    if hasattr(os, "register_at_fork"):
        os.register_at_fork(after_in_child=reset)
