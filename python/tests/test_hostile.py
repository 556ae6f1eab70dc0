"""python3 -m velmora_ocr_core check against hostile inputs (fuzz/hostile_files.py at small
scale), each beside a good page, with the tool's wording: one error line per bad file or page,
the exit status it gives, the good page still checked, nothing read from a FIFO, PDF pages
contained in a child process, and names that cannot reach the terminal raw."""

from __future__ import annotations

import json
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parent.parent.parent
PROG = "python3 -m velmora_ocr_core"
GOOD = str(REPO / "samples" / "clean.png")
GOOD_LINE = f"{GOOD}: 400 x 300 pixels, no defects"


def run(*args: str, timeout: float = 120) -> subprocess.CompletedProcess:
    env = dict(os.environ, PYTHONPATH=str(REPO / "python"))
    return subprocess.run([sys.executable, "-m", "velmora_ocr_core", *args], env=env,
                          capture_output=True, text=True, errors="surrogateescape",
                          timeout=timeout)


@pytest.fixture(scope="module")
def hostile(tmp_path_factory) -> Path:
    folder = tmp_path_factory.mktemp("hostile")
    subprocess.run([sys.executable, str(REPO / "fuzz" / "hostile_files.py"), str(folder)],
                   check=True)
    return folder


@pytest.mark.parametrize("name, options, reason", [
    pytest.param("locked.pdf", [], "encrypted PDF (it needs a password): not read", id="locked"),
    pytest.param("deep-state.pdf", ["--max-memory", "64M"],
                 "PDF page 1: needs more than 0.0671 GB (--max-memory)", id="memory"),
    pytest.param("nested-forms.pdf", ["--timeout", "1"], "PDF page 1: gave up after 1 s",
                 id="timeout"),
    pytest.param("truncated-iend.png", [], "corrupt PNG (pixels: damaged data)",
                 id="truncated-png"),
    pytest.param("baseline.jpg", ["--max-memory", "12M"],
                 "image of 1600 x 1600 pixels needs about 0.0461 GB to read and check, over the "
                 "limit of 0.0126 GB (--max-memory)", id="memory-header"),
    pytest.param("baseline.jpg", ["--max-pixels", "1000000"],
                 "image of 1600 x 1600 pixels is over the limit of 1000000 pixels "
                 "(--max-pixels)", id="pixels"),
])
def test_one_error_line_and_the_good_page_beside_it(hostile, name, options, reason):
    path = str(hostile / name)
    for extra in ([], ["--fail-on-defect"]):
        done = run("check", *options, *extra, path, GOOD)
        assert done.returncode == 2, done.stderr
        assert done.stderr.startswith(f"{PROG}: {path}: {reason}"), done.stderr
        assert done.stderr.count("\n") == 1, done.stderr
        assert GOOD_LINE in done.stdout.splitlines()
        assert done.stdout.splitlines()[-1] == ("2 files: 0 with defects, 1 clean, 1 not checked; "
                                                "1 ready, 0 to retake")


def test_a_fifo_is_reported_not_read(tmp_path):
    fifo = tmp_path / "pipe.png"
    os.mkfifo(fifo)
    (tmp_path / "folder").mkdir()
    os.mkfifo(tmp_path / "folder" / "pipe.png")
    done = run("check", str(fifo), GOOD, timeout=60)
    assert done.returncode == 2
    assert done.stderr == f"{PROG}: {fifo}: is a FIFO (named pipe), not a regular file: not read\n"
    assert GOOD_LINE in done.stdout.splitlines()
    walked = run("check", str(tmp_path / "folder"), GOOD, timeout=60)
    assert walked.returncode == 0, walked.stderr
    assert walked.stderr == (f"{PROG}: {tmp_path}/folder/pipe.png: a FIFO, not a regular file: "
                             "skipped\n")


def test_the_walk_reports_what_it_cannot_examine(tmp_path):
    (tmp_path / "loop-a").symlink_to("loop-b")
    (tmp_path / "loop-b").symlink_to("loop-a")
    (tmp_path / "dangling").symlink_to("nowhere")
    done = run("check", str(tmp_path), GOOD)
    assert done.returncode == 2
    assert f"{PROG}: {tmp_path}/loop-a: cannot examine it: symbolic link loop\n" in done.stderr
    assert f"{PROG}: {tmp_path}/dangling: dangling symbolic link, not followed\n" in done.stderr
    assert GOOD_LINE in done.stdout.splitlines()


