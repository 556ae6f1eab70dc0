"""Has PP-OCRv4 read the corpus's pages (those of the given splits), in parallel; writes
OUT_DIR/pages-deep.json with each page's accuracy and verdict by that engine.

usage: label_deep.py OUT_DIR CACHE_DIR [--readers N] [--splits heldout,train]

OUT_DIR holds the corpus as build_corpus.py wrote it (pages.json, pages/). Each of the N worker
processes runs one PP-OCRv4 reader of deep_judge.THREADS threads (at most 3 readers by default:
each may take a few GB of memory). Pages already read are taken from CACHE_DIR.

read_pages() does the same for any corpus whose pages are PNG files with their truths beside
them (PAGE.txt, PAGE.1.txt, ...), and for any engine module with judge.py's interface.
"""

import argparse
import importlib
import json
import os
import sys
import time
from concurrent.futures import ProcessPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import deep_judge  # noqa: E402
import measure  # noqa: E402


def truths(png):
    """The truth texts written beside a page's PNG: PAGE.txt, then PAGE.1.txt, ..."""
    out = []
    k = 0
    while True:
        path = png[:-4] + (".txt" if k == 0 else f".{k}.txt")
        if not os.path.exists(path):
            return out
        with open(path, encoding="utf-8") as f:
            out.append(f.read())
        k += 1


def _work(args):
    engine, page_id, png, words_cut, cache_dir, version = args
    mod = importlib.import_module(engine)
    img = measure.load_page(png)
    rec = mod.judge(img, truths(png), cache_dir, version, png, words_cut)
    # each judge names its time after itself ("tesseract_seconds", "engine_seconds")
    seconds = next((v for k, v in rec.items() if k.endswith("_seconds")), float("nan"))
    rec = {k: v for k, v in rec.items() if not k.endswith("_seconds")}
    rec.update(id=page_id, engine_seconds=seconds)
    return rec


def read_pages(items, cache_dir, workers, version, engine="deep_judge", name="PP-OCRv4",
               log=print):
    """The engine's records of the pages, in the order given: items are (id, png path,
    words cut) and each record a dict with id, accuracy, bad, engine_seconds and cached (and
    what else the engine's judge gives). engine names the judge's module, run in workers
    processes."""
    t0 = time.perf_counter()
    recs = []
    with ProcessPoolExecutor(max_workers=workers) as pool:
        for i, rec in enumerate(pool.map(_work, [(engine, pid, png, cut, cache_dir, version)
                                                 for pid, png, cut in items])):
            recs.append(rec)
            if (i + 1) % 25 == 0:
                log(f"  {name}: {i + 1}/{len(items)} pages, {time.perf_counter() - t0:.0f} s")
    wall = time.perf_counter() - t0
    log(f"{name}: {len(recs)} pages in {wall:.0f} s "
        f"({sum(r['cached'] for r in recs)} from the cache)")
    return recs, wall


def label(out_dir, cache_dir, readers, splits, log=print):
    """The engine's records of the pages of splits (dicts with id, accuracy, bad, cached)."""
    with open(os.path.join(out_dir, "pages.json"), encoding="utf-8") as f:
        pages = json.load(f)["pages"]
    version = deep_judge.engine_version()
    chosen = [p for p in pages if p["recipe"]["split"] in splits]
    # Split by split in the order given (the first is complete first), large pages first.
    chosen.sort(key=lambda p: (splits.index(p["recipe"]["split"]), -p["recipe"]["dpi"]))
    recs, wall = read_pages([(p["recipe"]["id"], os.path.join(out_dir, p["png"]),
                              p["recipe"]["words_cut"]) for p in chosen],
                            cache_dir, readers, version, log=log)
    return {"engine": version, "readers": readers, "threads": deep_judge.THREADS,
            "wall_seconds": wall, "pages": recs}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out_dir")
    ap.add_argument("cache_dir")
    ap.add_argument("--readers", type=int, default=3)
    ap.add_argument("--splits", default="heldout,train")
    a = ap.parse_args()
    res = label(a.out_dir, a.cache_dir, a.readers, a.splits.split(","))
    with open(os.path.join(a.out_dir, "pages-deep.json"), "w", encoding="utf-8") as f:
        json.dump(res, f)


if __name__ == "__main__":
    main()
