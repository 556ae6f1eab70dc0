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
