"""check_files: every page of many files checked on this machine's cores or on a Dask cluster."""

from __future__ import annotations

import asyncio
import concurrent.futures
import ctypes
import multiprocessing
import multiprocessing.connection
import os
from collections import deque
from collections.abc import Iterable, Iterator
from dataclasses import dataclass, field
from typing import Any, Callable, Optional, Union

from ._assess import assess
from ._budget import TRIM_ABOVE, MemoryBudget
from ._detect import analyze
from ._pages import DEFAULT_LIMITS, Limits, document
from ._pillow import to_array
from ._types import AssessSettings, Assessment, Defect, Mode, Scores, Settings

#: Pages a task checks at most: a file's first page alone, or up to this many of its later pages.
PAGES_PER_TASK = 4

#: Seconds connect() waits for a scheduler before it gives up.
CONNECT_TIMEOUT = 10.0


@dataclass(frozen=True)
class PageResult:
    """One page of one input file, or the file itself when it could not be opened.

    ``page`` counts from 1; it is None, like ``rows``, ``cols`` and ``scores``, when the file
    could not be read at all (``error`` then says why). A page that could not be decoded or
    checked has its number and ``error``. ``channels`` is 1 for gray pages and 3 for colour
    ones, as the tool reports them, and ``pages`` the number of pages of the file. For a PDF
    page, ``source`` is "image" (checked at its one image's own pixels) or "rendered", and
    ``dpi`` that image's resolution or the rendering's; both are None for other formats.
    ``assessment`` is the page's verdict (ready or retake, why, the measures and located
    findings), None where ``scores`` is. ``outputs`` is what the ``page_hook`` of check_files
    reported for the page (empty without one).
    """

    path: str
    page: Optional[int]
    rows: Optional[int]
    cols: Optional[int]
    defects: list[Defect] = field(default_factory=list)
    scores: Optional[Scores] = None
    error: Optional[str] = None
    channels: Optional[int] = None
    pages: Optional[int] = None
    source: Optional[str] = None
    dpi: Optional[float] = None
    assessment: Optional[Assessment] = None
    outputs: dict = field(default_factory=dict, compare=False)


class SchedulerUnreachableError(ConnectionError):
    """The Dask scheduler did not answer at the given address within the time allowed."""


def connect(address: str, timeout: float = CONNECT_TIMEOUT):
    """A distributed.Client for the scheduler at ``address``, or SchedulerUnreachableError
    naming the address after at most ``timeout`` seconds."""
    from distributed import Client

    try:
        return Client(address, timeout=timeout)
    except (OSError, TimeoutError) as error:
        raise SchedulerUnreachableError(
            f"cannot reach the Dask scheduler at {address} within {timeout:g} s ({error})"
        ) from None


def check_files(
    paths: Iterable[Union[str, os.PathLike]],
    *,
    mode: Union[Mode, int] = Mode.ALL,
    settings: Optional[Settings] = None,
    client: Any = None,
    retries: int = 2,
    jobs: Optional[int] = None,
    dpi: Optional[int] = None,
    limits: Limits = DEFAULT_LIMITS,
    assess_settings: Optional[AssessSettings] = None,
    page_hook: Optional[Callable[[PageResult, Any], PageResult]] = None,
) -> Iterator[PageResult]:
    """Checks every page of every file and yields one PageResult per page, in input order.

    Runs on this machine's processors (``jobs`` processes, default one per core; ``jobs=1``
    runs in this process) when ``client`` is None, else on the Dask cluster of ``client`` (a
    distributed.Client, or a scheduler address to connect to). Files go out in tasks of a few
    pages and at most about twice as many tasks as there are workers are in flight, so any
    number of paths (an iterator too) takes bounded memory. Workers open the files themselves:
    the paths must be valid where they run. Only results come back, never pixels.

    Each page is held to ``limits`` (pixels, memory, and the timeout of a PDF page, rendered in
    a child process; see Limits). A file or page that cannot be read, or that is over a limit,
    becomes a result with ``error`` set. A task whose worker
    process dies runs again on another worker (locally up to ``retries`` more times; on a
    cluster as the scheduler decides, with Dask's ``retries`` for other failures), so every page
    comes out exactly once.

    Every page also gets its verdict (``PageResult.assessment``) at ``assess_settings`` (None:
    the library's defaults).

    PDF pages are read at their own resolution unless ``dpi`` renders every page at that many
    dots per inch (see open_pages); ``source`` and ``dpi`` of each result say how.

    ``page_hook``, when given, runs where each page was checked, with its result and pixels (the
    array analyze took), and gives the result to yield; it must be picklable for worker
    processes (a module-level function or a frozen dataclass instance) and catch its own errors.
    """
    if settings is not None and not isinstance(settings, Settings):
        raise TypeError(f"settings must be a Settings or None, got {type(settings).__name__}")
    if not isinstance(limits, Limits):
        raise TypeError(f"limits must be a Limits, got {type(limits).__name__}")
    if assess_settings is not None and not isinstance(assess_settings, AssessSettings):
        raise TypeError("assess_settings must be an AssessSettings or None, got "
                        f"{type(assess_settings).__name__}")
    options = (int(mode), settings, dpi, limits, assess_settings, page_hook)
    files = ((index, os.fspath(path)) for index, path in enumerate(paths))
    if client is None and jobs == 1:
        for _, path in files:
            yield from check_file(path, *options)
        return
    if isinstance(client, str):
        owned = connect(client)
        try:
            yield from _scheduled(files, _DaskRunner(owned, options, retries))
        finally:
            owned.close()
    elif client is not None:
        yield from _scheduled(files, _DaskRunner(client, options, retries))
    else:
        yield from _scheduled(files, _LocalRunner(jobs, options, retries))


