"""Both engines on the second corpus: which engines a run reads with, their readings of the
pages (cached, in the pages' order, whatever order the pool read them in) and the section that
sets the verdict against PP-OCRv4 beside Tesseract. Neither engine is run: their readers are
faked."""

import os
import re

import numpy as np
import pytest
from PIL import Image
from scipy import stats

import deep_judge
import judge
import run_second


@pytest.mark.parametrize("engine, also, read", [
    ("tesseract", None, ["tesseract", "deep"]),
    ("tesseract", "none", ["tesseract"]),
    ("tesseract", "tesseract", ["tesseract"]),
    ("deep", None, ["deep", "tesseract"]),
    ("deep", "none", ["deep"]),
    ("deep", "tesseract", ["deep", "tesseract"]),
])
def test_the_engines_a_run_reads_with_the_labelling_one_first(engine, also, read):
    assert run_second.engines_read(engine, also) == read


TRUTH = "The quick brown fox jumps over the lazy dog."
# (id, dpi, words cut, what the engine reads): the pool reads the largest pages first.
PAGES = [("a", 150, 0, TRUTH), ("b", 300, 0, "Th qck brwn"), ("c", 200, 1, TRUTH)]


def corpus(out_dir):
    os.makedirs(os.path.join(out_dir, "pages"))
    pages = []
    for k, (pid, dpi, cut, _) in enumerate(PAGES):
        png = os.path.join("pages", pid + ".png")
        # pages differ in their pixels, so in their cache keys
        Image.fromarray(np.full((20, 30), 200 + k, np.uint8)).save(os.path.join(out_dir, png))
        with open(os.path.join(out_dir, png[:-4] + ".txt"), "w", encoding="utf-8") as f:
            f.write(TRUTH)
        pages.append({"recipe": {"id": pid, "dpi": dpi}, "png": png, "words_cut": cut})
    return pages


def read_by_file(png):
    return next(text for pid, _, _, text in PAGES if os.path.basename(png) == pid + ".png")


class FakeDeep:
    def lines(self, png):
        return {"lines": [{"text": read_by_file(png), "mean": 0.9,
                           "box": [[0, 0], [30, 0], [30, 10], [0, 10]]}]}


class NoDeep:
    def lines(self, png):
        raise AssertionError("PP-OCRv4 was asked although the page is cached")


def fake(monkeypatch, engine, reads):
    """The engine's reader replaced: by one that reads the page's text from PAGES, or (reads
    False) by one that fails the test when asked."""
    if engine == "deep":
        monkeypatch.setattr(deep_judge, "engine_version", lambda: "PP-OCRv4 (test)")
        monkeypatch.setattr(deep_judge, "_reader", None)
        monkeypatch.setattr(deep_judge, "_shared_reader", lambda: FakeDeep() if reads else NoDeep())
    else:
        monkeypatch.setattr(judge, "tesseract_version", lambda: "tesseract (test)")

        def recognise(png):
            assert reads, "Tesseract was asked although the page is cached"
            return read_by_file(png), 0.25
        monkeypatch.setattr(judge, "recognise", recognise)


@pytest.mark.parametrize("engine", ["tesseract", "deep"])
def test_an_engine_reads_every_page_once_and_its_records_follow_the_pages(tmp_path, engine,
                                                                          monkeypatch):
    out_dir, cache = str(tmp_path / "corpus"), str(tmp_path / "cache")
    pages = corpus(out_dir)
    fake(monkeypatch, engine, reads=True)
    first = run_second.read(engine, pages, out_dir, cache, 2)
    assert [r["id"] for r in first["pages"]] == ["a", "b", "c"]
    assert [r["cached"] for r in first["pages"]] == [False] * 3
    acc = [r["accuracy"] for r in first["pages"]]
    assert acc[0] == acc[2] == 1.0 and acc[1] < 0.5
    # bad when read badly, and when a word is cut however well the rest reads
    assert [r["bad"] for r in first["pages"]] == [False, True, True]
    # every judge's time comes out under one name
    assert all(np.isfinite(r["engine_seconds"]) for r in first["pages"])
    assert first["processes"] == 2

    fake(monkeypatch, engine, reads=False)
    again = run_second.read(engine, pages, out_dir, cache, 2)
    assert [r["cached"] for r in again["pages"]] == [True] * 3
    assert [r["accuracy"] for r in again["pages"]] == acc


def test_pp_ocr_runs_in_at_most_three_processes():
    assert [run_second.workers("deep", j) for j in (1, 2, 3, 8)] == [1, 2, 3, 3]
    assert run_second.workers("tesseract", 8) == 8


# (family, level, dpi, ready, score, Tesseract's accuracy, PP-OCRv4's): Tesseract fails on the
# faint pages, PP-OCRv4 on the washed ones; one page is bad for both.
ROWS = [
    ("clean", 0, 150, True, 0.95, 1.00, 0.99),
    ("clean", 0, 300, True, 0.90, 0.99, 0.98),
    ("glare_wash", 0.9, 150, True, 0.80, 0.95, 0.50),
    ("glare_wash", 0.9, 200, False, 0.30, 0.92, 0.40),
    ("glare_wash", 0.97, 300, True, 0.60, 0.97, 0.60),
    ("faint_uneven", 0.55, 150, False, 0.20, 0.30, 0.97),
    ("faint_uneven", 0.55, 200, True, 0.40, 0.50, 0.95),
    ("faint_uneven", 0.38, 300, False, 0.45, 0.60, 0.93),
    ("faint_uneven", 0.38, 300, False, 0.10, 0.10, 0.31),
]


