"""python3 -m velmora_ocr_core check writes what the velmora-ocr tool writes for the same
inputs (the samples, a missing file, a file that is not an image, damaged PNG and JPEG files
(the same words for the same damage), scanned PDF pages read at their own pixels (the same
pixels, so the same scores), names with quotes, control characters and bytes that are not
UTF-8, two inputs of the same name, a wide page, a page with glare): the JSON Lines, the text,
the --json document, the annotated copies (their names and pixels) and the HTML report (its
page, its data and its pictures)."""

from __future__ import annotations

import json
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest
from PIL import Image

import readiness_pages
from velmora_ocr_core import AssessSettings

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
    shutil.copy(REPO / "samples" / "dark-border.png", odd / "clean.png")  # a second clean.png
    # A wide page (a legend at twice the size) with specks at its corners (rings clipped).
    wide = np.full((240, 1700), 180, dtype=np.uint8)
    wide[60:200:8, 100:1600] = 40
    for row, col in ((0, 0), (1, 1698), (238, 2), (239, 1699), (120, 850)):
        wide[row, col] = 255
    Image.fromarray(wide).save(odd / "wide.png")
    # A page whose verdict finds glare: the finding drawn under the outlines, in the legend.
    Image.fromarray(readiness_pages.draw("glare")).save(odd / "glare.png")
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


def test_text_reports_equal_the_tools(inputs, tmp_path):
    mine, theirs = tmp_path / "module", tmp_path / "tool"
    module = run([sys.executable, "-m", "velmora_ocr_core", "check", "--annotate", mine / "a",
                  "--report", mine / "r", *inputs])
    tool = run([TOOL, "check", "--annotate", theirs / "a", "--report", theirs / "r", *inputs])
    assert module.returncode == tool.returncode
    ours = the_tools_names(module.stdout, mine, theirs)
    # The annotated copies' lines, names escaped for the terminal, and the report's line.
    assert b"  annotated: %s/a/caf_.p2.annotated.png\n" % bytes(theirs) in ours
    assert b"  annotated: %s/a/quote \" back \\\\ tab \\x09.annotated.png\n" % bytes(theirs) \
        in ours
    assert ours.endswith(b"report: %s/r/index.html\n" % bytes(theirs))
    different = [(mine, expected) for mine, expected in
                 zip(ours.splitlines(), tool.stdout.splitlines()) if mine != expected]
    # Only the PDF page's scores, verdict and measures lines (see above).
    assert 1 <= len(different) <= 3, different
    assert all(mine.startswith((b"  scores         blur variance", b"  verdict        ",
                                b"  measures       ")) for mine, _ in different), different
    assert len(module.stdout.splitlines()) == len(tool.stdout.splitlines())


def the_tools_names(output: bytes, ours: Path, theirs: Path) -> bytes:
    """The module's output with its own name and output folders replaced by the tool's."""
    return (output.replace(b'"tool": "velmora-ocr-py"', b'"tool": "velmora-ocr"')
            .replace(bytes(ours), bytes(theirs)))


def outside_pdf_pages(output: bytes) -> list:
    """The lines of a --json document or a report's page, those of PDF pages' entries left
    out (an entry runs from its "path" line to the next one or the end of the list)."""
    kept, in_pdf = [], False
    for line in output.splitlines():
        if line.lstrip().startswith((b'{"path": ', b'{"n": ')):
            in_pdf = b'.pdf"' in line
        elif line.startswith((b"  ]", b"]}")):
            in_pdf = False
        if not in_pdf and not (line.startswith(b"<tr id=") and b".pdf</span>" in line):
            kept.append(line)
    return kept


def without_run_header(page: bytes) -> bytes:
    """The report's page without its header, which says who ran what when."""
    return re.sub(rb'<dl class="run">\n.*?</dl>\n', b"", page, flags=re.S)


# At the defaults, and at the deep preset with a threshold over it (given before the preset).
@pytest.mark.parametrize("verdict", [[], ["--min-contrast", "9", "--engine", "deep"]])
def test_json_document_equals_the_tools(inputs, tmp_path, verdict):
    mine, theirs = tmp_path / "module", tmp_path / "tool"
    module = run([sys.executable, "-m", "velmora_ocr_core", "check", "--json", "--annotate",
                  mine, *verdict, *inputs])
    tool = run([TOOL, "check", "--json", "--annotate", theirs, *verdict, *inputs])
    assert module.returncode == tool.returncode == 2
    ours = the_tools_names(module.stdout, mine, theirs)
    # Byte for byte but the PDF page (rendered differently, see above) ...
    assert outside_pdf_pages(ours) == outside_pdf_pages(tool.stdout)
    document, expected = json.loads(ours), json.loads(tool.stdout)
    # ... whose object agrees but for what its rendering changes.
    assert [without_pdf_variance(json.dumps(page)) for page in document["files"]] == \
        [without_pdf_variance(json.dumps(page)) for page in expected["files"]]
    assert {key: value for key, value in document.items() if key != "files"} == \
        {key: value for key, value in expected.items() if key != "files"}
    assert json.loads(module.stdout)["tool"] == "velmora-ocr-py"
    assert len(document["files"]) >= 12 and "\n      {" in module.stdout.decode()
    names = sorted(os.listdir(mine))
    assert names == sorted(os.listdir(theirs))
    assert {"clean.annotated.png", "clean-2.annotated.png", "caf_.p1.annotated.png",
            "photo.annotated.jpg"} <= set(names)
    if not verdict:
        glare = next(page for page in document["files"] if page["path"].endswith("glare.png"))
        assert [finding["kind"] for finding in glare["findings"]] == ["glare"]
    settings = document["assess_settings"]
    assert settings["engine"] == ("deep" if verdict else "tesseract")
    assert settings["min_contrast"] == (9 if verdict else AssessSettings.defaults().min_contrast)


