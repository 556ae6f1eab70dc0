"""The memory budget the local worker processes share: pages in work never hold more than it
together, a page over it runs alone, and a worker that dies holding bytes gives them back."""

from __future__ import annotations

import multiprocessing
import os
import signal

import pytest

from velmora_ocr_core._batch import _LocalRunner, check_chunks
from velmora_ocr_core._budget import CHECK_BYTES_PER_PIXEL, MemoryBudget
from velmora_ocr_core._pages import DEFAULT_LIMITS

SIZES = [400, 600, 300, 1000, 5000, 0, 250, 700]


def _work(budget, slot, rounds, most, lock, alone_with_others):
    for i in range(rounds):
        need = SIZES[(slot + i) % len(SIZES)]
        with budget.admitted(slot, need) as held:
            with lock:
                most.value = max(most.value, budget.used())
                if held == budget.total and budget.pages() != 1:
                    alone_with_others.value += 1


def test_pages_in_work_in_several_processes_never_hold_more_than_the_budget():
    context = multiprocessing.get_context()
    budget = MemoryBudget(1000, 4, context)
    most, alone = context.Value("q", 0), context.Value("i", 0)
    lock = context.Lock()
    workers = [context.Process(target=_work, args=(budget, slot, 60, most, lock, alone))
               for slot in range(4)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join(timeout=60)
        assert worker.exitcode == 0
    assert 0 < most.value <= 1000
    assert alone.value == 0
    assert (budget.used(), budget.pages()) == (0, 0)


def _hold_and_die(budget, slot):
    with budget.admitted(slot, 900):
        os.kill(os.getpid(), signal.SIGKILL)


def test_what_a_dead_worker_held_is_given_back():
    context = multiprocessing.get_context()
    budget = MemoryBudget(1000, 2, context)
    worker = context.Process(target=_hold_and_die, args=(budget, 1))
    worker.start()
    worker.join(timeout=60)
    assert worker.exitcode == -signal.SIGKILL
    assert budget.used() == 900  # held by a process that is gone ...
    budget.release(1)  # ... until the runner gives its slot back
    with budget.admitted(0, 800) as held:
        assert held == 800


def test_a_worker_reads_each_page_within_its_admission(tmp_path):
    # The admission is asked for the page's bytes from its header, before it is decoded.
    from PIL import Image

    Image.new("L", (40, 30), 200).save(tmp_path / "page.png")
    asked = []

    class Admit:
        def __init__(self, need):
            asked.append(need)

        def __enter__(self):
            return asked[-1]

        def __exit__(self, *_):
            return False

    [(_, pages, [result])] = check_chunks([(0, str(tmp_path / "page.png"), 1, 1)], 15, None,
                                          None, DEFAULT_LIMITS, admit=Admit)
    assert result.error is None and pages == 1
    assert asked == [40 * 30 * (1 + 3 + CHECK_BYTES_PER_PIXEL)]


def test_the_local_runner_gives_a_dead_workers_slot_back():
    runner = _LocalRunner(2, (15, None, None, DEFAULT_LIMITS, None, None), 0)
    try:
        process, _ = runner._start()
        slot = runner.slots[process]
        runner.budget._held[slot] = 123  # as if the worker died holding a page's bytes
        process.kill()
        process.join()
        runner._free(process)
        assert runner.budget.used() == 0
        assert slot in runner.free_slots
    finally:
        runner.close([])


if __name__ == "__main__":
    pytest.main([__file__])
