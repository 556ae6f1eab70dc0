"""assess: the verdict on the synthetic pages every front end shares, the names of the C header,
the library's advice, settings, check_files and the command's output."""

from __future__ import annotations

import ctypes
import dataclasses
import json
import math
import re
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import conftest
import readiness_pages
import velmora_ocr_core
from conftest import HEADER, header_struct
from velmora_ocr_core import (
    AssessSettings,
    Assessment,
    DefectKind,
    Edge,
    Engine,
    Measures,
    Reason,
    assess,
    check_files,
)
from velmora_ocr_core._command import MEASURE_KEYS
from velmora_ocr_core._library import VelmoraAssessment, VelmoraAssessSettings

CTYPES = {"uint32_t": ctypes.c_uint32, "int32_t": ctypes.c_int32, "float": ctypes.c_float}
REPO = Path(__file__).resolve().parent.parent.parent


@pytest.fixture(scope="module")
def verdicts() -> dict:
    return {name: assess(readiness_pages.draw(name)) for name in readiness_pages.PAGES}


def glare_of(a: Assessment) -> list:
    return [f for f in a.findings if f.kind == DefectKind.GLARE]


def test_each_page_gets_the_verdict_its_fault_calls(verdicts):
    clean, skewed, glare, white, blank = (verdicts[n] for n in
                                          ("clean", "skewed", "glare", "white", "blank"))
    assert clean.ready and clean.reasons == [] and clean.advice == [], clean
    assert not skewed.ready and "skewed" in skewed.reasons, skewed
    assert abs(abs(skewed.measures.skew_degrees) - 6) < 0.3, skewed.measures
    assert skewed.score < clean.score
    assert "glare" in glare.reasons and not glare.ready, glare
    # A glare rectangle is the disc of radius 110 about the centre (280, 350), give or take 5 px.
    assert any(200 >= f.x >= 165 and 270 >= f.y >= 235 and 360 <= f.x + f.width <= 395 and
               430 <= f.y + f.height <= 465 for f in glare_of(glare)), glare.findings
    assert white.ready and "glare" not in white.reasons and not glare_of(white), white
    assert blank.without_text and blank.measures.text_components == 0, blank
    assert "blurred" not in blank.reasons, blank
    assert abs(clean.measures.text_height_px - 14) <= 14 * 0.15, clean.measures
    for name, a in verdicts.items():
        assert 0 <= a.score <= 1, name
        assert len(a.advice) == len(a.reasons) and all(a.advice), (name, a)
        assert all(f.kind in (DefectKind.GLARE, DefectKind.SHADOW, DefectKind.TEXT_CUTOFF)
                   for f in a.findings), name


def test_names_and_layout_are_the_headers():
    fields = header_struct("VelmoraAssessment")
    assert [(name, CTYPES[kind]) for kind, name in fields] == VelmoraAssessment._fields_
    assert [name for _, name in fields[:4]] == ["size", "ready", "score", "reasons"]
    assert [f.name for f in dataclasses.fields(Measures)] == [name for _, name in fields[4:]]
    settings = header_struct("VelmoraAssessSettings")
    assert [(name, CTYPES[kind]) for kind, name in settings] == VelmoraAssessSettings._fields_
    assert [f.name for f in dataclasses.fields(AssessSettings)] == [n for _, n in settings[1:]]
    assert [f.name for f in dataclasses.fields(Assessment)] == [
        "ready", "score", "reasons", "advice", "measures", "findings"]
    text = HEADER.read_text()
    macros = lambda prefix: {k: int(v) for k, v in re.findall(rf"#define {prefix}(\w+) (\d+)", text)}
    reasons = macros("VELMORA_REASON_")
    assert reasons.pop("COUNT") == len(Reason)
    assert {r.name: int(r) for r in Reason} == reasons
    assert {e.name: int(e) for e in Edge} == macros("VELMORA_EDGE_")
    engines = macros("VELMORA_ENGINE_")
    assert engines.pop("COUNT") == len(Engine)
    assert {e.name: int(e) for e in Engine} == engines
    assert {k.name: int(k) for k in DefectKind} == macros("VELMORA_DEFECT_")
    # The command's "measures" keys: the header's, the margins folded into one object.
    flat = [name for _, name in fields[4:]]
    folded = [n for n in flat if not n.startswith("margin_")]
    folded.insert(flat.index("margin_left"), "margins")
    assert list(MEASURE_KEYS) == folded


