"""Settings, Scores and analyze: the names and defaults of the C header, the records of
detect_defects, the library's own scores, and settings refused with the field named."""

from __future__ import annotations

import ctypes
import dataclasses
import math

import numpy as np
import pytest

import fixture_images as images
from conftest import header_struct
from velmora_ocr_core import Analysis, Mode, Scores, Settings, analyze, detect_defects
from velmora_ocr_core._command import SCORE_KEYS
from velmora_ocr_core._library import VelmoraScores, VelmoraSettings
from velmora_ocr_core._settings import INTEGER_RANGES

CTYPES = {"uint32_t": ctypes.c_uint32, "int32_t": ctypes.c_int32, "int64_t": ctypes.c_int64,
          "float": ctypes.c_float}


@pytest.mark.parametrize("struct, binding, dataclass", [
    pytest.param("VelmoraSettings", VelmoraSettings, Settings, id="settings"),
    pytest.param("VelmoraScores", VelmoraScores, Scores, id="scores"),
])
def test_names_and_layout_are_the_headers(struct, binding, dataclass):
    fields = header_struct(struct)
    assert fields[0] == ("uint32_t", "size")
    assert [(name, CTYPES[kind]) for kind, name in fields] == binding._fields_
    assert [f.name for f in dataclasses.fields(dataclass)] == [name for _, name in fields[1:]]


def test_json_score_keys_are_the_headers():
    assert list(SCORE_KEYS) == [name for _, name in header_struct("VelmoraScores")[1:]]


def test_defaults_are_the_librarys(c_api):
    library = c_api.default_settings()
    assert library.pop("size") == ctypes.sizeof(VelmoraSettings)
    assert dataclasses.asdict(Settings()) == library
    assert Settings() == Settings(150.0, 30, 225, 50, 20, 251, 10)


def python_scores(raw: dict) -> Scores:
    """The C scores as the binding gives them: NaN and -1 (did not run) as None."""
    def counted(value):
        return None if value < 0 else value
    variance = raw["blur_variance"]
    return Scores(None if math.isnan(variance) else variance, counted(raw["impulse_count"]),
                  counted(raw["dark_blocks"]), counted(raw["bright_blocks"]), raw["dark_pixels"],
                  raw["bright_pixels"])


MAKERS = [images.noise_pair, images.dark_square, images.bright_block, images.flat, images.empty,
          images.page, images.speckled, images.textured]
MODES = [-1, 0, 1, 2, 3, 4, 5, 100, 101, 2**31 - 1]


@pytest.mark.parametrize("fmt", images.FORMATS)
@pytest.mark.parametrize("make", MAKERS, ids=lambda make: make.__name__)
def test_analyze_gives_the_records_and_the_librarys_scores(c_api, make, fmt):
    image = images.in_format(make(), fmt)
    for mode in MODES:
        result = analyze(image, mode)
        assert isinstance(result, Analysis)
        assert result.defects == detect_defects(image, mode), mode
        assert analyze(image, mode, Settings()) == result, mode
        status, records, raw = c_api.analyze(image, mode)
        assert status == 0
        assert [(int(d.kind), d.x, d.y, d.width, d.height) for d in result.defects] == records
        assert result.scores == python_scores(raw), mode


def test_scores_of_a_known_page():
    # 240 x 320 of 60: one black speck, a black 20-block (400 pixels) and a white 10-block.
    scores = analyze(images.page()).scores
    assert (scores.impulse_count, scores.dark_blocks, scores.bright_blocks) == (1, 1, 1)
    assert (scores.dark_pixels, scores.bright_pixels) == (401, 100)
    assert scores.blur_variance is not None and scores.blur_variance < 150
    noise_only = analyze(images.page(), Mode.NOISE).scores
    assert noise_only == Scores(None, 1, None, None, 401, 100)  # pixels counted in every mode


SETTINGS = [
    pytest.param({"blur_threshold": 0.0}, id="blur-never"),
    pytest.param({"blur_threshold": 1e30}, id="blur-always"),
    pytest.param({"impulse_low": 0, "impulse_high": 255}, id="impulse-none-extreme"),
    pytest.param({"impulse_low": 129, "impulse_high": 127}, id="impulse-all-extreme"),
    pytest.param({"dark_threshold": 129, "dark_block": 7}, id="dark-small-blocks"),
    pytest.param({"dark_block": 1}, id="dark-block-1"),
    pytest.param({"bright_threshold": 128, "bright_block": 64}, id="bright-large-blocks"),
    pytest.param({"bright_block": 1000}, id="bright-block-larger-than-the-image"),
]