def check_file(path: str, mode: int = Mode.ALL, settings: Optional[Settings] = None,
               dpi: Optional[int] = None, limits: Limits = DEFAULT_LIMITS,
               assess_settings: Optional[AssessSettings] = None,
               page_hook: Optional[Callable] = None) -> Iterator[PageResult]:
    """Every page of one file, in order; a file that cannot be read gives one error result."""
    for _, _, results in check_chunks([(0, path, 1, None)], mode, settings, dpi, limits,
                                      assess_settings, page_hook):
        yield from results


# A chunk of work: (file index, path, first page, number of pages or None for all of them).
Chunk = tuple[int, str, int, Optional[int]]


def check_chunks(chunks: list[Chunk], mode: int, settings: Optional[Settings],
                 dpi: Optional[int], limits: Limits = DEFAULT_LIMITS,
                 assess_settings: Optional[AssessSettings] = None,
                 page_hook: Optional[Callable] = None, admit: Optional[Callable] = None
                 ) -> list[tuple[int, Optional[int], list[PageResult]]]:
    """The task a worker runs: (file index, the file's page count, results) per chunk.

    The page count is None when the file could not be opened (its one result says why).
    ``admit``, when given, is the shared memory budget's admission: admit(bytes) holds a page's
    bytes (from its header) while it is read and checked.
    """
    done = []
    for index, path, first, count in chunks:
        try:
            opened = document(path, dpi, limits)
            pages, page = opened.__enter__()
        except Exception as error:  # any reader failure is this file's result, not the batch's
            done.append((index, None, [PageResult(path, None, None, None, error=describe(error))]))
            continue
        if pages < 1:
            opened.__exit__(None, None, None)
            done.append((index, None, [PageResult(path, None, None, None,
                                                  error="the file has no pages")]))
            continue
        try:
            last = pages if count is None else min(pages, first + count - 1)
            results = [_check_page(path, number, pages, page, mode, settings, assess_settings,
                                   page_hook, admit) for number in range(first, last + 1)]
        finally:
            opened.__exit__(None, None, None)
        done.append((index, pages, results))
    return done


def _check_page(path: str, number: int, pages: int, page, mode: int,
                settings: Optional[Settings],
                assess_settings: Optional[AssessSettings] = None,
                page_hook: Optional[Callable] = None,
                admit: Optional[Callable] = None) -> PageResult:
    if admit is None:
        return _checked_page(path, number, pages, page, mode, settings, assess_settings,
                             page_hook)
    need = getattr(page, "need", None)
    with admit(need(number) if need is not None else 0) as held:
        result = _checked_page(path, number, pages, page, mode, settings, assess_settings,
                               page_hook)
        if held > TRIM_ABOVE:
            _trim()
    return result


def _trim() -> None:
    """This process's freed memory back to the system (glibc; elsewhere nothing)."""
    try:
        ctypes.CDLL(None).malloc_trim(0)
    except (OSError, AttributeError):
        pass


