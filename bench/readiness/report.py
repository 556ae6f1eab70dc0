"""Figures of the readiness calibration: statistics, the score plot, the reason examples and the
Markdown page docs/readiness.md."""

import os
import platform
import subprocess

import numpy as np
from PIL import Image, ImageDraw, ImageFont
from scipy import stats

import corpus

FAMILY_UNITS = {
    "clean": "", "gaussian_blur_mm": "σ mm", "motion_blur_mm": "mm", "jpeg_quality": "quality",
    "gaussian_noise_sigma": "σ", "salt_pepper_density": "density", "dark_border_mm": "mm",
    "book_shadow_depth": "depth", "glare_radius_mm": "radius mm", "faint_contrast": "gray levels",
    "low_dpi": "dpi", "skew_deg": "°", "text_cutoff_share": "share cut",
    "uneven_light_depth": "depth", "phone_tilt": "tilt", "document_cutoff_share": "offset",
    "mixture": "faults", "pair_blur_mm": "σ mm",
}


def machine():
    model = ""
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{model or platform.processor()}, {os.cpu_count()} logical cores, " \
           f"{platform.system()} {platform.release()}"


def rate(num, den):
    return float(num) / den if den else float("nan")


def pct(x):
    return "–" if x != x else f"{100 * x:.0f} %"


def confusion(retake, bad):
    retake, bad = np.asarray(retake, bool), np.asarray(bad, bool)
    return {"pages": int(retake.size), "bad": int(bad.sum()),
            "caught": rate(np.sum(retake & bad), bad.sum()),
            "false_alarms": rate(np.sum(retake & ~bad), (~bad).sum()),
            "good": int((~bad).sum())}


def spearman(x, y):
    x, y = np.asarray(x, float), np.asarray(y, float)
    if x.size < 3 or np.all(x == x[0]):
        return float("nan")
    return float(stats.spearmanr(x, y).correlation)


def score_plot(path, scores, acc, bad, title, engine="Tesseract"):
    """Score (x) against accuracy (y), bad pages red, good pages blue, drawn with Pillow."""
    W, H, L, B, T, R = 640, 480, 60, 50, 30, 20
    img = Image.new("RGB", (W, H), "white")
    d = ImageDraw.Draw(img)
    font = ImageFont.truetype(corpus.font_path("DejaVuSans.ttf"), 13)
    x0, y0, x1, y1 = L, T, W - R, H - B
    d.rectangle([x0, y0, x1, y1], outline="black")
    for v in np.linspace(0, 1, 6):
        xx = x0 + v * (x1 - x0)
        yy = y1 - v * (y1 - y0)
        d.line([xx, y1, xx, y1 + 4], fill="black")
        d.line([x0 - 4, yy, x0, yy], fill="black")
        d.text((xx, y1 + 6), f"{v:.1f}", fill="black", font=font, anchor="mt")
        d.text((x0 - 6, yy), f"{v:.1f}", fill="black", font=font, anchor="rm")
    yb = y1 - 0.9 * (y1 - y0)
    d.line([x0, yb, x1, yb], fill=(150, 150, 150))
    d.text((x1 - 4, yb - 2), "bad below 0.90", fill=(110, 110, 110), font=font, anchor="rb")
    for s, a, b in zip(scores, acc, bad):
        px, py = x0 + s * (x1 - x0), y1 - a * (y1 - y0)
        d.ellipse([px - 2, py - 2, px + 2, py + 2],
                  fill=(200, 40, 40) if b else (40, 90, 200))
    d.text((W / 2, H - 18), "readiness score (try_assess)", fill="black", font=font, anchor="mm")
    d.text((W / 2, 14), title, fill="black", font=font, anchor="mm")
    d.text((8, T - 20), f"{engine} accuracy", fill="black", font=font)
    ly = y1 - 0.75 * (y1 - y0)
    d.text((x0 + 6, ly), "red: bad (below 0.90, or words cut at an edge)",
           fill=(200, 40, 40), font=font)
    d.text((x0 + 6, ly + 16), "blue: good", fill=(40, 90, 200), font=font)
    img.save(path)


