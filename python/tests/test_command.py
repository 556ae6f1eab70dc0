"""python3 -m velmora_ocr_core check: folders walked, JSON Lines per page, one-line errors and
exit statuses like the velmora-ocr tool's, locally and with --scheduler (test_tool_agreement
compares the output with the tool's itself)."""

from __future__ import annotations

import json
import os
import re
import shutil
import socket
import subprocess
import sys
import time
from pathlib import Path

import numpy as np
import pytest
from distributed import LocalCluster
from PIL import Image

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
    pytest.param(["--json", "--jsonl"], "--json and --jsonl exclude each other", id="json"),
    pytest.param(["--annotate="], "option '--annotate' needs a folder", id="annotate"),
])
def test_usage_errors_are_one_line(folder, args, message):
    done = run("check", *args, str(folder / "a.png"))
    assert done.returncode == 2 and done.stdout == ""
    assert done.stderr.startswith(f"{PROG}: ") and message in done.stderr
    assert done.stderr.count("\n") == 1


def test_quiet_reports_only_what_needs_a_look_then_the_summary(folder):
    clean = str(REPO / "samples" / "clean.png")  # clean and ready: left out by -q
    blurred = str(REPO / "samples" / "blurred.png")  # a blur record, to retake: kept
    text = run("check", "-q", clean, blurred)
    assert text.returncode == 0 and text.stderr == ""
    assert [line for line in text.stdout.splitlines() if not line.startswith("  ")] == [
        f"{blurred}: 400 x 300 pixels, 1 defect",
        "2 files: 1 with defects, 1 clean, 0 not checked; 1 ready, 1 to retake"]
    # One page: the summary all the same; with --jsonl as its last line, with --json the
    # document keeps its summary and lists no page.
    assert run("check", "--quiet", clean).stdout == \
        "1 file: 0 with defects, 1 clean, 0 not checked; 1 ready, 0 to retake\n"
    summary = {"files": 1, "pages": 1, "with_defects": 0, "clean": 1, "not_checked": 0,
               "skipped": 0, "ready": 1, "retake": 0}
    assert [json.loads(line) for line in run("check", "-q", "--jsonl", clean).stdout
            .splitlines()] == [{"summary": summary}]
    document = json.loads(run("check", "-q", "--json", clean).stdout)
    assert document["files"] == [] and document["summary"] == summary
    # No note about the link loop; its pages (each with defects) and summary as without -q.
    walked, full = run("check", "-q", str(folder)), run("check", str(folder))
    assert walked.returncode == 0 and walked.stderr == "" and "link loop" in full.stderr
    assert walked.stdout == full.stdout
    # A file that cannot be read is still named, and kept in --jsonl.
    missing = run("check", "-q", "--jsonl", str(folder / "missing.png"), clean)
    assert missing.returncode == 2
    assert missing.stderr == f"{PROG}: {folder}/missing.png: cannot open: No such file or " \
        "directory\n"
    assert [list(json.loads(line)) for line in missing.stdout.splitlines()] == [
        ["path", "error"], ["summary"]]


def test_the_samples_check_quietly():
    done = run("check", "-q", "samples/")
    assert done.returncode == 0, done.stderr
    assert "samples/clean.png" not in done.stdout and "samples/blurred.png: " in done.stdout
    assert re.search(r"\n11 pages in 10 files: .*; \d+ ready, \d+ to retake\n$", done.stdout)


def console_script(tmp_path: Path, name: str = "velmora-ocr-py") -> Path:
    """A script as pip writes one for the console script: main() under the script's name."""
    script = tmp_path / name
    script.write_text(f"#!{sys.executable}\nimport sys\nfrom velmora_ocr_core._command import "
                      "main\nif __name__ == '__main__':\n    sys.exit(main())\n")
    script.chmod(0o755)
    return script


@pytest.mark.parametrize("args, expected", [
    pytest.param(["check", "missing.png"], "{prog}: missing.png: cannot open: No such file or "
                 "directory\n", id="error"),
    pytest.param(["check", "--mode", "sharp", "a.png"], "{prog}: unknown mode 'sharp' for "
                 "--mode (all, noise, dark, blur, bright or a number) (see '{prog} check "
                 "--help')\n", id="usage"),
])
def test_messages_name_the_command_as_it_was_run(tmp_path, args, expected):
    env = dict(os.environ, PYTHONPATH=str(REPO / "python"))
    as_module = run(*args, cwd=tmp_path)
    assert as_module.stderr == expected.format(prog=PROG)
    for name in ("velmora-ocr-py", "my-checker"):
        script = console_script(tmp_path, name)
        done = subprocess.run([str(script), *args], cwd=tmp_path, env=env, capture_output=True,
                              text=True, timeout=60)
        assert done.returncode == 2 and done.stderr == expected.format(prog=name)
        usage = subprocess.run([str(script), "check", "--help"], env=env, capture_output=True,
                               text=True, timeout=60).stdout
        assert usage.startswith(f"usage: {name} check ")