def test_reasons_are_the_librarys_keys_and_advice_its_sentences(verdicts, c_api):
    lib = c_api.lib
    lib.velmora_reason_key.argtypes = [ctypes.c_int32]
    lib.velmora_reason_key.restype = ctypes.c_char_p
    assert [lib.velmora_reason_key(int(r)).decode() for r in Reason] == [r.key for r in Reason]
    assert lib.velmora_reason_key(len(Reason)) is None
    lib.velmora_engine_key.argtypes = [ctypes.c_int32]
    lib.velmora_engine_key.restype = ctypes.c_char_p
    assert [lib.velmora_engine_key(int(e)).decode() for e in Engine] == [e.key for e in Engine]
    assert lib.velmora_engine_key(len(Engine)) is None and lib.velmora_engine_key(-1) is None
    skewed = verdicts["skewed"]
    sentence = skewed.advice[skewed.reasons.index("skewed")]
    # The sentence quotes the measured tilt.
    tilt = abs(skewed.measures.skew_degrees)
    assert re.search(rf"\b{int(tilt)}(\.\d+)?°", sentence), sentence


def test_settings_move_the_verdict_and_are_checked(verdicts):
    page = readiness_pages.draw("skewed")
    assert assess(page, AssessSettings()) == verdicts["skewed"]
    assert assess(page, AssessSettings.defaults()) == verdicts["skewed"]
    tolerant = assess(page, AssessSettings(max_skew_degrees=20))
    assert "skewed" not in tolerant.reasons, tolerant
    strict = assess(readiness_pages.draw("clean"), AssessSettings(min_text_height_px=np.float32(30)))
    assert "text_too_small" in strict.reasons and not strict.ready, strict
    assert "30" in strict.advice[strict.reasons.index("text_too_small")] or strict.advice
    defaults = AssessSettings.defaults()
    assert defaults.engine == "tesseract"
    assert all(isinstance(getattr(defaults, f.name), float) and not math.isnan(getattr(defaults, f.name))
               for f in dataclasses.fields(AssessSettings) if f.name != "engine")
    with pytest.raises(TypeError, match="max_skew_degrees"):
        AssessSettings(max_skew_degrees="2")
    with pytest.raises(TypeError, match="settings must be an AssessSettings"):
        assess(page, {"max_skew_degrees": 2})
    with pytest.raises(ValueError):
        assess(page, AssessSettings(max_skew_degrees=math.nan))
    with pytest.raises(ValueError):
        assess(np.zeros((4, 4, 2), dtype=np.uint8))


def c_preset(engine: int):
    """A preset's defaults and the library's own assessment at them, through ctypes laid out
    from the header (not the binding's structs)."""
    lib = ctypes.CDLL(velmora_ocr_core.library_path())
    Settings = conftest.header_structure("VelmoraAssessSettings")
    Assessment_ = conftest.header_structure("VelmoraAssessment")
    lib.velmora_default_assess_settings_for.argtypes = [ctypes.c_int32, ctypes.POINTER(Settings)]
    lib.velmora_default_assess_settings_for.restype = ctypes.c_int32
    settings = Settings()
    assert lib.velmora_default_assess_settings_for(engine, ctypes.byref(settings)) == 0
    assert settings.size == ctypes.sizeof(Settings) == 68 and settings.engine == engine
    return lib, Settings, Assessment_, settings


def test_engine_presets_are_the_librarys(verdicts):
    lib, Settings, Assessment_, deep_c = c_preset(int(Engine.DEEP))
    deep = AssessSettings.for_engine("deep")
    assert deep == AssessSettings.for_engine(Engine.DEEP)
    assert deep.engine == "deep"
    names = [f.name for f in dataclasses.fields(AssessSettings) if f.name != "engine"]
    assert {n: getattr(deep, n) for n in names} == {n: getattr(deep_c, n) for n in names}
    tesseract = AssessSettings.for_engine("tesseract")
    assert tesseract == AssessSettings.defaults()
    assert any(getattr(deep, n) != getattr(tesseract, n) for n in names), "the presets differ"
    # The page's score at the deep preset, bit for bit the library's.
    page = readiness_pages.draw("skewed")
    result = Assessment_(size=ctypes.sizeof(Assessment_))
    lib.try_assess.argtypes = [ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32,
                               ctypes.POINTER(Settings), ctypes.POINTER(Assessment_),
                               ctypes.c_void_p, ctypes.c_void_p]
    lib.try_assess.restype = ctypes.c_int32
    assert lib.try_assess(page.ctypes.data, page.shape[0], page.shape[1], 1,
                          ctypes.byref(deep_c), ctypes.byref(result), None, None) == 0
    by_preset = assess(page, AssessSettings(engine="deep"))
    assert by_preset == assess(page, deep)
    assert np.float32(by_preset.score) == np.float32(result.score)
    assert by_preset.ready == bool(result.ready)
    assert by_preset.score != verdicts["skewed"].score, "the page tells the presets apart"
    # A threshold given keeps the preset's defaults for the others; a field left None is the
    # preset's, not Tesseract's.
    over = assess(page, AssessSettings(engine="deep", max_skew_degrees=0.5))
    assert over == assess(page, dataclasses.replace(deep, max_skew_degrees=0.5))
    assert "skewed" in over.reasons
    with pytest.raises(ValueError, match="tesseract, deep"):
        AssessSettings(engine="paddle")
    with pytest.raises(ValueError, match="tesseract, deep"):
        AssessSettings.for_engine("Deep")
    with pytest.raises(TypeError, match="engine"):
        AssessSettings(engine=1)
    with pytest.raises(ValueError):
        assess(page, AssessSettings(min_expected_accuracy=1.5))


