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


def score_plot(path, scores, acc, bad, title):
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
    d.text((8, T - 20), "Tesseract accuracy", fill="black", font=font)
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
