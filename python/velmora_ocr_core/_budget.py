"""The memory budget shared by a batch's local worker processes: a page is admitted by the bytes
its header says it needs before anything that grows with it is decoded."""

from __future__ import annotations

import contextlib
import multiprocessing
from collections.abc import Iterator

from ._pdf_child import CHECK_BYTES_PER_PIXEL

__all__ = ["CHECK_BYTES_PER_PIXEL", "TRIM_ABOVE", "MemoryBudget"]

#: A worker gives its freed memory back to the system after a page that needed more than this,
#: so that what it keeps for the next page (see ALLOCATOR_ENVIRONMENT) stays a fixed amount
#: beside the pages in work.
TRIM_ABOVE = 256 << 20


class MemoryBudget:
    """The bytes that pages in work in several processes may take together.

    Each worker process has a slot and checks one page at a time. A page is admitted once its
    bytes fit beside the pages in work; a page asking for the whole budget or more waits until it
    is alone. The process that made the budget gives back the slot of a worker that died while
    it held bytes (``release``), so a crash holds nothing for ever.
    """

    def __init__(self, total: int, slots: int, context=None) -> None:
        if total <= 0 or slots <= 0:
            raise ValueError(f"a budget needs bytes and slots, got {total} and {slots}")
        context = context or multiprocessing.get_context()
        self.total = total
        self._condition = context.Condition()
        self._held = context.Array("q", [-1] * slots, lock=False)  # -1: nothing held

    def used(self) -> int:
        with self._condition:
            return sum(bytes_ for bytes_ in self._held if bytes_ >= 0)

    def pages(self) -> int:
        with self._condition:
            return sum(1 for bytes_ in self._held if bytes_ >= 0)

    @contextlib.contextmanager
    def admitted(self, slot: int, need: int) -> Iterator[int]:
        """Holds min(need, total) bytes in ``slot`` while the block runs."""
        need = max(0, min(int(need), self.total))
        with self._condition:
            def fits() -> bool:
                held = [bytes_ for bytes_ in self._held if bytes_ >= 0]
                if not held:
                    return True
                return (need < self.total and self.total not in held
                        and sum(held) + need <= self.total)

            self._condition.wait_for(fits)
            self._held[slot] = need
        try:
            yield need
        finally:
            self.release(slot)

    def release(self, slot: int) -> None:
        """Gives back what ``slot`` holds (nothing when it holds nothing)."""
        with self._condition:
            self._held[slot] = -1
            self._condition.notify_all()