@pytest.fixture
def open_tmp():
    """A scratch folder other users may enter (pytest's own is its owner's only)."""
    folder = Path(tempfile.mkdtemp(prefix="velmora-walk-"))
    yield folder
    shutil.rmtree(folder, ignore_errors=True)


def test_what_the_walk_cannot_read_is_a_file_not_checked_in_every_output(open_tmp):
    # Permission bits do not stop root: as root the command runs as nobody (setpriv).
    tmp_path = open_tmp
    folder = tmp_path / "in"
    (folder / "sub").mkdir(parents=True)
    for name in ("good.png", "locked.png", "sub/page.png"):
        (folder / name).write_bytes(Path(GOOD).read_bytes())
    for path in (tmp_path, folder):
        path.chmod(0o777)
    (folder / "locked.png").chmod(0)
    (folder / "sub").chmod(0)
    prefix = []
    if os.geteuid() == 0:
        if subprocess.run(["setpriv", "--version"], capture_output=True).returncode != 0:
            pytest.skip("root, and no setpriv to run as another user")
        prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"]
    env = dict(os.environ, PYTHONPATH=str(REPO / "python"))
    reach = subprocess.run([*prefix, sys.executable, "-c", "import velmora_ocr_core"], env=env,
                           capture_output=True, cwd="/")
    if reach.returncode != 0:
        pytest.skip("the unprivileged user cannot reach the package here (a parent folder of "
                    "the repository is closed to other users)")

    def as_user(*args: str) -> subprocess.CompletedProcess:
        return subprocess.run([*prefix, sys.executable, "-m", "velmora_ocr_core", "check", *args,
                               str(folder)], env=env, capture_output=True, text=True, timeout=120,
                              cwd="/")

    locked = {"path": f"{folder}/locked.png", "error": "cannot open: Permission denied"}
    sub = {"path": f"{folder}/sub", "error": "cannot read the folder: Permission denied"}
    try:
        lines = as_user("--jsonl", "-j", "1")
        document = as_user("--json", "-j", "1")
        text = as_user("-j", "1")
    finally:
        (folder / "sub").chmod(0o755)
    assert lines.returncode == 2, lines.stderr
    pages = [json.loads(line) for line in lines.stdout.splitlines()]
    assert [page["path"] for page in pages] == [f"{folder}/good.png", locked["path"], sub["path"]]
    assert pages[1:] == [locked, sub]
    assert lines.stderr == "".join(f"{PROG}: {e['path']}: {e['error']}\n" for e in (locked, sub))
    parsed = json.loads(document.stdout)
    assert [f.get("error") for f in parsed["files"]] == [None, locked["error"], sub["error"]]
    assert parsed["summary"]["not_checked"] == 2
    assert parsed["summary"]["files"] == 3
    assert "3 files: 0 with defects, 1 clean, 2 not checked" in text.stdout


def test_control_characters_in_names_are_escaped(tmp_path):
    forged = "names/evil.png: 400 x 300 pixels, no defects"
    (tmp_path / "x\x1b[31mred\nnames").mkdir()
    evil = tmp_path / ("x\x1b[31mred\n" + forged)
    evil.write_bytes((REPO / "samples" / "clean.png").read_bytes())
    shown = f"{tmp_path}/x\\x1b[31mred\\x0a{forged}"
    done = run("check", str(evil))
    assert done.returncode == 0, done.stderr
    assert "\x1b" not in done.stdout
    assert done.stdout.splitlines()[0] == f"{shown}: 400 x 300 pixels, no defects"
    assert len(done.stdout.splitlines()) == 4  # its line, the scores, verdict and measures
    evil.write_text("not an image")
    bad = run("check", str(evil), GOOD)
    assert bad.returncode == 2 and "\x1b" not in bad.stderr
    assert bad.stderr.startswith(f"{PROG}: {shown}: not a PNG") and bad.stderr.count("\n") == 1