def test_colour_and_pillow_pages_give_the_gray_verdict(verdicts):
    from PIL import Image

    gray = readiness_pages.draw("glare")
    rgb = np.repeat(gray[:, :, None], 3, axis=2)
    assert assess(rgb) == verdicts["glare"]
    assert assess(Image.fromarray(gray)) == verdicts["glare"]


@pytest.fixture(scope="module")
def page_files(tmp_path_factory) -> list:
    from PIL import Image

    folder = tmp_path_factory.mktemp("readiness")
    paths = []
    for name in readiness_pages.PAGES:
        path = folder / f"{name}.png"
        Image.fromarray(readiness_pages.draw(name)).save(path)
        paths.append(str(path))
    return paths


def test_check_files_carries_the_verdict(page_files, verdicts):
    results = list(check_files(page_files, jobs=1))
    assert [r.assessment for r in results] == [verdicts[n] for n in readiness_pages.PAGES]
    tolerant = list(check_files(page_files[1:2], jobs=2,
                                assess_settings=AssessSettings(max_skew_degrees=20)))
    assert "skewed" not in tolerant[0].assessment.reasons
    with pytest.raises(TypeError):
        list(check_files(page_files, assess_settings={"max_skew_degrees": 20}))


def run_module(*args) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, "-m", "velmora_ocr_core", "check", *args],
                          capture_output=True, text=True, timeout=120)


def test_command_prints_the_verdict_and_gates_on_it(page_files, verdicts):
    lines = run_module("--jsonl", *page_files)
    assert lines.returncode == 0, lines.stderr
    pages = [json.loads(line) for line in lines.stdout.splitlines()]
    for page, name in zip(pages, readiness_pages.PAGES):
        a = verdicts[name]
        assert page["verdict"] == {"ready": a.ready, "score": a.score, "reasons": a.reasons,
                                   "advice": a.advice, "without_text": a.without_text}
        assert list(page["measures"]) == list(MEASURE_KEYS)
        assert page["measures"]["margins"] == {"left": a.measures.margin_left,
                                               "top": a.measures.margin_top,
                                               "right": a.measures.margin_right,
                                               "bottom": a.measures.margin_bottom}
        assert [(f["code"], f["x"], f["y"]) for f in page["findings"]] == [
            (int(f.kind), f.x, f.y) for f in a.findings]
    text = run_module(*page_files)
    assert "  verdict        ready (score " in text.stdout
    assert "  verdict        retake: " + verdicts["skewed"].advice[0] in text.stdout
    assert ", a page without text" in text.stdout
    ready = sum(a.ready for a in verdicts.values())
    assert f"; {ready} ready, {len(verdicts) - ready} to retake\n" in text.stdout
    assert run_module("--fail-on-retake", page_files[0]).returncode == 0
    assert run_module("--fail-on-retake", *page_files[:2]).returncode == 1
    assert run_module("--fail-on-retake", "--max-skew-degrees", "20", page_files[1]).returncode == 0
    refused = run_module("--max-skew-degrees", "nan", page_files[0])
    assert refused.returncode == 2 and refused.stdout == "", refused
    # --engine: the preset's verdict, thresholds over it in any order; another key refused.
    skewed = page_files[list(readiness_pages.PAGES).index("skewed")]
    deep = assess(readiness_pages.draw("skewed"), AssessSettings(engine="deep", min_contrast=9))
    for options in (["--engine", "deep", "--min-contrast", "9"], ["--min-contrast=9", "--engine=deep"]):
        page = json.loads(run_module("--jsonl", *options, skewed).stdout)
        assert page["verdict"]["score"] == deep.score and page["verdict"]["reasons"] == deep.reasons
    unknown = run_module("--engine", "paddle", page_files[0])
    assert unknown.returncode == 2 and "'tesseract', 'deep'" in unknown.stderr, unknown.stderr