@pytest.mark.parametrize("changes", SETTINGS)
@pytest.mark.parametrize("make", [images.page, images.speckled, images.textured],
                         ids=lambda make: make.__name__)
def test_settings_reach_the_library(c_api, make, changes):
    image = images.in_format(make(), "rgb")
    settings = Settings(**changes)
    for mode in [1, 2, 3, 4, 101]:
        status, records, raw = c_api.analyze(image, mode, changes)
        assert status == 0
        result = analyze(image, mode, settings)
        assert [(int(d.kind), d.x, d.y, d.width, d.height) for d in result.defects] == records
        assert result.scores == python_scores(raw)
        assert detect_defects(image, mode, settings) == result.defects


NOISE, DARK, BLUR, BRIGHT = 1, 2, 3, 4


@pytest.mark.parametrize("make, mode, changes, expected", [
    pytest.param(images.flat, Mode.BLUR, {"blur_threshold": -1.0}, [], id="nothing-blurred"),
    pytest.param(images.textured, Mode.BLUR, {"blur_threshold": 1e30}, [(BLUR, 0, 0, 80, 64)],
                 id="everything-blurred"),
    pytest.param(images.noise_pair, Mode.NOISE, {"impulse_low": 0}, [], id="black-not-extreme"),
    pytest.param(images.dark_square, Mode.DARK, {"dark_block": 40}, [], id="blocks-too-large"),
    pytest.param(images.dark_square, Mode.DARK, {"dark_block": 10}, [(DARK, 10, 10, 30, 30)],
                 id="smaller-blocks"),
    pytest.param(images.bright_block, Mode.BRIGHT, {"bright_threshold": 256}, [],
                 id="nothing-bright"),
])
def test_settings_change_the_verdicts(make, mode, changes, expected):
    defects = detect_defects(make(), mode, Settings(**changes))
    assert [(int(d.kind), d.x, d.y, d.width, d.height) for d in defects] == expected
    assert detect_defects(make(), mode) != defects


@pytest.mark.parametrize("name", list(INTEGER_RANGES))
def test_integer_ranges_are_the_librarys(c_api, name):
    low, high = INTEGER_RANGES[name]
    image = images.page()
    for value in sorted({low - 1, low, low + 1, high - 1, high, high + 1}):
        if not -(2**31) <= value < 2**31:
            continue  # not an int32: refused by the binding alone (see below)
        accepted_by_library = c_api.analyze(image, 101, {name: value})[0] == 0
        try:
            Settings(**{name: value})
        except ValueError as error:
            assert name in str(error) and not accepted_by_library, value
        else:
            assert accepted_by_library, value


@pytest.mark.parametrize("changes, error, text", [
    pytest.param({"blur_threshold": math.nan}, ValueError, "blur_threshold must be a number",
                 id="nan"),
    pytest.param({"blur_threshold": "150"}, TypeError, "blur_threshold must be a real number",
                 id="str-threshold"),
    pytest.param({"dark_block": 0}, ValueError, "dark_block must be 1 or more, got 0$",
                 id="block-0"),
    pytest.param({"impulse_high": 256, "bright_block": 0}, ValueError,
                 "impulse_high must be -1 to 255, got 256$", id="first-of-two"),
    pytest.param({"bright_block": -3}, ValueError, "bright_block", id="negative-block"),
    pytest.param({"impulse_low": 2.5}, TypeError, "impulse_low must be an integer", id="float"),
    pytest.param({"dark_threshold": 2**40}, ValueError, "dark_threshold", id="beyond-int32"),
])
def test_bad_settings_name_the_field(changes, error, text):
    with pytest.raises(error, match=text):
        Settings(**changes)


def test_settings_are_frozen_plain_values():
    settings = Settings(blur_threshold=np.float32(99.5), dark_block=np.int64(7))
    assert type(settings.blur_threshold) is float and type(settings.dark_block) is int
    with pytest.raises(dataclasses.FrozenInstanceError):
        settings.dark_block = 3
    with pytest.raises(TypeError, match="settings must be a Settings"):
        analyze(images.page(), Mode.ALL, {"dark_block": 3})
