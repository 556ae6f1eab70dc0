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


def logistic_fit(x, y, steps=50):
    """Newton's method on the log-likelihood with a small ridge; x without the constant."""
    x = np.hstack([np.ones((len(x), 1)), x])
    w = np.zeros(x.shape[1])
    for _ in range(steps):
        p = 1.0 / (1.0 + np.exp(-x @ w))
        grad = x.T @ (p - y) + 1e-3 * w
        hess = (x * (p * (1 - p))[:, None]).T @ x + 1e-3 * np.eye(len(w))
        w -= np.linalg.solve(hess, grad)
    return w


def cross_validated_auc(rows, columns, folds=5):
    """AUC of a logistic model of the columns, each page scored by the model fitted on the other
    folds (pages dealt to folds in their order): whether a measure adds to the others."""
    x = np.array([[c(r) for c in columns] for r in rows], float)
    y = np.array([1.0 if r["accuracy"] < BAD_BELOW else 0.0 for r in rows])
    scores = np.zeros(len(rows))
    for k in range(folds):
        test = np.arange(len(rows)) % folds == k
        mean, sd = x[~test].mean(0), x[~test].std(0) + 1e-9
        w = logistic_fit((x[~test] - mean) / sd, y[~test])
        scores[test] = w[0] + ((x[test] - mean) / sd) @ w[1:]
    return auc(list(scores[y == 1]), list(scores[y == 0]))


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
    sharp = lambda r: r["sharpness"]  # noqa: E731
    merged = lambda r: r["merged_ink_fraction"]  # noqa: E731
    print("\nlogistic models, 5-fold cross-validated AUC: sharpness alone, with merged_ink_fraction")
    for name, group in groups[-2:]:
        print(f"  {name:<20}{cross_validated_auc(group, [sharp]):>7.3f}"
              f"{cross_validated_auc(group, [sharp, merged]):>7.3f}")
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
