"""check_files gives every page once, in input order, with the results of analyze on the page:
serially, on local processes and on a Dask cluster, also when a worker process dies."""

from __future__ import annotations

import os
import signal
import socket
import time
from pathlib import Path

import pytest
from distributed import Client, LocalCluster

import fault_injection
import page_files as files
import velmora_ocr_core._batch as batch
from velmora_ocr_core import (
    AssessSettings,
    Mode,
    PageResult,
    SchedulerUnreachableError,
    Settings,
    analyze,
    check_files,
    connect,
    open_pages,
    to_array,
)

TIFF_PAGES = 9  # the first page alone, then chunks of 4, 4: every way a file is split


@pytest.fixture(scope="module")
def inputs(tmp_path_factory) -> list[str]:
    """Good files of every kind mixed with a missing, a damaged and a non-image one."""
    root = tmp_path_factory.mktemp("batch")
    pages = files.gray_pages(TIFF_PAGES + 3)
    (root / "notes.txt").write_text("not an image\n")
    made = [
        files.write_png(root / "a.png", pages[0]),
        files.write_tiff(root / "scan.tif", pages[1:TIFF_PAGES + 1]),
        root / "missing.png",
        files.write_damaged(root / "cut.png"),
        files.write_pdf(root / "doc.pdf", [(72, 72), (100, 50)]),
        root / "notes.txt",
        files.write_png(root / "b.png", pages[-2]),
        files.write_tiff(root / "one.tif", pages[-1:]),
    ]
    return [str(path) for path in made]


def expected_results(paths: list[str], mode=Mode.ALL, settings=None) -> list[tuple]:
    """Path, page, size and the analysis of every page that opens, straight from open_pages."""
    expected = []
    for path in paths:
        if not Path(path).exists() or path.endswith((".txt", "cut.png")):
            continue
        for number, image in open_pages(path):
            pixels = to_array(image)
            analysis = analyze(pixels, mode, settings)
            expected.append((path, number, pixels.shape[0], pixels.shape[1],
                             analysis.defects, analysis.scores))
    return expected


def good(results: list[PageResult]) -> list[tuple]:
    return [(r.path, r.page, r.rows, r.cols, r.defects, r.scores) for r in results if not r.error]


@pytest.fixture(scope="module")
def serial(inputs) -> list[PageResult]:
    return list(check_files(inputs, jobs=1))


def test_serial_run_gives_every_page_and_the_errors_in_order(inputs, serial):
    assert good(serial) == expected_results(inputs)
    names = [(Path(r.path).name, r.page) for r in serial]
    assert names == [("a.png", 1)] + [("scan.tif", n) for n in range(1, TIFF_PAGES + 1)] + [
        ("missing.png", None), ("cut.png", 1), ("doc.pdf", 1), ("doc.pdf", 2),
        ("notes.txt", None), ("b.png", 1), ("one.tif", 1)]
    errors = {Path(r.path).name: r.error for r in serial if r.error}
    assert errors.keys() == {"missing.png", "cut.png", "notes.txt"}
    assert errors["missing.png"] == "cannot open: No such file or directory"
    assert all(r.rows is None and r.scores is None for r in serial if r.error)
    assert {r.channels for r in serial if not r.error} == {1, 3}  # gray scans, RGB PDF pages


def test_settings_and_mode_reach_the_pages(inputs):
    settings = Settings(dark_block=10, blur_threshold=1e9)
    run = list(check_files(inputs, mode=Mode.DARK, settings=settings, jobs=1))
    assert good(run) == expected_results(inputs, Mode.DARK, settings)


@pytest.mark.parametrize("jobs", [2, None], ids=["two-processes", "one-per-core"])
def test_local_processes_equal_the_serial_run(inputs, serial, jobs):
    assert list(check_files(iter(inputs * 3), jobs=jobs)) == serial * 3


def test_local_worker_death_is_retried(inputs, serial, tmp_path, monkeypatch):
    marker = tmp_path / "killed"
    monkeypatch.setattr(batch, "_check_page",
                        fault_injection.killing_check_page(inputs[1], str(marker)))
    # The pool's processes are forked from this one and inherit the patched function.
    assert list(check_files(inputs, jobs=2)) == serial
    assert marker.exists()