def test_help_lists_every_option():
    top = run("--help")
    assert top.returncode == 0
    assert top.stdout.startswith(f"usage: {PROG} [-h] [--version] check")
    assert re.search(r"\n  --version +print the version", top.stdout)
    check = run("check", "--help").stdout
    assert re.search(r"\n  -q, --quiet +report only the pages", check)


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


def test_scheduler_gives_the_local_lines(folder, tmp_path):
    local = run("check", "--jsonl", str(folder))
    pictures = ["--annotate", str(tmp_path / "copies"), "--report", str(tmp_path / "report")]
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address="127.0.0.1:0") as cluster:
        remote = run("check", "--jsonl", "--scheduler", cluster.scheduler_address, str(folder))
        drawn = run("check", "--jsonl", *pictures, "--scheduler", cluster.scheduler_address,
                    str(folder))
    assert remote.returncode == local.returncode == drawn.returncode == 0, drawn.stderr
    assert remote.stdout == local.stdout and len(local.stdout.splitlines()) == 4
    # The workers draw the pictures (the folders are theirs too); the command names them.
    assert sorted(os.listdir(tmp_path / "copies")) == [
        "a.annotated.png", "b.p1.annotated.png", "b.p2.annotated.png", "c.annotated.png"]
    assert len(os.listdir(tmp_path / "report" / "pages")) == 8
    assert [json.loads(line)["annotated"] for line in drawn.stdout.splitlines()] == [
        str(tmp_path / "copies" / name) for name in sorted(os.listdir(tmp_path / "copies"))]


