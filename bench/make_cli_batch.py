"""Writes the command-line benchmark's batches: 12-megapixel photo-like JPEGs and multi-page
A4 scans (TIFF, CCITT G4 and LZW), deterministically.

    python3 bench/make_cli_batch.py DIR PHOTOS SCANS PAGES
"""

import sys
from pathlib import Path

import numpy as np
from PIL import Image


def photo(rng: np.random.Generator) -> Image.Image:
    """4000 x 3000 RGB: gradients, a few shapes, texture and sensor noise."""
    rows, cols = 3000, 4000
    y, x = np.mgrid[0:rows, 0:cols].astype(np.float32)
    base = np.stack([x / cols * 180 + 40, y / rows * 160 + 50, (x + y) / (rows + cols) * 120 + 60], -1)
    for _ in range(12):
        cy, cx, r = rng.integers(0, rows), rng.integers(0, cols), rng.integers(100, 700)
        mask = (y - cy) ** 2 + (x - cx) ** 2 < r * r
        base[mask] = rng.integers(0, 255, 3)
    texture = np.sin(x / 7.0) * np.cos(y / 11.0) * 18
    noise = rng.normal(0, 6, (rows, cols, 3))
    pixels = np.clip(base + texture[..., None] + noise, 0, 255).astype(np.uint8)
    return Image.fromarray(pixels, "RGB")


def scan_page(rng: np.random.Generator, number: int) -> Image.Image:
    """An A4 page at 300 dpi (2480 x 3508): white paper, lines of dark word blocks, specks."""
    rows, cols = 3508, 2480
    page = np.full((rows, cols), 250, np.uint8)
    for top in range(240, rows - 300, 60):
        left = 240
        while left < cols - 400:
            width = int(rng.integers(40, 260))
            page[top : top + 28, left : left + width] = 20 + number % 5
            page[top + 6 : top + 22 : 4, left : left + width] = 200
            left += width + int(rng.integers(20, 40))
    specks = rng.integers(0, [rows, cols], (200, 2))
    page[specks[:, 0], specks[:, 1]] = 0
    return Image.fromarray(page, "L")


def main() -> None:
    out, photos, scans, pages = Path(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    rng = np.random.default_rng(2026)
    (out / "photos").mkdir(parents=True, exist_ok=True)
    (out / "scans").mkdir(parents=True, exist_ok=True)
    first = photo(rng)
    for i in range(photos):
        # One drawn photo, shifted per file, so that every file differs and generation is quick.
        shifted = Image.fromarray(np.roll(np.asarray(first), i * 37, axis=1))
        shifted.save(out / "photos" / f"photo-{i:03d}.jpg", quality=90)
    for i in range(scans):
        sheet = [scan_page(rng, i * pages + p) for p in range(pages)]
        if i % 2 == 0:
            bilevel = [p.point(lambda v: 255 if v > 128 else 0).convert("1") for p in sheet]
            bilevel[0].save(out / "scans" / f"scan-{i:03d}.tif", save_all=True,
                            append_images=bilevel[1:], compression="group4", dpi=(300, 300))
        else:
            sheet[0].save(out / "scans" / f"scan-{i:03d}.tif", save_all=True,
                          append_images=sheet[1:], compression="tiff_lzw", dpi=(300, 300))


if __name__ == "__main__":
    main()
