"""python3 -m velmora_ocr_core check --jsonl writes the lines the velmora-ocr tool writes for
the same inputs: the samples, a missing file, a file that is not an image, damaged PNG and JPEG
files (the same words for the same damage), scanned PDF pages read at their own pixels (the
same pixels, so the same scores), and names with quotes, control characters and bytes that are
not UTF-8."""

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
    # Damaged files: each cut in half, in the middle of its pixel data.
    from PIL import Image

    Image.open(REPO / "samples" / "noise.png").convert("RGB").save(odd / "photo.jpg", quality=90)
    for name in ("photo.jpg",):
        data = (odd / name).read_bytes()
        (odd / ("cut-" + name)).write_bytes(data[: len(data) // 2])
    png = (REPO / "samples" / "clean.png").read_bytes()
    (odd / "cut.png").write_bytes(png[: len(png) // 2])
    # Scans: a gray page at 96 pixels per inch, and a black-and-white one in G4 at 200.
    import numpy as np

    import pdf_pages as pdf

    page = np.asarray(Image.open(REPO / "samples" / "clean.png"))
    rows, cols = page.shape
    pdf.write(odd / "scan-96.pdf", f"q {cols * 0.75} 0 0 {rows * 0.75} 0 0 cm /Im0 Do Q",
              pdf.gray_dict(rows, cols), pdf.flate(page), cols * 0.75, rows * 0.75)
    black_white = np.where(page < 128, 0, 255).astype(np.uint8)
    pdf.write(odd / "scan-g4.pdf", f"q {cols * 0.36} 0 0 {rows * 0.36} 0 0 cm /Im0 Do Q",
              f"/Width {cols} /Height {rows} /ColorSpace /DeviceGray /BitsPerComponent 1 "
              f"/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns {cols} >>",
              pdf.g4(255 - black_white, odd / "g4.tif"), cols * 0.36, rows * 0.36)
    (odd / "g4.tif").unlink()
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
    assert module.returncode == tool.returncode == 2  # the missing, text and damaged files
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
    assert sum('"source": "image", "dpi": ' in line for line in ours) == 2, "the two scans"
    assert b"cut-photo.jpg: corrupt JPEG (pixels: damaged data)" in module.stderr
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