def test_version_names_the_package_and_the_library_it_loaded(c_api, tmp_path):
    import ctypes

    import velmora_ocr_core

    c_api.lib.velmora_version_string.restype = ctypes.c_char_p
    library = c_api.lib.velmora_version_string().decode()
    for args in (["--version"], ["check", "--json", "--version", "x.png"]):
        done = run(*args)
        assert done.returncode == 0 and done.stderr == ""
        # The tool's form, "velmora-ocr 0.2.0", with the library's version after it.
        assert done.stdout == f"velmora-ocr-py {velmora_ocr_core.__version__} " \
            f"(library {library})\n"
    assert run("check", "--", "--version").returncode == 2  # after --: a file name
    missing = dict(os.environ, PYTHONPATH=str(REPO / "python"),
                   VELMORA_OCR_CORE_LIBRARY=str(tmp_path / "none.so"))
    done = subprocess.run([sys.executable, "-m", "velmora_ocr_core", "--version"], env=missing,
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 2
    assert done.stdout == f"velmora-ocr-py {velmora_ocr_core.__version__}\n"
    assert done.stderr.startswith(f"{PROG}: cannot load velmora_ocr_core from ")


def test_pictures_never_overwrite_an_input_and_leave_no_temporary_files(folder, tmp_path):
    # a.png's copy would be a.annotated.png, which is itself an input here.
    files.write_png(tmp_path / "a.png", files.gray_pages(1)[0])
    shutil.copy(tmp_path / "a.png", tmp_path / "a.annotated.png")
    before = (tmp_path / "a.annotated.png").read_bytes()
    done = run("check", "--jsonl", "--annotate", str(tmp_path), "--report", str(tmp_path),
               str(tmp_path / "a.png"), str(tmp_path / "a.annotated.png"))
    assert done.returncode == 2
    assert done.stderr == (f"{PROG}: {tmp_path}/a.png: annotation {tmp_path}/a.annotated.png: "
                           "not written, it is one of the input files\n")
    assert (tmp_path / "a.annotated.png").read_bytes() == before
    pages = [json.loads(line) for line in done.stdout.splitlines()]
    assert "annotated" not in pages[0]
    assert pages[1]["annotated"] == f"{tmp_path}/a.annotated.annotated.png"
    assert sorted(os.listdir(tmp_path)) == ["a.annotated.annotated.png", "a.annotated.png",
                                            "a.png", "index.html", "pages"]
    assert sorted(os.listdir(tmp_path / "pages")) == [
        "000001.annotated.png", "000001.thumb.png", "000002.annotated.png", "000002.thumb.png"]
    # A report whose page would be an input is refused before any page is read.
    done = run("check", "--report", str(tmp_path), str(tmp_path / "index.html"))
    assert done.returncode == 2 and done.stdout == ""
    assert done.stderr == f"{PROG}: {tmp_path}/index.html: not written, it is one of the " \
        "input files\n"


def test_output_folders_that_cannot_be_made_are_one_line(folder, tmp_path):
    (tmp_path / "file").write_text("not a folder\n")
    for option, what in (("--annotate", "annotation folder"), ("--report", "report folder")):
        target = tmp_path / "file" / "out"
        done = run("check", option, str(target), str(folder / "a.png"))
        assert done.returncode == 2 and done.stdout == ""
        shown = target if option == "--annotate" else target / "pages"
        assert done.stderr == f"{PROG}: {shown}: cannot create the {what}: Not a directory\n"


def test_pictures_that_cannot_be_placed_fail_the_page_not_the_run(folder, tmp_path):
    copies = tmp_path / "copies"
    (copies / "a.annotated.png").mkdir(parents=True)  # a folder where a.png's copy goes
    (copies / "a.annotated.png" / "kept").write_text("")
    done = run("check", "--annotate", str(copies), str(folder / "a.png"),
               str(folder / "sub" / "c.png"))
    assert done.returncode == 2
    assert done.stderr == (f"{PROG}: {folder}/a.png: annotation {copies}/a.annotated.png: "
                           "cannot create: Is a directory\n")
    assert done.stdout.count("  annotated: ") == 1
    assert f"  annotated: {copies}/c.annotated.png\n" in done.stdout
    assert sorted(os.listdir(copies)) == ["a.annotated.png", "c.annotated.png"]


def test_report_keeps_names_out_of_the_markup(tmp_path):
    hostile = "<img src=x onerror=alert(1)>&.png"
    page = files.gray_pages(1)[0]
    files.write_png(tmp_path / hostile, page)
    files.write_png(tmp_path / "clean.png", np.full((60, 80), 200, dtype=np.uint8))
    (tmp_path / "broken.png").write_bytes((tmp_path / "clean.png").read_bytes()[:40])
    report = tmp_path / "out" / "report"
    done = run("check", "--report", str(report), str(tmp_path))
    assert done.returncode == 2  # the damaged file
    html = (report / "index.html").read_text()
    assert hostile not in html and "\\u003cimg src=x onerror=alert(1)\\u003e\\u0026.png" in html
    assert re.search(r"<li><b>3</b>pages</li>\n<li><b>3</b>files</li>\n<li><b>1</b>clean</li>",
                     html)
    assert '<li class="failed"><b>1</b>not checked</li>' in html
    data = json.loads(re.search(r'id="velmora-data">(.*?)</script>', html, re.S).group(1))
    assert data["tool"] == "velmora-ocr-py" and data["mode"] == 101
    rows = {Path(row["path"]).name: row for row in data["pages"]}
    assert list(rows) == ["<img src=x onerror=alert(1)>&.png", "broken.png", "clean.png"]
    assert [row["n"] for row in data["pages"]] == [1, 2, 3]
    assert "thumb" not in rows["broken.png"] and rows["broken.png"]["error"]
    assert rows["clean.png"]["thumb"] == "pages/000003.thumb.png"
    assert "annotated" not in rows["clean.png"]
    assert rows[hostile]["annotated"] == "pages/000001.annotated.png"
    assert sorted(os.listdir(report / "pages")) == [
        "000001.annotated.png", "000001.thumb.png", "000003.thumb.png"]
    with Image.open(report / "pages" / "000003.thumb.png") as thumb:
        assert thumb.size == (80, 60) and thumb.mode == "L"  # never enlarged; gray stays gray
    with Image.open(report / "pages" / "000001.thumb.png") as thumb:
        assert thumb.size == (160, 120) and thumb.mode == "RGB"  # its annotated copy, fitted


@pytest.mark.skipif(not shutil.which("chromium"), reason="Debian's chromium is not installed "
                    "(stage 70 installs it and drives the tool's report, the same page)")
def test_report_page_runs_in_chromium(tmp_path):
    hostile = "<img src=x onerror=alert(1)>.png"
    files.write_png(tmp_path / hostile, files.gray_pages(1)[0])
    files.write_png(tmp_path / "clean.png", np.full((60, 80), 200, dtype=np.uint8))
    report = tmp_path / "report"
    assert run("check", "--report", str(report), str(tmp_path)).returncode == 0
    browser = [shutil.which("chromium"), "--headless", "--disable-gpu", "--no-sandbox",
               f"--user-data-dir={tmp_path / 'profile'}", "--virtual-time-budget=5000"]
    dom = subprocess.run(browser + ["--dump-dom", (report / "index.html").as_uri()],
                         capture_output=True, text=True, timeout=120).stdout
    assert '<body data-ready="1">' in dom  # the script ran to its end, over the rows written
    body = dom.split('<tbody id="rows">', 1)[1].split("</tbody>", 1)[0]
    assert body.count("<tr") == 2 and "2 of 2 pages shown" in dom
    # The hostile name is text in its cell (escaped), not an element.
    assert "<span>&lt;img src=x onerror=alert(1)&gt;.png</span></td>" in body
    assert "<img src=x" not in body
    assert 'src="pages/000001.thumb.png"' in body and 'href="pages/000001.annotated.png"' in body


def test_a_package_without_its_report_page_says_so_before_any_page(tmp_path, monkeypatch):
    import io

    from velmora_ocr_core import _output, _report

    monkeypatch.setattr(_report, "PAGE_FILES", (tmp_path / "report_page.html",))
    _report.page_template.cache_clear()
    try:
        outputs = _output.Outputs(None, str(tmp_path / "r"), False, 101, None, None, [], 0,
                                  io.StringIO())
        assert outputs.prepare() == f"{tmp_path}/report_page.html: cannot read the report's " \
            "page: No such file or directory"
    finally:
        _report.page_template.cache_clear()