FINDING_COLOURS = {5: (255, 160, 0), 6: (120, 0, 200), 7: (220, 0, 0)}


def example(path, img, assessment, caption):
    """The page beside its annotated copy (located findings outlined, the reasons written)."""
    base = Image.fromarray(img).convert("RGB")
    ann = base.copy()
    d = ImageDraw.Draw(ann)
    lw = max(2, base.width // 200)
    for x, y, w, h, kind in assessment.get("findings", []):
        d.rectangle([x, y, x + w, y + h], outline=FINDING_COLOURS.get(kind, (0, 160, 0)),
                    width=lw)
    scale = 360 / base.width
    size = (360, max(1, int(base.height * scale)))
    a, b = base.resize(size, Image.Resampling.LANCZOS), ann.resize(size,
                                                                   Image.Resampling.LANCZOS)
    font = ImageFont.truetype(corpus.font_path("DejaVuSans.ttf"), 14)
    out = Image.new("RGB", (2 * size[0] + 10, size[1] + 44), "white")
    out.paste(a, (0, 0))
    out.paste(b, (size[0] + 10, 0))
    dd = ImageDraw.Draw(out)
    dd.text((4, size[1] + 4), caption, fill="black", font=font)
    verdict = "ready" if assessment["ready"] else "retake: " + ", ".join(assessment["reasons"])
    dd.text((4, size[1] + 24), f"{verdict}  (score {assessment['score']:.2f})", fill=(160, 0, 0),
            font=font)
    out.save(path, quality=88)


def tesseract_version():
    out = subprocess.run(["tesseract", "--version"], capture_output=True, text=True)
    return (out.stdout or out.stderr).splitlines()[0].strip()


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    lines += ["| " + " | ".join(str(c) for c in r) + " |" for r in rows]
    return "\n".join(lines)


def auc(score, bad):
    """The score's AUC, bad against good pages: the chance that a good page scores above a bad
    one (ties half)."""
    score, bad = np.asarray(score, float), np.asarray(bad, bool)
    if bad.all() or not bad.any():
        return float("nan")
    return float(stats.mannwhitneyu(score[~bad], score[bad]).statistic
                 / (bad.sum() * (~bad).sum()))


def verdict_figures(retake, score, acc, bad, clean):
    """The figures of a verdict (retake, score) against one engine's accuracies on some pages."""
    retake, score, acc = np.asarray(retake, bool), np.asarray(score, float), np.asarray(acc)
    c = confusion(retake, bad)
    low, high = acc < 0.70, acc >= 0.98
    return {"caught": c["caught"], "false_alarms": c["false_alarms"], "bad": c["bad"],
            "good": c["good"], "auc": auc(score, bad),
            "low": int(low.sum()), "low_sent": rate(np.sum(retake & low), low.sum()),
            "high": int(high.sum()), "high_sent": rate(np.sum(retake & high), high.sum()),
            "clean_good_sent": int(np.sum(retake & clean & ~np.asarray(bad, bool))),
            "ready_below_half": int(np.sum(~retake & (score < 0.5))),
            "ready_below_half_bad": int(np.sum(~retake & (score < 0.5) & np.asarray(bad, bool)))}


# Mean accuracies this far apart in a family say that one engine tolerates its fault better.
TOLERANCE_GAP = 0.05


def engine_families(families, fam, mask, tess_acc, deep_acc, tess_bad, deep_bad,
                    deep_acc_joined=None):
    """Per family (in the order given) of the pages in mask, the two engines side by side:
    the table's header and rows (pages, mean accuracies, PP-OCRv4's with every space left out
    when given, bad pages for each and for both), and the families each engine reads at least
    TOLERANCE_GAP better on average: {"PP-OCRv4": [...], "Tesseract": [...]}."""
    rows = []
    tolerant = {"PP-OCRv4": [], "Tesseract": []}
    for f in families:
        m = mask & (fam == f)
        ta, da = float(tess_acc[m].mean()), float(deep_acc[m].mean())
        dj = [] if deep_acc_joined is None else [f"{float(deep_acc_joined[m].mean()):.3f}"]
        rows.append([f, int(m.sum()), f"{ta:.3f}", f"{da:.3f}", *dj, int(tess_bad[m].sum()),
                     int(deep_bad[m].sum()), int(np.sum(m & tess_bad & deep_bad))])
        if da - ta >= TOLERANCE_GAP:
            tolerant["PP-OCRv4"].append(f)
        elif ta - da >= TOLERANCE_GAP:
            tolerant["Tesseract"].append(f)
    header = ["family", "pages", "Tesseract mean accuracy", "PP-OCRv4 mean accuracy",
              *([] if deep_acc_joined is None else ["PP-OCRv4, spaces left out"]),
              "bad for Tesseract", "bad for PP-OCRv4", "bad for both"]
    return header, rows, tolerant


def tolerance_lines(tolerant):
    """The Markdown list of the families each engine reads better (engine_families)."""
    out = []
    for eng, other in (("PP-OCRv4", "Tesseract"), ("Tesseract", "PP-OCRv4")):
        fs = tolerant[eng]
        out.append(f"- Families that {eng} reads at least {TOLERANCE_GAP:.2f} better on average "
                   f"than {other}: {', '.join(fs) if fs else 'none'}.")
    return out


def deep_section(deep_engine, deep_meta, fam, levels, dpi, held, retake, score, clean, tess_acc,
                 tess_bad, deep_acc, deep_bad, deep_seconds, labelled, deep_acc_joined=None,
                 deep_retake=None, deep_score=None):
    """The section "Against a deep engine (PP-OCRv4)": the verdict against the second engine's
    readings, beside Tesseract's, on the held-out pages, and which faults each engine
    tolerates. retake/score: the Tesseract preset's verdict; deep_retake/deep_score, the deep
    preset's (the Tesseract preset's when not given). deep_acc/deep_bad/deep_seconds hold
    NaN/False/NaN where labelled is False; deep_acc_joined, its accuracies with every space
    left out."""
    presets = deep_retake is not None
    if not presets:
        deep_retake, deep_score = retake, score
    L = []
    w = L.append
    h = held & labelled
    w("## Against a deep engine (PP-OCRv4)\n")
    w(f"The same pages read by a deep recognition engine: {deep_engine} on the CPU "
      f"({deep_meta['readers']} processes of {deep_meta['threads']} onnxruntime threads, "
      "bench/readiness/deep_judge.py and deep/read.mjs, installed by scripts/deps-deep.sh). Its "
      "detector finds the text lines, the recogniser reads each; the lines are put in reading "
      "order by the benchmark (columns, after undoing the page's skew: deep_order.py). A page "
      f"is bad for it as for Tesseract. {int(h.sum())} held-out pages read "
      f"({int(np.sum(labelled & ~held))} training pages too); of the held-out ones "
      f"{int(deep_bad[h].sum())} are bad for PP-OCRv4, {int(tess_bad[h].sum())} for "
      "Tesseract.")
    n_cached = sum(r["cached"] for r in deep_meta["pages"])
    times = ", ".join(f"{np.median(deep_seconds[labelled & (dpi == d)]):.1f} s at {d} dpi"
                      for d in sorted(set(dpi[labelled].tolist()))
                      if np.sum(labelled & (dpi == d)) >= 10)
    w(f"Its readings took {deep_meta['wall_seconds']:.0f} s in this run ({n_cached} of "
      f"{len(deep_meta['pages'])} from the cache); a page, read when not cached, took (median) "
      f"{times}.\n")
    figs = [verdict_figures(retake[h], score[h], tess_acc[h], tess_bad[h], clean[h]),
            verdict_figures(deep_retake[h], deep_score[h], deep_acc[h], deep_bad[h], clean[h])]
    heads = ["against Tesseract", "against PP-OCRv4"]
    if presets:
        # The Tesseract preset against PP-OCRv4 too: what the deep preset changes.
        figs.append(verdict_figures(retake[h], score[h], deep_acc[h], deep_bad[h], clean[h]))
        heads = ["Tesseract preset against Tesseract", "deep preset against PP-OCRv4",
                 "Tesseract preset against PP-OCRv4"]
        w("The verdict (`try_assess`) at each preset's defaults against each engine's "
          "readings:\n")
    else:
        w("Today's verdict (`try_assess`, calibrated defaults) against each engine's "
          "readings:\n")
    rows = [
        ["bad pages sent back (catch rate)"] + [pct(f["caught"]) for f in figs],
        ["good pages sent back (false alarms)"] + [pct(f["false_alarms"]) for f in figs],
        ["score's AUC, bad against good pages"] + [f"{f['auc']:.2f}" for f in figs],
        ["pages read below 0.70 sent back"] + [f"{pct(f['low_sent'])} of {f['low']}"
                                               for f in figs],
        ["pages read at 0.98 or more sent back"] + [f"{pct(f['high_sent'])} of {f['high']}"
                                                    for f in figs],
        ["clean pages the engine reads well sent back"] + [f["clean_good_sent"] for f in figs],
        ["pages \"ready\" with a score below 0.5 (of them bad)"] + [
            f"{f['ready_below_half']} ({f['ready_below_half_bad']})" for f in figs],
    ]
    w(table(["figure (held-out)"] + heads, rows))
    both = tess_bad & deep_bad
    rho = spearman(tess_acc[h], deep_acc[h])
    rho_all = spearman(tess_acc[labelled], deep_acc[labelled])
    w(f"\nThe two engines' accuracies have a rank correlation (Spearman) of {rho:.2f} on the "
      f"held-out pages ({rho_all:.2f} on all {int(labelled.sum())} pages read by both). Of the "
      f"held-out pages bad for either, {int(np.sum(h & tess_bad & ~deep_bad))} are bad for "
      f"Tesseract alone, {int(np.sum(h & deep_bad & ~tess_bad))} for PP-OCRv4 alone and "
      f"{int(np.sum(h & both))} for both.\n")

    w("Per fault family (held-out): the engines' mean accuracies and bad pages, and the share "
      f"of PP-OCRv4's bad pages that the {'deep preset' if presets else 'verdict'} sends back. "
      "\"Spaces left out\": "
      "PP-OCRv4's accuracy with every space removed from its text and the truth; where it "
      "is well above the plain one, the recogniser reads the letters but runs words "
      "together.\n")
    seen = []
    for f in fam[h]:
        if f not in seen:
            seen.append(f)
    order = list(corpus.FAMILIES) + ["pair_blur_mm"]
    seen.sort(key=lambda f: order.index(f) if f in order else len(order))
    header, rows, tolerant = engine_families(seen, fam, h, tess_acc, deep_acc, tess_bad,
                                             deep_bad, deep_acc_joined)
    for r, f in zip(rows, seen):
        c = confusion(deep_retake[h & (fam == f)], deep_bad[h & (fam == f)])
        r += [pct(c["caught"]), pct(c["false_alarms"])]
    w(table(header + ["verdict catches (PP-OCRv4's bad)",
                      "verdict false alarms (PP-OCRv4's good)"], rows))
    w("")
    for line in tolerance_lines(tolerant):
        w(line)
    # Per family and level where the two engines part most.
    cells = {}
    for i in np.where(h)[0]:
        cells.setdefault((fam[i], levels[i]), []).append(i)
    parts = []
    for (f, lv), idx in cells.items():
        idx = np.array(idx)
        if len(idx) < 3:
            continue
        parts.append((float(deep_acc[idx].mean() - tess_acc[idx].mean()), f, lv, len(idx),
                      float(tess_acc[idx].mean()), float(deep_acc[idx].mean())))
    parts.sort()
    pick = [p for p in parts[:4] if p[0] <= -TOLERANCE_GAP] + \
           [p for p in parts[::-1][:4] if p[0] >= TOLERANCE_GAP]
    if pick:
        w("\nThe family levels where the engines part most (mean accuracy, held-out):\n")
        w(table(["family", "level", "pages", "Tesseract", "PP-OCRv4"],
                [[f, f"{lv:g} {FAMILY_UNITS.get(f, '')}".strip(), n, f"{ta:.2f}", f"{da:.2f}"]
                 for _, f, lv, n, ta, da in pick]))
    w("")
    return L
