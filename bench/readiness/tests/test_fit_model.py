"""The fitted prediction: the fit recovers a known monotone effect, the constants written for
the library read back as written, and the replay of the library's own constants gives its score
bit for bit."""

import os

import numpy as np
import pytest

import corpus
import fit_model
import library

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))))


def assessment(**over):
    a = {"text_components": 500, "text_height_px": 20.0, "sharpness": 12.0,
         "directional_sharpness": 1.0, "skew_degrees": 0.0, "skew_spread_degrees": 0.0,
         "contrast": 180.0, "contrast_to_noise": 60.0, "noise_sigma": 3.0,
         "speck_density": 0.0, "paper_level": 220.0, "dark_fraction": 0.0,
         "dark_border_left": 0.0, "dark_border_top": 0.0, "dark_border_right": 0.0,
         "dark_border_bottom": 0.0, "lighting_spread": 0.0, "glare_fraction": 0.0,
         "text_cutoff_edges": 0, "document_cutoff_edges": 0, "ink_flip_fraction": 0.004,
         "binarized_noise": 0.001, "merged_ink_fraction": 0.01, "tile_contrast_low": 170.0,
         "tile_contrast_to_noise_low": 56.0, "faint_text_share": 0.0}
    a.update(over)
    return a


def test_fit_recovers_a_monotone_effect_of_one_measure():
    rng = np.random.default_rng(7)
    heights = rng.uniform(2.0, 30.0, 400)
    # The engine reads well from 10 px up and fails towards 2 px.
    truth = np.clip((heights - 2.0) / 8.0, 0.0, 1.0) ** 0.5
    pages = [assessment(text_height_px=float(h)) for h in heights]
    x, ok = fit_model.table(pages)
    model = fit_model.fit(x, ok, truth)
    pred = fit_model.predict_all(model, pages)
    assert np.sqrt(np.mean((pred - truth) ** 2)) < 0.05
    order = np.argsort(heights)
    assert np.all(np.diff(pred[order]) >= -1e-6)  # never better for smaller text
    assert pred[heights > 12].min() > 0.97
    shapes = {s["input"] for s in model["shapes"]}
    assert shapes == {"text_height_px"}  # the other inputs do not vary


def test_text_inputs_do_not_apply_without_text():
    model = {"intercept": 1.0, "shapes": [
        {"input": "text_height_px", "knots": [2.0, 10.0], "values": [-0.5, 0.0]}]}
    assert fit_model.predict(model, assessment(text_height_px=2.0))[0] == pytest.approx(0.75)
    assert fit_model.predict(model, assessment(text_height_px=2.0, text_components=0))[0] == 1.0


def test_written_constants_read_back(tmp_path):
    model = {"intercept": 1.0312, "shapes": [
        {"input": "sharpness", "knots": [1.82, 5.07, 16.0], "values": [-0.8808, -0.1921, 0.0]},
        {"input": "text_cutoff", "knots": [0.0, 1.0], "values": [0.0, -0.1315]}]}
    settings = {f: float(i + 1) for i, f in enumerate(fit_model.SETTING_ORDER)}
    settings["min_expected_accuracy"] = 0.61
    path = tmp_path / "presets.cpp"
    fit_model.write_cpp(str(path), [("VELMORA_ENGINE_TESSERACT", settings, model, "a"),
                                    ("VELMORA_ENGINE_DEEP", settings, model, "b")], "test")
    back = fit_model.read_cpp(str(path))
    assert set(back) == {"tesseract", "deep"}
    got_settings, got_model = back["deep"]
    assert got_model == model
    assert got_settings["min_expected_accuracy"] == pytest.approx(0.61)
    assert got_settings["max_skew_spread_degrees"] == 14.0


@pytest.fixture(scope="module")
def lib():
    path = os.environ.get("VELMORA_OCR_CORE_LIBRARY")
    assert path, "set VELMORA_OCR_CORE_LIBRARY to the built library"
    return library.load(path)


def page(family, level, dpi):
    s = corpus.base_recipe("train", "fit", np.random.default_rng(corpus.page_seed("train", "fit")))
    s.update(family=family, level=level, dpi=dpi, paper="scanner", color="gray",
             layout="single", font="DejaVuSans", size_pt=10)
    return corpus.make_page(s)[0]


@pytest.mark.parametrize("engine", library.ENGINES)
def test_replay_of_the_librarys_constants_is_its_score(lib, engine):
    presets = fit_model.read_cpp(os.path.join(ROOT, "src", "assess", "fitted_presets.cpp"))
    settings, model = presets[engine]
    assert library.default_assess_settings(lib, engine)["min_expected_accuracy"] == \
        pytest.approx(settings["min_expected_accuracy"])
    for family, level, dpi in [("clean", 0, 200), ("gaussian_blur_mm", 0.24, 150),
                               ("gaussian_noise_sigma", 45, 300), ("low_dpi", 48, 200)]:
        a = library.assess(lib, page(family, level, dpi), {"engine": engine})
        assert fit_model.predict(model, a)[0] == a["score"], (family, a)
