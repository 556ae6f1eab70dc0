"""A handful of generated pages whose verdict is known, through the shared library at its
defaults: a clean page is ready at every resolution, and each fault gives its own reason."""

import os

import numpy as np
import pytest

import corpus
import library


@pytest.fixture(scope="module")
def lib():
    path = os.environ.get("VELMORA_OCR_CORE_LIBRARY")
    assert path, "set VELMORA_OCR_CORE_LIBRARY to the built library"
    return library.load(path)


def page(family="clean", level=0, dpi=300, paper="scanner", color="gray", name="known"):
    s = corpus.base_recipe("train", name, np.random.default_rng(corpus.page_seed("train", name)))
    s.update(family=family, level=level, dpi=dpi, paper=paper, color=color, layout="single",
             font="DejaVuSerif", size_pt=10)
    return corpus.make_page(s)[0]


@pytest.mark.parametrize("dpi", corpus.DPIS)
@pytest.mark.parametrize("paper, color", [("white", "gray"), ("scanner", "rgb")])
def test_clean_page_is_ready_at_every_resolution(lib, dpi, paper, color):
    a = library.assess(lib, page(dpi=dpi, paper=paper, color=color))
    assert a["ready"] and a["reasons"] == [], a
    assert a["text_components"] > 100


@pytest.mark.parametrize("family, level, reason", [
    ("skew_deg", 8.0, "skewed"),            # Tesseract fails from about 5 degrees
    ("low_dpi", 48, "text_too_small"),      # 10 pt scanned at 48 dpi
    ("glare_radius_mm", 22, "glare"),       # a highlight over the text on gray paper
])
def test_fault_gives_its_reason(lib, family, level, reason):
    a = library.assess(lib, page(family=family, level=level, dpi=200), findings=True)
    assert not a["ready"] and reason in a["reasons"], a
    clean = library.assess(lib, page(dpi=200))
    assert a["score"] < clean["score"]
    if reason == "glare":
        assert any(kind == 5 for *_, kind in a["findings"])


def test_white_paper_is_never_glare(lib):
    a = library.assess(lib, page(paper="white", dpi=200))
    assert "glare" not in a["reasons"] and a["glare_fraction"] == 0
