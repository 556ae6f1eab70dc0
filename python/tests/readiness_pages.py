"""The synthetic pages every front end's readiness tests use, drawn exactly as
tests/tools/readiness_pages.h draws them (that file describes the drawing): a block of
box-shaped characters on paper, optionally turned by a known angle, with a saturated disc of
glare at the centre."""

from __future__ import annotations

import math

import numpy as np

ROWS, COLS = 700, 560

#: name: (paper, ink, skew in degrees, glyph size in pixels (0: no text), glare radius)
PAGES = {
    "clean": (250, 30, 0.0, 14.0, 0),
    "skewed": (250, 30, 6.0, 14.0, 0),
    "glare": (190, 30, 0.0, 14.0, 110),
    "white": (255, 30, 0.0, 14.0, 0),
    "blank": (245, 30, 0.0, 0.0, 0),
}


def draw(name: str) -> np.ndarray:
    """The page as a (ROWS, COLS) uint8 gray array."""
    paper, ink, skew, g, glare = PAGES[name]
    r, c = np.mgrid[0:ROWS, 0:COLS].astype(np.float64)
    cx, cy = COLS / 2.0, ROWS / 2.0
    t = skew * math.pi / 180.0
    dx, dy = c + 0.5 - cx, r + 0.5 - cy
    page = np.full((ROWS, COLS), paper, dtype=np.uint8)
    if g > 0:
        u = cx + dx * math.cos(t) - dy * math.sin(t)
        v = cy + dx * math.sin(t) + dy * math.cos(t)
        inside = (u >= 60) & (u < COLS - 60) & (v >= 70) & (v < ROWS - 70)
        line = np.floor((v - 70) / (2 * g))
        y = (v - 70) - line * 2 * g
        cell = np.floor((u - 60) / g)
        x = (u - 60) - cell * g
        w = 0.7 * g
        s = max(2.0, g / 6)
        box = (x < s) | (x >= w - s) | (y < s) | (y >= g - s)
        space = np.mod(cell + 3 * line, 6) == 5
        page[inside & (y < g) & (x < w) & ~space & box] = ink
    if glare > 0:
        page[dx * dx + dy * dy < float(glare) * glare] = 255
    return page
