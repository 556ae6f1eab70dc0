"""The library through ctypes: the four detectors (try_analyze, mode 101) and try_assess.

The shared library is found through VELMORA_OCR_CORE_LIBRARY or given to load().
"""

import ctypes
import os
import time

import numpy as np


class DefectRecord(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int32), ("y", ctypes.c_int32), ("width", ctypes.c_int32),
                ("height", ctypes.c_int32), ("kind", ctypes.c_int32)]


class VelmoraScores(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32), ("blur_variance", ctypes.c_float),
                ("impulse_count", ctypes.c_int32), ("dark_blocks", ctypes.c_int32),
                ("bright_blocks", ctypes.c_int32), ("dark_pixels", ctypes.c_int64),
                ("bright_pixels", ctypes.c_int64)]


DEFECT_KINDS = {1: "impulse_noise", 2: "dark_region", 3: "blur", 4: "bright_region"}


def load(path=None):
    path = path or os.environ.get("VELMORA_OCR_CORE_LIBRARY")
    if not path:
        raise RuntimeError("set VELMORA_OCR_CORE_LIBRARY to the built libvelmora_ocr_core.so")
    lib = ctypes.CDLL(path)
    lib.try_analyze.restype = ctypes.c_int32
    lib.try_analyze.argtypes = [ctypes.c_int32, ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32,
                                ctypes.c_int32, ctypes.c_void_p,
                                ctypes.POINTER(ctypes.POINTER(DefectRecord)),
                                ctypes.POINTER(ctypes.c_int32), ctypes.POINTER(VelmoraScores)]
    lib.release_block.argtypes = [ctypes.c_void_p]
    lib.release_block.restype = None
    return lib


def _pixels(img):
    img = np.ascontiguousarray(img, dtype=np.uint8)
    rows, cols = img.shape[:2]
    bpp = 1 if img.ndim == 2 else img.shape[2]
    return img, rows, cols, bpp


def analyze(lib, img):
    """The four detectors at their defaults (mode 101): records by kind, scores, seconds."""
    img, rows, cols, bpp = _pixels(img)
    recs = ctypes.POINTER(DefectRecord)()
    count = ctypes.c_int32()
    scores = VelmoraScores(size=ctypes.sizeof(VelmoraScores))
    t = time.perf_counter()
    st = lib.try_analyze(101, img.ctypes.data, rows, cols, bpp, None, ctypes.byref(recs),
                         ctypes.byref(count), ctypes.byref(scores))
    seconds = time.perf_counter() - t
    if st != 0:
        raise RuntimeError(f"try_analyze failed with status {st}")
    kinds = {}
    try:
        for i in range(count.value):
            k = DEFECT_KINDS.get(recs[i].kind, str(recs[i].kind))
            kinds[k] = kinds.get(k, 0) + 1
    finally:
        lib.release_block(recs)
    return {"records": count.value, "kinds": kinds, "blur_variance": scores.blur_variance,
            "impulse_count": scores.impulse_count, "dark_blocks": scores.dark_blocks,
            "bright_blocks": scores.bright_blocks, "seconds": seconds}


REASONS = ["blurred", "motion_blur", "noisy", "dark", "faint", "text_too_small", "skewed",
           "text_cutoff", "document_cutoff", "glare", "uneven_lighting", "perspective"]

SETTING_FIELDS = ["min_text_height_px", "min_sharpness", "min_directional_sharpness",
                  "max_skew_degrees", "min_contrast", "min_contrast_to_noise",
                  "max_speck_density", "min_paper_level", "max_dark_fraction",
                  "max_lighting_spread", "max_glare_fraction", "min_margin_px",
                  "max_dark_border_fraction", "max_skew_spread_degrees", "engine",
                  "min_expected_accuracy"]
ENGINES = ["tesseract", "deep"]


class VelmoraAssessSettings(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32)] + [
        (f, ctypes.c_int32 if f == "engine" else ctypes.c_float) for f in SETTING_FIELDS]