def test_file_killing_its_workers_every_time_is_an_error_alone(inputs, monkeypatch):
    def always_die(path, number, *rest):
        if path == inputs[0]:
            os.kill(os.getpid(), signal.SIGKILL)
        return original(path, number, *rest)

    original = batch._check_page
    monkeypatch.setattr(batch, "_check_page", always_die)
    results = list(check_files(inputs[:2], jobs=2, retries=1))
    assert (results[0].path, results[0].page) == (inputs[0], None)
    assert results[0].error == "the worker process checking this file ended (signal 9) 2 times"
    assert [r.page for r in results[1:]] == list(range(1, TIFF_PAGES + 1))


@pytest.fixture(scope="module")
def cluster():
    with LocalCluster(n_workers=3, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address="127.0.0.1:0") as local:
        yield local


def test_cluster_equals_the_serial_run(cluster, inputs, serial):
    with Client(cluster) as client:
        assert list(check_files(inputs * 2, client=client)) == serial * 2
    # A scheduler address works as well as a client.
    assert list(check_files(inputs, client=cluster.scheduler_address)) == serial
    # The verdict's preset reaches the workers as it is.
    deep = AssessSettings(engine="deep", max_skew_degrees=2)
    expected = list(check_files(inputs, jobs=1, assess_settings=deep))
    assert [r.assessment for r in expected] != [r.assessment for r in serial]
    assert list(check_files(inputs, client=cluster.scheduler_address,
                            assess_settings=deep)) == expected


def test_cluster_worker_death_costs_nothing_but_time(cluster, inputs, serial, tmp_path):
    marker = tmp_path / "killed"
    with Client(cluster) as client:
        client.register_worker_plugin(fault_injection.KillOnce(inputs[1], str(marker)))
        try:
            assert list(check_files(inputs, client=client)) == serial
        finally:
            client.unregister_worker_plugin(fault_injection.KillOnce.name)
        assert marker.exists()
        # The nanny starts a new worker; on a loaded machine a worker's start takes a minute or more.
        client.wait_for_workers(3, timeout=300)


def free_port() -> int:
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def test_unreachable_scheduler_is_one_clear_error(inputs):
    address = f"tcp://127.0.0.1:{free_port()}"
    started = time.monotonic()
    with pytest.raises(SchedulerUnreachableError) as raised:
        connect(address, timeout=2)
    assert time.monotonic() - started < 10
    assert str(raised.value).startswith(f"cannot reach the Dask scheduler at {address} within 2 s")


def test_stopping_early_ends_the_worker_processes(inputs):
    import multiprocessing

    results = check_files(inputs * 20, jobs=2)
    assert next(results).path == inputs[0]
    results.close()  # the caller stops: busy workers are killed, idle ones told to end
    assert [p for p in multiprocessing.active_children() if p.name.startswith("velmora-")] == []


def test_losing_the_scheduler_is_one_clear_error(inputs):
    cluster = LocalCluster(n_workers=1, threads_per_worker=1, processes=True, host="127.0.0.1",
                           dashboard_address="127.0.0.1:0")
    address = cluster.scheduler_address
    with Client(cluster) as client:
        results = check_files(inputs * 30, client=client)
        next(results)
        cluster.close()
        started = time.monotonic()
        with pytest.raises(SchedulerUnreachableError,
                           match=f"lost the Dask scheduler at {address} during the batch"):
            list(results)
        assert time.monotonic() - started < 60


def test_a_file_of_many_pages_is_cut_into_few_tasks(tmp_path, monkeypatch):
    """Each task opens the file and seeks to its first page, so a file of many pages goes out
    in as many tasks as can be in flight, not in tasks of 4: every page once, in order."""
    pages = [page[:16, :16].copy() for page in files.gray_pages(3)] * 20  # 60 pages
    path = files.write_tiff(tmp_path / "long.tif", pages)
    opened = []
    real = batch.check_chunks

    def counting(chunks, *args):
        opened.extend((first, count) for _, _, first, count in chunks)
        return real(chunks, *args)

    monkeypatch.setattr(batch, "check_chunks", counting)
    results = [r.page for r in batch._scheduled(iter([(0, str(path))]), _Inline())]
    assert results == list(range(1, 61))
    # The first page alone, then the other 59 in chunks of ceil(59 / 2) = 30 (two in flight).
    assert opened == [(1, 1), (2, 30), (32, 29)]


class _Inline(batch._Runner):
    """Runs each task at once in this process, two in flight."""

    def __init__(self) -> None:
        self.in_flight, self.done, self.number = 2, {}, 0

    def submit(self, chunks):
        self.number += 1
        self.done[self.number] = batch.check_chunks(chunks, 0, None, 300, batch.DEFAULT_LIMITS)
        return self.number

    def wait(self, futures):
        return set(futures)

    def result(self, future):
        return "done", self.done.pop(future)