@pytest.fixture
def measured():
    pages, assessed, tess, deep = [], [], [], []
    for k, (fam, lev, dpi, ready, score, ta, da) in enumerate(ROWS):
        pages.append({"recipe": {"id": f"p{k}", "family": fam, "level": lev, "dpi": dpi},
                      "png": f"pages/p{k}.png", "faults": {fam: lev}, "words_cut": 0})
        assessed.append({"ready": ready, "score": score, "seconds": 0.005,
                         "reasons": [] if ready else ["faint"]})
        tess.append({"id": f"p{k}", "accuracy": ta, "bad": ta < 0.9, "engine_seconds": 1.0,
                     "cached": True})
        deep.append({"id": f"p{k}", "accuracy": da, "bad": da < 0.9, "engine_seconds": 5.0,
                     "cached": False, "accuracy_no_spaces": min(1.0, da + 0.01)})
    readings = {"tesseract": {"engine": "tesseract (test)", "processes": 4, "wall_seconds": 9.0,
                              "pages": tess},
                "deep": {"engine": "PP-OCRv4 (test)", "processes": 3, "wall_seconds": 20.0,
                         "pages": deep, "how": " of 2 onnxruntime threads"}}
    return pages, assessed, readings


def cells(text, first):
    """The cells of the table row whose first cell is first."""
    row = next(ln for ln in text.splitlines() if ln.startswith(f"| {first} |"))
    return [c.strip() for c in row.strip("|").split("|")][1:]


def test_the_deep_section_sets_the_verdict_against_each_engine_and_the_engines_side_by_side(
        tmp_path, measured):
    pages, assessed, readings = measured
    text = run_second.section(str(tmp_path), "deep", readings, pages, assessed, 3.0, 1.0, 4,
                              0.90, "today's settings")
    assert text.startswith("## Read by deep\n")
    assert "PP-OCRv4 (test), through bench/readiness/deep_judge.py, 3 processes of 2 " \
           "onnxruntime threads" in text
    assert "4 of the 9 pages are bad for PP-OCRv4" in text
    assert "### The verdict at today's settings" in text
    assert "| figure | against PP-OCRv4 | against Tesseract |" in text
    # the verdict sends back pages 3, 5, 7, 8: PP-OCRv4's bad are 2, 3, 4, 8; Tesseract's 5-8
    assert cells(text, "bad pages sent back (catch rate)") == ["50 % (2 of 4)", "75 % (3 of 4)"]
    assert cells(text, "good pages sent back (false alarms)") == ["40 % (2 of 5)",
                                                                  "20 % (1 of 5)"]
    assert cells(text, "pages read below 0.70 sent back") == ["50 % (2 of 4)", "75 % (3 of 4)"]
    assert cells(text, "pages \"ready\" with a score below 0.5 (of them bad)") == ["1 (0)",
                                                                                   "1 (1)"]
    # per family, against PP-OCRv4's labels
    assert cells(text, "glare_wash")[:5] == ["3", "3", "0.50", "33 %", "–"]
    assert cells(text, "faint_uneven")[:5] == ["4", "1", "0.79", "100 %", "67 %"]

    side = text.split("### Beside Tesseract\n")[1]
    rho = stats.spearmanr([r[5] for r in ROWS], [r[6] for r in ROWS]).correlation
    assert f"rank correlation (Spearman) of {rho:.2f}" in side
    assert "3 are bad for Tesseract alone, 3 for PP-OCRv4 alone and 1 for both" in side
    assert cells(side, "faint_uneven") == ["4", "0.375", "0.790", "0.800", "4", "1", "1"]
    assert "- Where Tesseract fails, the share of each family's pages bad for it, most " \
           "first: faint_uneven 100 %." in side
    assert "- Where PP-OCRv4 fails, the share of each family's pages bad for it, most " \
           "first: glare_wash 100 %, faint_uneven 25 %." in side
    assert re.search(r"PP-OCRv4 reads at least 0.05 better on average than Tesseract: "
                     r"faint_uneven\.", side)
    assert re.search(r"Tesseract reads at least 0.05 better on average than PP-OCRv4: "
                     r"glare_wash\.", side)


def test_a_section_read_by_one_engine_alone_has_no_other_engine_in_it(tmp_path, measured):
    pages, assessed, readings = measured
    text = run_second.section(str(tmp_path), "deep", {"deep": readings["deep"]}, pages,
                              assessed, 3.0, 1.0, 4, 0.90, "today's settings")
    assert "| figure | value |" in text and "Tesseract" not in text
    text = run_second.section(str(tmp_path), "tesseract", readings, pages, assessed, 3.0, 1.0,
                              4, 0.90, "today's settings")
    assert "4 of the 9 pages are bad for Tesseract" in text
    assert cells(text, "bad pages sent back (catch rate)") == ["75 % (3 of 4)", "50 % (2 of 4)"]
    assert "Beside Tesseract" not in text
