"""Runs the library on every page of the corpus: the four detectors at their defaults (mode 101)
and try_assess with given settings (the library's defaults when none); writes a JSON list.

usage: measure.py CORPUS_DIR OUT_JSON [--settings JSON] [--jobs N]
"""

import argparse
import json
import os
import sys
from concurrent.futures import ProcessPoolExecutor

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import library  # noqa: E402

_LIB = None


def _lib():
    global _LIB
    if _LIB is None:
        _LIB = library.load()
    return _LIB


def load_page(path):
    im = Image.open(path)
    return np.asarray(im.convert("L") if im.mode in ("L", "P", "1") else im.convert("RGB"))


def _work(args):
    png, settings = args
    img = load_page(png)
    lib = _lib()
    rec = {"detectors": library.analyze(lib, img)}
    if library.has_assess(lib):
        rec["assess"] = library.assess(lib, img, settings)
    return rec


def measure_all(corpus_dir, pages, settings=None, jobs=6):
    """Per page (in the order given): {"detectors": ..., "assess": ...}."""
    args = [(os.path.join(corpus_dir, p["png"]), settings) for p in pages]
    with ProcessPoolExecutor(max_workers=jobs) as pool:
        return list(pool.map(_work, args, chunksize=8))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("corpus_dir")
    ap.add_argument("out_json")
    ap.add_argument("--settings")
    ap.add_argument("--jobs", type=int, default=6)
    a = ap.parse_args()
    with open(os.path.join(a.corpus_dir, "pages.json"), encoding="utf-8") as f:
        pages = json.load(f)["pages"]
    settings = None
    if a.settings:
        with open(a.settings, encoding="utf-8") as f:
            settings = json.load(f)
    recs = measure_all(a.corpus_dir, pages, settings, a.jobs)
    with open(a.out_json, "w", encoding="utf-8") as f:
        json.dump(recs, f)


if __name__ == "__main__":
    main()
