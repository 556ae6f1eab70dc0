"""python3 -m velmora_ocr_core check: folders walked, JSON Lines per page, one-line errors and
exit statuses like the velmora-ocr tool's, locally and with --scheduler (test_tool_agreement
compares the output with the tool's itself)."""

from __future__ import annotations

import json
import os
import re
import socket
import subprocess
import sys
import time
from pathlib import Path

import pytest
from distributed import LocalCluster

import page_files as files
from velmora_ocr_core import check_files
from velmora_ocr_core._command import json_line

REPO = Path(__file__).resolve().parent.parent.parent
PROG = "python3 -m velmora_ocr_core"


def run(*args: str, cwd: Path = REPO, timeout: float = 120) -> subprocess.CompletedProcess:
    env = dict(os.environ, PYTHONPATH=str(REPO / "python"))  # this package, not an installed one
    return subprocess.run([sys.executable, "-m", "velmora_ocr_core", *args], cwd=cwd, env=env,
                          capture_output=True, text=True, timeout=timeout)


@pytest.fixture(scope="module")
def folder(tmp_path_factory) -> Path:
    """a.png, sub/b.tif (two pages), sub/c.png, and what a walk must leave out: a hidden file,
    a file that is not an image, and a link back up the tree."""
    root = tmp_path_factory.mktemp("folder")
    (root / "sub").mkdir()
    pages = files.gray_pages(4)
    files.write_png(root / "a.png", pages[0])
    files.write_tiff(root / "sub" / "b.tif", pages[1:3])
    files.write_png(root / "sub" / "c.png", pages[3])
    files.write_png(root / ".hidden.png", pages[0])
    (root / "sub" / "notes.txt").write_text("not an image\n")
    (root / "sub" / "loop").symlink_to(root)
    return root


def test_folders_are_walked_in_order(folder):
    done = run("check", "--jsonl", "-j", "2", str(folder))
    assert done.returncode == 0, done.stderr
    lines = [json.loads(line) for line in done.stdout.splitlines()]
    assert [(Path(line["path"]).relative_to(folder).as_posix(), line["page"]) for line in lines] \
        == [("a.png", 1), ("sub/b.tif", 1), ("sub/b.tif", 2), ("sub/c.png", 1)]
    assert done.stderr == f"{PROG}: {folder}/sub/loop: symbolic link loop, not followed\n"
    text = run("check", str(folder)).stdout.splitlines()
    summary = re.fullmatch(r"4 pages in 3 files: 4 with defects, 0 clean, 0 not checked; "
                           r"(\d) ready, (\d) to retake; 1 file skipped \(not images\)", text[-1])
    assert summary and int(summary[1]) + int(summary[2]) == 4, text[-1]


def test_json_lines_are_the_results_of_check_files(folder):
    paths = [str(folder / "a.png"), str(folder / "sub" / "b.tif"), str(folder / "missing.png")]
    done = run("check", "--jsonl", *paths)
    assert done.returncode == 2  # a file could not be read
    expected = [json_line(result) for result in check_files(paths, jobs=1)]
    assert done.stdout.splitlines() == expected
    lines = [json.loads(line) for line in expected]
    assert lines[-1] == {"path": paths[-1], "error": "cannot open: No such file or directory"}
    assert list(lines[0]) == ["path", "page", "rows", "cols", "channels", "records", "scores",
                              "verdict", "measures", "findings"]
    assert list(lines[0]["scores"]) == ["blur_variance", "impulse_count", "dark_blocks",
                                        "bright_blocks", "dark_pixels", "bright_pixels"]
    assert [(r["kind"], r["code"]) for r in lines[0]["records"]][-3:] == [
        ("dark_region", 2), ("blur", 3), ("bright_region", 4)]
    assert list(lines[0]["records"][0]) == ["kind", "code", "x", "y", "width", "height"]


def test_text_report_and_fail_on_defect(folder):
    done = run("check", "--fail-on-defect", str(folder / "sub" / "b.tif"))
    assert done.returncode == 1, done.stderr
    assert done.stdout.startswith(f"{folder / 'sub' / 'b.tif'} page 1: 320 x 240 pixels, ")
    assert f"{folder / 'sub' / 'b.tif'} page 2: 320 x 240 pixels, " in done.stdout


@pytest.mark.parametrize("args, message", [
    pytest.param(["--mode", "sharp"], "unknown mode 'sharp' for --mode", id="mode"),
    pytest.param(["--dark-block", "0"], "dark_block must be", id="dark-block"),
    pytest.param(["--impulse-range", "30"], "--impulse-range wants LO:HI, got '30'", id="range"),
    pytest.param(["--blur-threshold", "nan"], "blur_threshold must be a number", id="nan"),
    pytest.param(["-j", "0"], "-j wants at least 1", id="jobs"),
    pytest.param(["--dpi", "2401"], "--dpi wants 1 to 2400, got 2401", id="dpi"),
])
def test_usage_errors_are_one_line(folder, args, message):
    done = run("check", *args, str(folder / "a.png"))
    assert done.returncode == 2 and done.stdout == ""
    assert done.stderr.startswith(f"{PROG}: ") and message in done.stderr
    assert done.stderr.count("\n") == 1


def free_port() -> int:
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def test_unreachable_scheduler_is_one_line_in_bounded_time(folder):
    address = f"tcp://127.0.0.1:{free_port()}"
    started = time.monotonic()
    done = run("check", "--scheduler", address, "--connect-timeout", "1", str(folder / "a.png"))
    assert time.monotonic() - started < 30
    assert done.returncode == 2 and done.stdout == ""
    assert done.stderr.startswith(f"{PROG}: cannot reach the Dask scheduler at {address} "
                                  "within 1 s")
    assert done.stderr.count("\n") == 1


def test_scheduler_gives_the_local_lines(folder):
    local = run("check", "--jsonl", str(folder))
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address="127.0.0.1:0") as cluster:
        remote = run("check", "--jsonl", "--scheduler", cluster.scheduler_address, str(folder))
    assert remote.returncode == local.returncode == 0, remote.stderr
    assert remote.stdout == local.stdout and len(local.stdout.splitlines()) == 4
