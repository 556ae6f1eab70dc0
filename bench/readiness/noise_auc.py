"""Whether ink_flip_fraction and binarized_noise tell the noise pages Tesseract reads badly from those it reads well,
against contrast_to_noise: the AUC of each within the noise families of the readiness corpus.

    VELMORA_OCR_CORE_LIBRARY=build/src/libvelmora_ocr_core.so \\
        /usr/bin/python3 bench/readiness/noise_auc.py build/readiness [--split train]

Reads the corpus's pages.json and its pages (never writes). A page is bad below 0.90 character
accuracy, as in the calibration. The AUC is the chance that a bad page's measure lies on the
bad side of a good page's (ties count half): the flips higher, contrast_to_noise lower.
"""

import argparse
import json
import os
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import library  # noqa: E402

FAMILIES = ("gaussian_noise_sigma", "salt_pepper_density", "low_dpi", "clean")
BAD_BELOW = 0.90


def auc(bad, good):
    """P(bad > good) + P(bad == good) / 2."""
    if not bad or not good:
        return float("nan")
    b = np.asarray(bad, dtype=float)[:, None]
    g = np.asarray(good, dtype=float)[None, :]
    return float(((b > g).sum() + 0.5 * (b == g).sum()) / (b.size * g.size))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("corpus", help="directory holding pages.json and pages/")
    ap.add_argument("--split", default="train")
    ap.add_argument("--rows", action="store_true", help="print every page's measures")
    args = ap.parse_args()
    lib = library.load()
    pages = json.load(open(os.path.join(args.corpus, "pages.json")))["pages"]
    rows = []
    for p in pages:
        r = p["recipe"]
        if r["split"] != args.split or r["family"] not in FAMILIES:
            continue
        img = np.asarray(Image.open(os.path.join(args.corpus, p["png"])).convert("L"))
        m = library.assess(lib, img)
        rows.append((r["family"], r["dpi"], r["level"], p["accuracy"], m))
        if args.rows:
            print(f'{r["family"]:22} {r["dpi"]:4} {r["level"]!s:6} acc {p["accuracy"]:.3f} '
                  f'flips {m["ink_flip_fraction"]:.4f} bn {m["binarized_noise"]:.4f} '
                  f'w {m["stroke_width_px"]:.2f} '
                  f'cnr {m["contrast_to_noise"]:.1f} sigma {m["noise_sigma"]:.1f} '
                  f'ready {m["ready"]}')
    groups = {"noise families": ("gaussian_noise_sigma", "salt_pepper_density"),
              "gaussian_noise_sigma": ("gaussian_noise_sigma",),
              "salt_pepper_density": ("salt_pepper_density",),
              "noise, low_dpi and clean": FAMILIES}
    keys = ("ink_flip_fraction", "binarized_noise")
    print(f"{'pages':26} {'bad':>4} {'good':>4} {keys[0]:>18} {keys[1]:>16} "
          f"{'contrast_to_noise':>18}")
    for name, families in groups.items():
        sel = [x for x in rows if x[0] in families]
        bad = [x[4] for x in sel if x[3] < BAD_BELOW]
        good = [x[4] for x in sel if x[3] >= BAD_BELOW]
        a_flip, a_bn = (auc([m[k] for m in bad], [m[k] for m in good]) for k in keys)
        a_cnr = auc([-m["contrast_to_noise"] for m in bad], [-m["contrast_to_noise"] for m in good])
        print(f"{name:26} {len(bad):4} {len(good):4} {a_flip:18.3f} {a_bn:16.3f} {a_cnr:18.3f}")
    for key in keys:
        clean = [x[4][key] for x in rows if x[0] == "clean"]
        if clean:
            print(f"clean pages' {key}: median {np.median(clean):.4f}, most {max(clean):.4f}")


if __name__ == "__main__":
    main()
