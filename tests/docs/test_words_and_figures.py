"""The README's readiness figures are those of docs/readiness.md, and docs/vocabulary.md
defines every word the front ends show for the header's scores, measures and reasons."""

from __future__ import annotations

import re
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "bench" / "readiness"))
import headline  # noqa: E402

HEADER = (ROOT / "include" / "velmora_ocr_core.h").read_text()
DOC = (ROOT / "docs" / "readiness.md").read_text()


def test_the_readme_quotes_the_figures_of_docs_readiness():
    readme = (ROOT / "README.md").read_text()
    assert headline.current(readme) == headline.paragraph(DOC), (
        "README.md's readiness figures differ from docs/readiness.md: run "
        "/usr/bin/python3 bench/readiness/headline.py")


def with_cells(row, met=None, calibrated=None):
    """DOC with the held-out table's row `row` given another "met" cell or another figure in
    the column of the calibrated defaults (the cells after the bar)."""
    pattern = re.compile(r"^(\| %s \| [^|]+ \| )([^|]+)( \| )([^|]+)( \|)" % re.escape(row), re.M)
    assert pattern.search(DOC), f"no row {row!r} in docs/readiness.md"

    def cells(m):
        return (m.group(1) + (met or m.group(2)) + m.group(3) + (calibrated or m.group(4)) +
                m.group(5))

    return pattern.sub(cells, DOC, count=1)


@pytest.mark.parametrize("page, shown", [
    # The figures are read from the held-out table's column of the calibrated defaults ...
    (lambda: with_cells("bad pages sent back (catch rate)", calibrated="71 %"),
     "sends back 71 % of the bad pages"),
    (lambda: with_cells("score's AUC, bad against good pages", met="**no**", calibrated="0.83"),
     "an AUC of 0.83 (the bar ≥ 0.95, not met)"),
    # ... its "met" column says whether a bar is reached ...
    (lambda: with_cells("bad pages sent back (catch rate)", met="yes"), "(the bar ≥ 90 %)"),
    # ... and the corpus line gives the pages.
    (lambda: re.sub(r"\d+ pages \(\d+ training, \d+ held-out\)",
                    "900 pages (450 training, 450 held-out)", DOC, count=1),
     "on the 450 held-out pages of a 900-page corpus"),
])
def test_the_paragraph_follows_the_page(page, shown):
    text = re.sub(r"\s+", " ", headline.paragraph(page()))
    assert shown in text


def test_a_page_without_the_figures_is_an_error_not_a_paragraph():
    with pytest.raises(headline.FiguresError, match="no row"):
        headline.paragraph(DOC.replace("| bad pages sent back (catch rate) |", "| caught |"))
    with pytest.raises(headline.FiguresError, match="held-out table"):
        headline.paragraph(DOC.replace("## Held-out figures against the bar", "## Figures"))
    with pytest.raises(headline.FiguresError, match="README.md"):
        headline.with_paragraph("# no markers\n", headline.paragraph(DOC))


def struct_fields(name):
    body = re.search(r"typedef struct %s \{(.*?)\} %s;" % (name, name), HEADER, re.S).group(1)
    return [f for f in re.findall(r"^\s*\w+ (\w+);", body, re.M) if f != "size"]


def test_the_vocabulary_defines_the_scores_the_measures_the_reasons_and_the_presets():
    words = (ROOT / "docs" / "vocabulary.md").read_text()
    reasons = re.findall(r'"(\w+)"', re.search(r"The key of a reason code \((.*?)\)", HEADER,
                                                re.S).group(1))
    keys = struct_fields("VelmoraScores") + ["blur_threshold", "sharpness",
                                             "directional_sharpness", "text_height_px",
                                             "merged_ink_fraction", "score", "ready"] + reasons
    assert len(reasons) == 12 and "blur_variance" in keys
    # The engine presets: the settings' field, its keys and the threshold of the prediction.
    engines = re.findall(r'"(\w+)"', re.search(r"The key of a preset \((.*?)\)", HEADER,
                                                re.S).group(1))
    assert len(engines) == len(re.findall(r"#define VELMORA_ENGINE_(?!COUNT)\w+ \d+", HEADER))
    keys += ["engine", "min_expected_accuracy"] + engines
    missing = [k for k in keys if f"`{k}`" not in words]
    assert not missing, f"docs/vocabulary.md does not name {missing}"
    assert "[docs/vocabulary.md](docs/vocabulary.md)" in (ROOT / "README.md").read_text()
