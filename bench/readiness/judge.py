"""The judge: Tesseract reads a page, its text is compared with the truth.

Tesseract runs one thread per process (OMP_THREAD_LIMIT=1) in page segmentation mode 3 (automatic
layout) with the English model. Its output text is cached by the hash of the page's pixels and the
engine's version, so a later run reads the cache instead of recognising again; the accuracy itself
is recomputed from the cached text each time (cheap, and a change of the metric needs no new
recognition).
"""

import hashlib
import json
import os
import subprocess
import tempfile
import time

import numpy as np
from PIL import Image

import metric

BAD_BELOW = 0.90  # a page is bad when its character accuracy is below this
TESSERACT_ARGS = ["--psm", "3", "-l", "eng"]


def tesseract_version():
    out = subprocess.run(["tesseract", "--version"], capture_output=True, text=True, check=True)
    return (out.stdout or out.stderr).splitlines()[0].strip()


def page_hash(img, version):
    h = hashlib.sha256()
    h.update(f"{version}|{' '.join(TESSERACT_ARGS)}|{img.shape}|{img.dtype}|".encode())
    h.update(np.ascontiguousarray(img).tobytes())
    return h.hexdigest()


def recognise(png_path):
    """Tesseract's text of the image file and the seconds the process took."""
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    t = time.perf_counter()
    out = subprocess.run(["tesseract", png_path, "-", *TESSERACT_ARGS], capture_output=True,
                         text=True, env=env, check=True)
    return out.stdout, time.perf_counter() - t


def cached_reading(img, key, cache_dir, field, version, read, png_path=None):
    """An engine's reading of img under its cache key, from the cache or by read(png_path),
    which gives (reading, seconds); img is written to a temporary PNG when no png_path is given.
    The entry keeps the reading under field. Returns (reading, seconds, cached)."""
    entry = os.path.join(cache_dir, key[:2], key + ".json")
    if os.path.exists(entry):
        with open(entry, encoding="utf-8") as f:
            rec = json.load(f)
        return rec[field], rec["seconds"], True
    made = png_path is None
    if made:
        fd, png_path = tempfile.mkstemp(suffix=".png")
        os.close(fd)
        Image.fromarray(img).save(png_path)
    try:
        reading, seconds = read(png_path)
    finally:
        if made:
            os.unlink(png_path)
    os.makedirs(os.path.dirname(entry), exist_ok=True)
    tmp = entry + f".{os.getpid()}.tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump({field: reading, "seconds": seconds, "version": version}, f)
    os.replace(tmp, entry)
    return reading, seconds, False


def judged_text(img, cache_dir, version, png_path=None):
    """The engine's text of img (uint8 gray or RGB), from the cache or by recognition.

    Returns (text, seconds, cached)."""
    return cached_reading(img, page_hash(img, version), cache_dir, "text", version, recognise,
                          png_path)


def is_bad(accuracy, words_cut):
    """Bad: read below BAD_BELOW, or text lost at an image edge (however well the rest reads)."""
    return accuracy < BAD_BELOW or words_cut > 0


def judge(img, truths, cache_dir, version, png_path=None, words_cut=0):
    """The engine's reading of img scored against the closest of its truth texts (a table may
    be read by rows or by columns)."""
    text, seconds, cached = judged_text(img, cache_dir, version, png_path)
    acc = max(metric.char_accuracy(t, text) for t in truths)
    return {"accuracy": acc, "bad": is_bad(acc, words_cut), "tesseract_seconds": seconds,
            "cached": cached}
