"""python3 -m velmora_ocr_core check --jsonl writes the lines the velmora-ocr tool writes for
the same inputs: the samples, a missing file, a file that is not an image, and names with
quotes, control characters and bytes that are not UTF-8."""

from __future__ import annotations

import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parent.parent.parent
TOOL = os.environ.get("VELMORA_OCR_TOOL")


def run(command: list) -> subprocess.CompletedProcess:
    env = dict(os.environ, PYTHONPATH=str(REPO / "python"))
    return subprocess.run(command, cwd=REPO, env=env, capture_output=True, timeout=120)


@pytest.fixture(scope="module")
def inputs(tmp_path_factory) -> list:
    """The samples folder, and copies of two samples under awkward names, as bytes."""
    assert TOOL, "VELMORA_OCR_TOOL names the velmora-ocr tool (set by CTest)"
    odd = tmp_path_factory.mktemp("names")
    shutil.copy(REPO / "samples" / "noise.png", odd / 'quote " back \\ tab \t.png')
    shutil.copy(REPO / "samples" / "scan.tif", os.fsdecode(bytes(odd) + b"/caf\xe9.tif"))
    (odd / "notes.png").write_text("a text file under an image's name\n")
    return [b"samples", bytes(odd), b"missing.png"]


def lines(output: bytes) -> list:
    return output.decode("utf-8").splitlines()  # strict: the output must be valid UTF-8


def without_pdf_variance(line: str) -> str:
    """PDF pages are rendered by PyMuPDF here and by poppler in the tool: the anti-aliased
    edges differ, and the blur variance and the verdict's measures with them (their keys and
    the verdict's keys stay)."""
    page = json.loads(line)
    if page["path"].endswith(".pdf") and "scores" in page:
        page["scores"]["blur_variance"] = "rendered differently"
        page["measures"] = sorted(page["measures"])
        page["verdict"] = sorted(page["verdict"])
        page["findings"] = "rendered differently"
    return json.dumps(page)


def test_json_lines_equal_the_tools(inputs):
    module = run([sys.executable, "-m", "velmora_ocr_core", "check", "--jsonl", *inputs])
    tool = run([TOOL, "check", "--jsonl", *inputs])
    assert module.returncode == tool.returncode == 2  # the missing and the text file
    ours, theirs = lines(module.stdout), lines(tool.stdout)
    assert len(ours) == len(theirs) >= 10
    pdf = [i for i, line in enumerate(theirs) if '.pdf"' in line]
    assert pdf, "the samples hold a PDF"
    for number, (mine, expected) in enumerate(zip(ours, theirs)):
        if number in pdf:
            assert without_pdf_variance(mine) == without_pdf_variance(expected)
        else:
            assert mine == expected
    assert any('"path_hex": "' in line and "\ufffd" in line for line in ours)
    assert module.stderr.replace(b"python3 -m velmora_ocr_core: ", b"") == \
        tool.stderr.replace(b"velmora-ocr: ", b"")


def test_text_reports_equal_the_tools(inputs):
    module = run([sys.executable, "-m", "velmora_ocr_core", "check", *inputs])
    tool = run([TOOL, "check", *inputs])
    assert module.returncode == tool.returncode
    different = [(mine, expected) for mine, expected in
                 zip(module.stdout.splitlines(), tool.stdout.splitlines()) if mine != expected]
    # Only the PDF page's scores, verdict and measures lines (see above).
    assert 1 <= len(different) <= 3, different
    assert all(mine.startswith((b"  scores         blur variance", b"  verdict        ",
                                b"  measures       ")) for mine, _ in different), different
    assert len(module.stdout.splitlines()) == len(tool.stdout.splitlines())