def _checked_page(path: str, number: int, pages: int, page, mode: int,
                  settings: Optional[Settings], assess_settings: Optional[AssessSettings],
                  page_hook: Optional[Callable]) -> PageResult:
    try:
        image = page(number, keep=False)
        info = getattr(image, "info", {})
        source, dpi = info.get("velmora_source"), info.get("dpi", (None,))[0]
        pixels = to_array(image)
        analysis = analyze(pixels, mode, settings)
        verdict = assess(pixels, assess_settings)
    except Exception as error:  # a damaged page is one error; the file's other pages go on
        return PageResult(path, number, None, None, error=describe(error), pages=pages)
    rows, cols = pixels.shape[:2]
    channels = 1 if pixels.ndim == 2 else pixels.shape[2]
    result = PageResult(path, number, rows, cols, analysis.defects, analysis.scores,
                        channels=channels, pages=pages, source=source,
                        dpi=dpi if source is not None else None, assessment=verdict)
    return result if page_hook is None else page_hook(result, pixels)


def describe(error: BaseException) -> str:
    """One line saying why a file or page could not be checked, without the path."""
    if isinstance(error, OSError) and error.strerror:
        return f"cannot open: {error.strerror}"
    text = str(error).replace("\n", " ").strip()
    return text or type(error).__name__


class _Runner:
    """Runs tasks somewhere and tells when they are done.

    result(future) gives ("done", outcome) or, once the task has failed beyond its retries,
    ("failed", reason).
    """

    in_flight: int

    def submit(self, chunks: list[Chunk]) -> Any: ...

    def wait(self, futures: set) -> set: ...

    def result(self, future) -> tuple[str, Any]: ...

    def close(self, running: list) -> None:
        """Ends the work: ``running`` are the tasks still out when the caller stopped early."""


def _scheduled(files: Iterator[tuple[int, str]], runner: _Runner) -> Iterator[PageResult]:
    """Feeds chunks to the runner and yields the pages in input order as they complete.

    A file's first page goes out with the first pages of a few other files; once its page count
    is known, its later pages follow in chunks (see _step), ahead of new files so that the
    results waiting for their turn stay few.
    """
    continuations: deque[Chunk] = deque()
    expected: dict[int, Optional[int]] = {}  # file index -> page count (None: opening failed)
    received: dict[int, dict[int, PageResult]] = {}
    paths: dict[int, str] = {}
    running: dict[Any, list[Chunk]] = {}
    next_file = 0
    exhausted = False

    def next_task() -> Optional[list[Chunk]]:
        nonlocal exhausted
        if continuations:
            return [continuations.popleft()]
        chunks = []
        while not exhausted and len(chunks) < PAGES_PER_TASK:
            item = next(files, None)
            if item is None:
                exhausted = True
            else:
                paths[item[0]] = item[1]
                chunks.append((item[0], item[1], 1, 1))
        return chunks or None

    try:
        while True:
            while len(running) < runner.in_flight:
                task = next_task()
                if task is None:
                    break
                running[runner.submit(task)] = task
            if not running:
                yield from _incomplete(expected, received, paths)
                break
            for future in runner.wait(set(running)):
                task = running.pop(future)
                state, outcome = runner.result(future)
                if state == "failed" and len(task) > 1:
                    # One file may be what kills its workers: each file of the task on its own.
                    continuations.extendleft(reversed(task))
                    continue
                if state == "failed":
                    outcome = _failed(task, outcome)
                for index, pages, results in outcome:
                    store = received.setdefault(index, {})
                    for result in results:
                        store[result.page or 1] = result
                    if index not in expected:
                        expected[index] = pages
                        step = _step(pages or 1, runner.in_flight)
                        later = [(index, paths[index], first, min(step, pages - first + 1))
                                 for first in range(2, (pages or 1) + 1, step)]
                        continuations.extendleft(reversed(later))
            # Everything complete at the head of the input goes out now.
            while next_file in expected and len(received[next_file]) >= (expected[next_file] or 1):
                pages = received.pop(next_file)
                del expected[next_file]
                paths.pop(next_file, None)
                for number in sorted(pages):
                    yield pages[number]
                next_file += 1
    finally:
        runner.close(list(running))