MEASURE_FIELDS = [
    ("text_components", ctypes.c_int32), ("text_height_px", ctypes.c_float),
    ("sharpness", ctypes.c_float), ("directional_sharpness", ctypes.c_float),
    ("skew_degrees", ctypes.c_float), ("ink_level", ctypes.c_float),
    ("paper_level", ctypes.c_float), ("contrast", ctypes.c_float),
    ("noise_sigma", ctypes.c_float), ("contrast_to_noise", ctypes.c_float),
    ("margin_left", ctypes.c_int32), ("margin_top", ctypes.c_int32),
    ("margin_right", ctypes.c_int32), ("margin_bottom", ctypes.c_int32),
    ("text_cutoff_edges", ctypes.c_uint32), ("document_cutoff_edges", ctypes.c_uint32),
    ("lighting_spread", ctypes.c_float), ("glare_fraction", ctypes.c_float),
    ("speck_density", ctypes.c_float), ("dark_fraction", ctypes.c_float),
    ("dark_border_left", ctypes.c_float), ("dark_border_top", ctypes.c_float),
    ("dark_border_right", ctypes.c_float), ("dark_border_bottom", ctypes.c_float),
    ("skew_top_degrees", ctypes.c_float), ("skew_bottom_degrees", ctypes.c_float),
    ("skew_left_degrees", ctypes.c_float), ("skew_right_degrees", ctypes.c_float),
    ("skew_spread_degrees", ctypes.c_float), ("stroke_width_px", ctypes.c_float),
    ("ink_flip_fraction", ctypes.c_float), ("binarized_noise", ctypes.c_float),
    ("merged_ink_fraction", ctypes.c_float),
    ("tile_contrast_low", ctypes.c_float), ("tile_contrast_to_noise_low", ctypes.c_float),
    ("faint_text_share", ctypes.c_float),
]


class VelmoraAssessment(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32), ("ready", ctypes.c_int32), ("score", ctypes.c_float),
                ("reasons", ctypes.c_uint32)] + MEASURE_FIELDS


assert ctypes.sizeof(VelmoraAssessSettings) == 68
assert ctypes.sizeof(VelmoraAssessment) == 160


def has_assess(lib):
    return hasattr(lib, "try_assess") and hasattr(lib, "velmora_default_assess_settings")


def _bind_assess(lib):
    lib.try_assess.restype = ctypes.c_int32
    lib.try_assess.argtypes = [ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32,
                               ctypes.POINTER(VelmoraAssessSettings),
                               ctypes.POINTER(VelmoraAssessment),
                               ctypes.POINTER(ctypes.POINTER(DefectRecord)),
                               ctypes.POINTER(ctypes.c_int32)]
    lib.velmora_default_assess_settings.argtypes = [ctypes.POINTER(VelmoraAssessSettings)]
    lib.velmora_default_assess_settings.restype = None
    lib.velmora_default_assess_settings_for.argtypes = [
        ctypes.c_int32, ctypes.POINTER(VelmoraAssessSettings)]
    lib.velmora_default_assess_settings_for.restype = ctypes.c_int32


def _defaults_struct(lib, engine):
    s = VelmoraAssessSettings()
    if lib.velmora_default_assess_settings_for(ENGINES.index(engine), ctypes.byref(s)) != 0:
        raise RuntimeError(f"no preset {engine}")
    return s


def default_assess_settings(lib, engine="tesseract"):
    """The preset's defaults as a dict (engine as its key)."""
    _bind_assess(lib)
    s = _defaults_struct(lib, engine)
    out = {f: float(getattr(s, f)) for f in SETTING_FIELDS if f != "engine"}
    out["engine"] = ENGINES[s.engine]
    return out


def assess(lib, img, settings=None, findings=False):
    """try_assess on img: verdict, score, reason keys, every measure, the seconds of the call
    and, when asked, the located findings as (x, y, width, height, kind)."""
    _bind_assess(lib)
    img, rows, cols, bpp = _pixels(img)
    a = VelmoraAssessment(size=ctypes.sizeof(VelmoraAssessment))
    sp = None
    if settings is not None:
        s = _defaults_struct(lib, settings.get("engine", "tesseract"))
        for k, v in settings.items():
            setattr(s, k, ENGINES.index(v) if k == "engine" else v)
        sp = ctypes.byref(s)
    recs = ctypes.POINTER(DefectRecord)()
    count = ctypes.c_int32()
    t = time.perf_counter()
    st = lib.try_assess(img.ctypes.data, rows, cols, bpp, sp, ctypes.byref(a),
                        ctypes.byref(recs) if findings else None,
                        ctypes.byref(count) if findings else None)
    seconds = time.perf_counter() - t
    if st != 0:
        raise RuntimeError(f"try_assess failed with status {st}")
    out = {"ready": bool(a.ready), "score": float(a.score),
           "reasons": [r for i, r in enumerate(REASONS) if a.reasons >> i & 1],
           "seconds": seconds}
    for name, _ in MEASURE_FIELDS:
        out[name] = getattr(a, name)
    if findings:
        try:
            out["findings"] = [(recs[i].x, recs[i].y, recs[i].width, recs[i].height,
                                recs[i].kind) for i in range(count.value)]
        finally:
            lib.release_block(recs)
    return out
