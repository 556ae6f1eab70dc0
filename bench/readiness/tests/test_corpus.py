"""The page generator on small pages: determinism, truth, one layout at every resolution, and
degradations that grow with their level."""

import numpy as np
import pytest
from scipy import ndimage

import corpus


def recipe(family="clean", level=0, dpi=150, split="train", name="t", **kw):
    s = corpus.base_recipe(split, name, np.random.default_rng(corpus.page_seed(split, name)))
    s.update(family=family, level=level, dpi=dpi, paper="scanner", color="gray")
    s.update(kw)
    return s


def sharpness(img):
    g = img.astype(np.float64)
    return float(np.mean(np.abs(np.diff(g, axis=0))) + np.mean(np.abs(np.diff(g, axis=1))))


def test_same_recipe_same_pixels_and_truth_other_seed_other_page():
    a, ta = corpus.make_page(recipe(family="gaussian_noise_sigma", level=16))
    b, tb = corpus.make_page(recipe(family="gaussian_noise_sigma", level=16))
    assert np.array_equal(a, b) and ta == tb
    c, tc = corpus.make_page(recipe(family="gaussian_noise_sigma", level=16, name="other"))
    assert tc != ta


def test_truth_is_prose_from_the_split_sources_and_splits_do_not_share_text():
    _, (train_truth, *_) = corpus.make_page(recipe(name="p1", layout="single"))
    _, (held_truth, *_) = corpus.make_page(recipe(split="heldout", name="p1", layout="sections"))
    assert len(train_truth.split()) > 50
    body = " ".join(corpus.prose("train"))
    # every line of running text but headings and table rows comes from a source paragraph
    lines = [ln for ln in train_truth.splitlines() if len(ln.split()) >= 6]
    assert lines and all(ln in body for ln in lines)
    assert set(held_truth.splitlines()).isdisjoint(train_truth.splitlines())


@pytest.mark.parametrize("layout", ["single", "double", "table", "sections", "double-sections",
                                    "table-wide"])
def test_layout_does_not_depend_on_resolution(layout):
    s = recipe(layout=layout, font="DejaVuSans", size_pt=9)
    lo, box_lo, t_lo, w_lo = corpus.render(s, 150)
    hi, box_hi, t_hi, w_hi = corpus.render(s, 300)
    assert len(w_hi) == len(w_lo)
    assert np.abs(w_hi - 2 * w_lo).max() < 8  # the same words in the same places (0.7 mm)
    assert t_lo == t_hi
    assert hi.shape[0] == pytest.approx(2 * lo.shape[0], abs=1)
    for a, b in zip(box_lo, box_hi):
        assert b == pytest.approx(2 * a, abs=4)
    # ink on both, about the same share of the page
    ink_lo, ink_hi = (lo < 128).mean(), (hi < 128).mean()
    assert ink_lo > 0.02 and ink_hi == pytest.approx(ink_lo, rel=0.25)


def test_two_columns_truth_reads_the_left_column_first():
    s = recipe(layout="double", font="LiberationSans", size_pt=10)
    placed, _, (truth,) = corpus.layout(s)
    mid = corpus.PAGE_MM[0] / corpus.MM_PER_INCH * corpus.PT_PER_INCH / 2
    lines = truth.splitlines()
    first_right = next(w for x, y, w, b, sz in placed if x > mid)
    k = next(i for i, ln in enumerate(lines) if ln.startswith(first_right) and i > 1)
    left_words = {w for x, y, w, b, sz in placed if x < mid}
    assert all(w in left_words for ln in lines[1:k] for w in ln.split())


def test_a_table_is_also_true_read_by_columns():
    _, _, truths = corpus.layout(recipe(layout="table"))
    assert len(truths) == 2
    rows, cols = (t.splitlines() for t in truths)
    assert rows[0] == cols[0]  # the heading
    assert sorted(" ".join(rows).split()) == sorted(" ".join(cols).split())
    assert rows != cols


def _levels(family, measure, dpi=150, **kw):
    return [measure(corpus.make_page(recipe(family=family, level=lev, dpi=dpi, **kw))[0])
            for lev in corpus.FAMILIES[family]]


def _strictly(values, increasing):
    d = np.diff(values)
    return bool(np.all(d > 0) if increasing else np.all(d < 0))


def test_blur_levels_soften_the_page():
    assert _strictly(_levels("gaussian_blur_mm", sharpness), increasing=False)
    assert _strictly(_levels("motion_blur_mm", sharpness), increasing=False)