def _step(pages: int, in_flight: int) -> int:
    """Pages per task after a file's first: PAGES_PER_TASK, or more for a file of many pages, cut
    into no more tasks than can be in flight. A task opens the file and seeks to its first page
    (Pillow walks a TIFF's directories from the start, PyMuPDF parses the document), which costs
    in proportion to the file: so many pages cost about as many times one page."""
    return max(PAGES_PER_TASK, -(-(pages - 1) // max(1, in_flight)))


def _incomplete(expected: dict, received: dict, paths: dict) -> Iterator[PageResult]:
    """What is left when all work is done: only files whose page count changed between tasks
    (a file rewritten during the batch); the missing pages become errors."""
    for index in sorted(expected):
        pages = received.pop(index, {})
        for number in range(1, (expected[index] or 1) + 1):
            yield pages.get(number) or PageResult(paths[index], number, None, None,
                                                  error="the file changed during the batch",
                                                  pages=expected[index])


def _failed(task: list[Chunk], reason: str) -> list:
    """Error results for the pages of a task that failed beyond its retries."""
    outcome = []
    for index, path, first, count in task:
        if first == 1:  # the file's first chunk: its page count is unknown
            outcome.append((index, None, [PageResult(path, None, None, None, error=reason)]))
        else:
            outcome.append((index, None, [PageResult(path, number, None, None, error=reason,
                                                     pages=first + (count or 1) - 1)
                                          for number in range(first, first + (count or 1))]))
    return outcome


class _LocalRunner(_Runner):
    """Worker processes on this machine, one task each at a time, so that when one dies its task
    is known: that task alone is run again in a new process, up to ``retries`` times."""

    def __init__(self, jobs: Optional[int], options: tuple, retries: int) -> None:
        if jobs is None:
            jobs = (len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity")
                    else os.cpu_count() or 1)
        if jobs < 1:
            raise ValueError(f"jobs must be at least 1, got {jobs}")
        self.jobs, self.options, self.retries = jobs, options, retries
        self.in_flight = 2 * jobs  # a task waits ready for each worker
        self.context = multiprocessing.get_context()
        # The workers' pages together within the limits' memory, each worker in a slot.
        self.budget = MemoryBudget(options[3].max_memory, jobs, self.context)
        self.free_slots = list(range(jobs))
        self.slots: dict[Any, int] = {}  # process -> slot
        self.idle: list[tuple[Any, Any]] = []  # (process, connection)
        self.busy: dict[Any, tuple[Any, int]] = {}  # connection -> (process, task number)
        self.waiting: deque[int] = deque()
        self.tasks: dict[int, list] = {}  # number -> [chunks, deaths]
        self.done: dict[int, tuple[str, Any]] = {}
        self.started = 0
        self.submitted = 0

    def submit(self, chunks: list[Chunk]) -> Any:
        number = self.submitted
        self.submitted += 1
        self.tasks[number] = [chunks, 0]
        self.waiting.append(number)
        return number

    def wait(self, futures: set) -> set:
        while not futures & self.done.keys():
            self._dispatch()
            sentinels = {process.sentinel: c for c, (process, _) in self.busy.items()}
            ready = multiprocessing.connection.wait(list(self.busy) + list(sentinels))
            for connection in {sentinels.get(item, item) for item in ready}:
                process, number = self.busy.pop(connection)
                try:
                    outcome = connection.recv()
                except (EOFError, OSError):  # the process died with the task
                    process.join()
                    connection.close()
                    self._free(process)
                    self._died(number, process.exitcode)
                else:
                    self.idle.append((process, connection))
                    del self.tasks[number]
                    self.done[number] = ("done", outcome)
        return futures & self.done.keys()

    def result(self, future) -> tuple[str, Any]:
        return self.done.pop(future)

    def _died(self, number: int, exitcode: Optional[int]) -> None:
        task = self.tasks[number]
        task[1] += 1
        if task[1] > self.retries:
            del self.tasks[number]
            how = f"signal {-exitcode}" if exitcode and exitcode < 0 else f"status {exitcode}"
            self.done[number] = ("failed", f"the worker process checking this file ended "
                                 f"({how}) {task[1]} times")
        else:
            self.waiting.appendleft(number)

    def _dispatch(self) -> None:
        while self.waiting and (self.idle or len(self.busy) < self.jobs):
            process, connection = self.idle.pop() if self.idle else self._start()
            if not process.is_alive():  # ended after its last result: replace it
                connection.close()
                self._free(process)
                process, connection = self._start()
            number = self.waiting.popleft()
            connection.send(self.tasks[number][0])
            self.busy[connection] = (process, number)

    def _free(self, process) -> None:
        """A worker's slot back, and the bytes it held when it died."""
        slot = self.slots.pop(process, None)
        if slot is not None:
            self.budget.release(slot)
            self.free_slots.append(slot)

    def _start(self) -> tuple[Any, Any]:
        ours, theirs = self.context.Pipe()
        slot = self.free_slots.pop()
        process = self.context.Process(target=_serve,
                                       args=(theirs, self.options, self.budget, slot),
                                       daemon=True, name=f"velmora-check-{self.started}")
        process.start()
        self.slots[process] = slot
        theirs.close()
        self.started += 1
        return process, ours

    def close(self, running: list) -> None:
        """Idle workers are told to end; busy ones (the caller stopped early) are killed."""
        for process, connection in self.idle:
            try:
                connection.send(None)
            except OSError:
                pass
        for connection, (process, _) in self.busy.items():
            process.kill()
        for process, connection in self.idle + [(p, c) for c, (p, _) in self.busy.items()]:
            process.join(timeout=5)
            if process.is_alive():
                process.kill()
                process.join()
            connection.close()
        self.idle, self.busy = [], {}


#: Allocator settings that keep a worker's page-sized buffers (tens of megabytes each) for the
#: next page instead of mapping and faulting them in afresh: about half of a 12-megapixel JPEG
#: page's time otherwise. The environment variables set them for any process (see the docs).
ALLOCATOR_ENVIRONMENT = {
    "MALLOC_MMAP_THRESHOLD_": str(256 << 20),
    "MALLOC_TRIM_THRESHOLD_": str(512 << 20),
    "PILLOW_BLOCKS_MAX": "8",  # Pillow's 16 MB blocks kept once freed: 128 MB at most
}


def tune_allocators() -> None:
    """ALLOCATOR_ENVIRONMENT in this running process (glibc through mallopt, and Pillow); the
    local worker processes call it, as they are this module's own."""
    from PIL import Image

    Image.core.set_blocks_max(int(ALLOCATOR_ENVIRONMENT["PILLOW_BLOCKS_MAX"]))
    try:
        libc = ctypes.CDLL(None)
        mallopt = libc.mallopt
    except (OSError, AttributeError):
        return  # not glibc: its defaults stay
    m_trim_threshold, m_mmap_threshold = -1, -3
    mallopt(m_mmap_threshold, int(ALLOCATOR_ENVIRONMENT["MALLOC_MMAP_THRESHOLD_"]))
    mallopt(m_trim_threshold, int(ALLOCATOR_ENVIRONMENT["MALLOC_TRIM_THRESHOLD_"]))


def _serve(connection, options: tuple, budget: Optional[MemoryBudget] = None,
           slot: int = 0) -> None:
    """A local worker process: checks the chunks it is sent until it is sent None, each page
    within the shared budget."""
    tune_allocators()
    admit = None if budget is None else (lambda need: budget.admitted(slot, need))
    while True:
        chunks = connection.recv()
        if chunks is None:
            return
        connection.send(check_chunks(chunks, *options, admit=admit))


class _DaskRunner(_Runner):
    """Tasks on a Dask cluster. The scheduler itself sends a task whose worker died to another
    worker; ``retries`` covers tasks that fail in other ways. Losing the scheduler ends the
    batch with SchedulerUnreachableError (the client cancels every task then)."""

    def __init__(self, client: Any, options: tuple, retries: int) -> None:
        self.client, self.options, self.retries = client, options, retries
        self.address = client.scheduler.address
        workers = sum(client.nthreads().values())
        self.in_flight = max(2, 2 * workers)

    def submit(self, chunks: list[Chunk]) -> Any:
        return self.client.submit(check_chunks, chunks, *self.options, retries=self.retries,
                                  pure=False)

    def wait(self, futures: set) -> set:
        from distributed import wait

        try:
            return set(wait(list(futures), return_when="FIRST_COMPLETED").done)
        except (asyncio.CancelledError, concurrent.futures.CancelledError):
            raise self._lost() from None

    def result(self, future) -> tuple[str, Any]:
        if future.cancelled():
            raise self._lost()
        try:
            return "done", future.result()
        except Exception as error:  # beyond its retries: its pages become error results
            return "failed", f"the task failed on the cluster: {type(error).__name__}: {error}"

    def close(self, running: list) -> None:
        if running and self.client.status == "running":
            self.client.cancel(running)

    def _lost(self) -> SchedulerUnreachableError:
        return SchedulerUnreachableError(
            f"lost the Dask scheduler at {self.address} during the batch")
