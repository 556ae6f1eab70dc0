"""Generates the corpus and has the judge read every page, in parallel; writes pages.json.

usage: build_corpus.py OUT_DIR CACHE_DIR [--jobs N] [--per-cell N] [--clean-per-dpi N]

Each worker makes a page from its recipe, saves it as OUT_DIR/pages/<id>.png with its truth in
<id>.txt, and takes the engine's text from CACHE_DIR or by recognition.
"""

import argparse
import json
import os
import sys
import time
from concurrent.futures import ProcessPoolExecutor

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corpus  # noqa: E402
import judge  # noqa: E402


def _work(args):
    recipe, out_dir, cache_dir, version = args
    t = time.perf_counter()
    img, truths = corpus.make_page(recipe)
    gen = time.perf_counter() - t
    png = os.path.join(out_dir, "pages", recipe["id"] + ".png")
    Image.fromarray(img).save(png, compress_level=1)
    for k, truth in enumerate(truths):
        with open(png[:-4] + (".txt" if k == 0 else f".{k}.txt"), "w", encoding="utf-8") as f:
            f.write(truth)
    rec = judge.judge(img, truths, cache_dir, version, png, recipe["words_cut"])
    rec.update(recipe=recipe, png=os.path.relpath(png, out_dir), rows=img.shape[0],
               cols=img.shape[1], channels=1 if img.ndim == 2 else img.shape[2],
               truth_chars=len(truths[0]), generate_seconds=gen)
    return rec


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out_dir")
    ap.add_argument("cache_dir")
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--per-cell", type=int, default=8)
    ap.add_argument("--clean-per-dpi", type=int, default=10)
    ap.add_argument("--pairs", type=int, default=20)
    a = ap.parse_args()
    os.makedirs(os.path.join(a.out_dir, "pages"), exist_ok=True)
    os.makedirs(a.cache_dir, exist_ok=True)
    version = judge.tesseract_version()
    recipes = []
    for split in corpus.SPLITS:
        recipes += corpus.corpus_recipes(split, a.per_cell, a.clean_per_dpi, a.pairs)
    # Large pages first, so the pool does not end waiting for one.
    recipes.sort(key=lambda s: -s["dpi"])
    t0 = time.perf_counter()
    recs = []
    with ProcessPoolExecutor(max_workers=a.jobs) as pool:
        for i, rec in enumerate(pool.map(_work, [(s, a.out_dir, a.cache_dir, version)
                                                 for s in recipes], chunksize=2)):
            recs.append(rec)
            if (i + 1) % 100 == 0:
                print(f"  {i + 1}/{len(recipes)} pages, {time.perf_counter() - t0:.0f} s",
                      flush=True)
    wall = time.perf_counter() - t0
    cached = sum(r["cached"] for r in recs)
    print(f"{len(recs)} pages judged in {wall:.0f} s ({cached} from the cache)")
    with open(os.path.join(a.out_dir, "pages.json"), "w", encoding="utf-8") as f:
        json.dump({"tesseract": version, "jobs": a.jobs, "wall_seconds": wall,
                   "pages": recs}, f)


if __name__ == "__main__":
    main()
