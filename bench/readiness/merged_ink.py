"""Merged characters against reality: on the readiness corpus's training split, how well
merged_ink_fraction and sharpness separate the blurred pages Tesseract reads below 0.90 from
those it reads well (AUC per family and over the blur families together), and where clean pages
at 150 to 600 dpi lie.

    VELMORA_OCR_CORE_LIBRARY=build/src/libvelmora_ocr_core.so \\
        python3 bench/readiness/merged_ink.py build/readiness [--split train] [--jobs 4]

Only the corpus directory given is read (its pages.json and pages/*.png).
"""

import argparse
import json
import os
import sys
from concurrent.futures import ProcessPoolExecutor

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import library  # noqa: E402
from measure import load_page  # noqa: E402

BLUR_FAMILIES = ["gaussian_blur_mm", "pair_blur_mm", "motion_blur_mm"]
FAMILIES = BLUR_FAMILIES + ["low_dpi", "mixture", "clean"]
BAD_BELOW = 0.90
_LIB = None


def _measure(png):
    global _LIB
    if _LIB is None:
        _LIB = library.load()
    a = library.assess(_LIB, load_page(png))
    return {k: a[k] for k in ("merged_ink_fraction", "sharpness", "text_components",
                              "text_height_px", "seconds")}


def auc(bad, good):
    """The probability that a bad page scores above a good one (ties count half)."""
    if not bad or not good:
        return float("nan")
    bad, good = np.asarray(bad, float), np.asarray(good, float)
    above = (bad[:, None] > good[None, :]).sum() + 0.5 * (bad[:, None] == good[None, :]).sum()
    return float(above) / (len(bad) * len(good))


def separation(rows):
    """AUC of merged_ink_fraction (higher = worse) and of sharpness (lower = worse)."""
    bad = [r for r in rows if r["accuracy"] < BAD_BELOW]
    good = [r for r in rows if r["accuracy"] >= BAD_BELOW]
    return (len(bad), len(good),
            auc([r["merged_ink_fraction"] for r in bad], [r["merged_ink_fraction"] for r in good]),
            auc([-r["sharpness"] for r in bad], [-r["sharpness"] for r in good]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("corpus")
    ap.add_argument("--split", default="train")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--json", help="write the per-page figures here")
    args = ap.parse_args()
    with open(os.path.join(args.corpus, "pages.json")) as f:
        pages = [p for p in json.load(f)["pages"]
                 if p["recipe"]["split"] == args.split and p["recipe"]["family"] in FAMILIES]
    with ProcessPoolExecutor(max_workers=args.jobs) as pool:
        measured = list(pool.map(_measure, [os.path.join(args.corpus, p["png"]) for p in pages],
                                 chunksize=4))
    rows = [dict(m, accuracy=p["accuracy"], family=p["recipe"]["family"],
                 level=p["recipe"]["level"], dpi=p["recipe"]["dpi"], id=p["recipe"]["id"])
            for p, m in zip(pages, measured)]
    if args.json:
        with open(args.json, "w") as f:
            json.dump(rows, f, indent=1)
    min_sharpness = library.default_assess_settings(library.load())["min_sharpness"]
    print(f"split {args.split}: bad below {BAD_BELOW} against the others; 'sharp' = the pages "
          f"whose sharpness passes min_sharpness ({min_sharpness:g}), which sharpness calls "
          "ready")
    print(f"{'family':<22}{'bad':>5}{'good':>6}{'AUC merged':>12}{'AUC sharpness':>15}"
          f"{'sharp: bad':>12}{'good':>6}{'AUC merged':>12}{'AUC sharpness':>15}")
    groups = [(f, [r for r in rows if r["family"] == f]) for f in FAMILIES if f != "clean"]
    groups.append(("blur families", [r for r in rows if r["family"] in BLUR_FAMILIES]))
    groups.append(("all of the above", [r for r in rows if r["family"] != "clean"]))
    for name, group in groups:
        nb, ng, am, ash = separation(group)
        sb, sg, sm, ssh = separation([r for r in group if r["sharpness"] >= min_sharpness])
        print(f"{name:<22}{nb:>5}{ng:>6}{am:>12.3f}{ash:>15.3f}{sb:>12}{sg:>6}{sm:>12.3f}"
              f"{ssh:>15.3f}")
    print("\nclean pages by dpi: merged_ink_fraction median (min-max), accuracy min")
    clean = [r for r in rows if r["family"] == "clean"]
    for dpi in sorted({r["dpi"] for r in clean}):
        v = [r["merged_ink_fraction"] for r in clean if r["dpi"] == dpi]
        acc = min(r["accuracy"] for r in clean if r["dpi"] == dpi)
        print(f"  {dpi:>4} dpi  n={len(v):<3} {np.median(v):.3f} ({min(v):.3f}-{max(v):.3f})"
              f"  accuracy >= {acc:.3f}")
    print("\nblur families by level: merged_ink_fraction median, sharpness median, accuracy "
          "median")
    for fam in BLUR_FAMILIES + ["low_dpi"]:
        fr = [r for r in rows if r["family"] == fam]
        for level in sorted({r["level"] for r in fr}):
            lr = [r for r in fr if r["level"] == level]
            print(f"  {fam:<18}{level!s:>6}  n={len(lr):<3}"
                  f"{np.median([r['merged_ink_fraction'] for r in lr]):>7.3f}"
                  f"{np.median([r['sharpness'] for r in lr]):>7.2f}"
                  f"{np.median([r['accuracy'] for r in lr]):>7.3f}")


if __name__ == "__main__":
    main()