def test_same_physical_blur_gives_the_same_page_at_two_resolutions():
    # the 300-dpi page averaged 2 x 2 is close to the 150-dpi page with the same blur in mm; a
    # blur taken in pixels (half as many mm at 300 dpi) leaves it visibly sharper
    def diff(mm150, mm300):
        lo, _ = corpus.make_page(recipe(family="pair_blur_mm", level=mm150, dpi=150, paper="white"))
        hi, _ = corpus.make_page(recipe(family="pair_blur_mm", level=mm300, dpi=300, paper="white"))
        h, w = min(lo.shape[0], hi.shape[0] // 2), min(lo.shape[1], hi.shape[1] // 2)
        down = hi[:2 * h, :2 * w].astype(np.float64).reshape(h, 2, w, 2).mean(axis=(1, 3))
        return float(np.mean(np.abs(down - lo[:h, :w])))
    same = diff(0.24, 0.24)
    assert same < 6.0
    assert same < 0.6 * diff(0.24, 0.12)


def test_noise_levels_add_noise():
    def residual(img):
        g = img.astype(np.float64)
        return float(np.std(g - ndimage.median_filter(g, 3)))
    assert _strictly(_levels("gaussian_noise_sigma", residual), increasing=True)
    extreme = _levels("salt_pepper_density", lambda im: float(np.mean((im == 0) | (im == 255))))
    assert _strictly(extreme, increasing=True)


def test_faint_print_levels_lower_the_contrast():
    def contrast(img):
        return float(np.percentile(img, 99) - np.percentile(img, 1))
    assert _strictly(_levels("faint_contrast", contrast), increasing=False)


def test_low_resolution_and_cutoff_make_smaller_images():
    widths = _levels("low_dpi", lambda im: im.shape[1])
    assert _strictly(widths, increasing=False)
    assert widths[0] == pytest.approx(corpus.PAGE_MM[0] / 25.4 * 110, abs=1)
    areas = _levels("text_cutoff_share", lambda im: im.shape[0] * im.shape[1])
    assert _strictly(areas, increasing=False)


def words_cut(family, level, **kw):
    s = recipe(family=family, level=level, **kw)
    corpus.make_page(s)
    return s["words_cut"]


def test_cut_words_are_counted_where_an_edge_cuts_the_text():
    assert words_cut("clean", 0) == 0
    cut = [words_cut("text_cutoff_share", lev) for lev in corpus.FAMILIES["text_cutoff_share"]]
    assert cut[0] == 0 and cut[1] > 0 and _strictly(cut[1:], increasing=True)
    assert words_cut("document_cutoff_share", 0.35) > 0
    assert words_cut("phone_tilt", 0.0) == 0
    assert words_cut("skew_deg", 2.0) == 0


def test_a_word_longer_than_the_line_is_broken_not_run_off_the_page():
    m = corpus.metrics(corpus.font_path("DejaVuSans.ttf"))
    lines = corpus._wrap(["a", "x" * 200, "b"], 100.0, 10.0, m)
    assert all(sum(m.width(w, 10.0) for w in ln) <= 100.0 for ln in lines)
    assert "".join(w for ln in lines for w in ln) == "a" + "x" * 200 + "b"


def test_skew_turns_the_text_lines():
    def line_angle(img):
        # the angle whose row projection of the ink is the most peaked
        ink = (img < 128).astype(np.float64)
        best = max(np.arange(-10, 10.01, 0.5), key=lambda a: np.var(
            ndimage.rotate(ink, a, reshape=False, order=0).sum(axis=1)))
        return abs(best)
    angles = _levels("skew_deg", line_angle, paper="white")
    assert angles == pytest.approx(corpus.FAMILIES["skew_deg"], abs=0.6)


def test_dark_borders_and_shadows_darken_more_with_level():
    dark = _levels("dark_border_mm", lambda im: float(np.mean(im < 60)), paper="white")
    assert _strictly(dark, increasing=True)
    mean = _levels("uneven_light_depth", lambda im: float(np.mean(im)), seed_name="u")
    assert _strictly(mean, increasing=False)


def test_glare_saturates_gray_paper_and_grows_with_radius():
    sat = _levels("glare_radius_mm", lambda im: float(np.mean(im >= 250)))
    assert sat[0] > 0 and _strictly(sat, increasing=True)
    clean, _ = corpus.make_page(recipe())
    assert np.mean(clean >= 250) == 0


def test_phone_capture_has_a_background_and_a_cut_page_leaves_the_frame():
    img, _ = corpus.make_page(recipe(family="phone_tilt", level=0.16, color="rgb"))
    assert img.ndim == 3 and img.shape[2] == 3
    border = np.concatenate([img[:3].reshape(-1, 3), img[-3:].reshape(-1, 3)])
    assert np.median(border) < 200  # the table around the page, not paper
    cut, _ = corpus.make_page(recipe(family="document_cutoff_share", level=0.35))
    # the page (bright) reaches at least one edge of the frame
    edges = [cut[:, 0], cut[:, -1], cut[0], cut[-1]]
    assert max(float(np.mean(e > 180)) for e in edges) > 0.5


def test_corpus_splits_differ_in_fonts_layouts_and_seeds():
    tr, ho = corpus.SPLITS["train"], corpus.SPLITS["heldout"]
    assert set(tr["fonts"]).isdisjoint(ho["fonts"])
    assert set(tr["layouts"]).isdisjoint(ho["layouts"])
    assert tr["seed"] != ho["seed"]
    ids = [s["id"] for s in corpus.corpus_recipes("train", per_cell=1, clean_per_dpi=1, pairs=2)]
    assert len(ids) == len(set(ids))