def pixels(path: Path) -> np.ndarray:
    return np.asarray(Image.open(path).convert("RGB"), dtype=np.int16)


def test_annotated_copies_equal_the_tools(inputs, tmp_path):
    mine, theirs = tmp_path / "module", tmp_path / "tool"
    run([sys.executable, "-m", "velmora_ocr_core", "check", "--jsonl", "--annotate", mine,
         *inputs])
    run([TOOL, "check", "--jsonl", "--annotate", theirs, *inputs])
    colours = [(235, 20, 20), (0, 200, 255), (255, 140, 0), (0, 170, 0)]
    for name in sorted(os.listdir(theirs)):
        ours, expected = pixels(mine / name), pixels(theirs / name)
        assert ours.shape == expected.shape, name
        if name.endswith(".png") and not name.startswith("letter."):
            assert (ours == expected).all(), name  # lossless, the same page read
            continue
        # The PDF rendered by another library, a JPEG encoded by another: the outlines (and
        # the legend's swatches) are where the tool drew them, in the same colours.
        outlined = np.zeros(expected.shape[:2], dtype=bool)
        for colour in colours:
            outlined |= (np.abs(expected - colour) <= (2 if name.endswith(".png") else 40)
                         ).all(axis=2)
        assert outlined.sum() > 100, name
        assert np.abs(ours[outlined] - expected[outlined]).max() <= 48, name


def test_html_report_equals_the_tools(inputs, tmp_path):
    mine, theirs = tmp_path / "module", tmp_path / "tool"
    module = run([sys.executable, "-m", "velmora_ocr_core", "check", "--report", mine, *inputs])
    tool = run([TOOL, "check", "--report", theirs, *inputs])
    assert module.returncode == tool.returncode == 2
    assert module.stdout.splitlines()[-1] == f"report: {mine}/index.html".encode()
    page = the_tools_names((mine / "index.html").read_bytes(), mine, theirs)
    expected = (theirs / "index.html").read_bytes()
    # The same page, style, table and script; the same data but for the PDF page's.
    assert outside_pdf_pages(without_run_header(page)) == \
        outside_pdf_pages(without_run_header(expected))
    header = re.search(rb'<dl class="run">\n(.*?)</dl>\n', (mine / "index.html").read_bytes(),
                       re.S).group(1).decode()
    assert "<dt>Tool</dt><dd>velmora-ocr-py " in header
    assert f"<dt>Command</dt><dd><code>python3 -m velmora_ocr_core check --report {mine} " \
        in header
    assert "PDF pages: each at its own resolution (text pages at 300 dpi)" in header
    # The settings as the tool's header says them, the verdict's preset included.
    settings = lambda h: re.search(r"<dt>Settings</dt><dd>(.*?)</dd>", h).group(1)
    tools = re.search(rb'<dl class="run">\n(.*?)</dl>\n', expected, re.S).group(1).decode()
    assert settings(header) == settings(tools)
    assert "; verdict: engine tesseract, min expected accuracy " in settings(header)
    assert sorted(os.listdir(mine / "pages")) == sorted(os.listdir(theirs / "pages"))
    data = json.loads(re.search(rb'id="velmora-data">(.*?)</script>', page, re.S).group(1))
    for row in data["pages"]:
        for key in ("thumb", "annotated"):
            if key in row and not row["path"].endswith(".pdf") and row[key].endswith(".png"):
                assert (pixels(mine / row[key]) == pixels(theirs / row[key])).all(), row[key]


@pytest.mark.parametrize("form", [[], ["--jsonl"], ["--json"]], ids=["text", "jsonl", "json"])
def test_quiet_output_equals_the_tools(inputs, form):
    module = run([sys.executable, "-m", "velmora_ocr_core", "check", "-q", *form, *inputs])
    tool = run([TOOL, "check", "-q", *form, *inputs])
    assert module.returncode == tool.returncode == 2
    assert module.stderr.replace(b"python3 -m velmora_ocr_core: ", b"") == \
        tool.stderr.replace(b"velmora-ocr: ", b"")
    ours = module.stdout.replace(b'"tool": "velmora-ocr-py"', b'"tool": "velmora-ocr"')
    # The clean pages that are ready are left out, the others kept.
    assert b"samples/clean.png" not in ours and b"samples/blurred.png" in ours
    if form == ["--json"]:
        assert outside_pdf_pages(ours) == outside_pdf_pages(tool.stdout)
        return
    different = [(mine, expected) for mine, expected in
                 zip(ours.splitlines(), tool.stdout.splitlines()) if mine != expected]
    assert len(ours.splitlines()) == len(tool.stdout.splitlines())
    if form == ["--jsonl"]:
        # Ending with the summary; the PDF page's line as in test_json_lines_equal_the_tools.
        assert json.loads(ours.splitlines()[-1])["summary"]["files"] >= 12
        assert all(without_pdf_variance(mine.decode()) ==
                   without_pdf_variance(expected.decode()) for mine, expected in different)
    else:
        assert re.match(rb"\d+ pages in \d+ files: ", ours.splitlines()[-1])
        assert all(mine.startswith((b"  scores         blur variance", b"  verdict        ",
                                    b"  measures       ")) for mine, _ in different), different
    assert len(different) <= 3
