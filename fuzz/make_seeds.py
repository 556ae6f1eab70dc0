#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets (fuzz/corpus/<target>/seed-*); run it again after
changing an input layout. Files named regression-* are kept inputs of fixed crashes and are left
alone."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def write(target, name, head, tail):
    folder = os.path.join(here, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed-" + name), "wb") as f:
        f.write(bytes(head) + tail)


def detect_tail(mode, rows, cols, bpp, flags=0):
    return struct.pack("<hbbbB", mode, rows, cols, bpp, flags)


def extend_tail(cols, rows, add_cols, add_rows, bpp, fill, flags=0):
    return struct.pack("<bbbbbBB", cols, rows, add_cols, add_rows, bpp, fill, flags)


def assess_tail(rows, cols, bpp, flags=0, skew=0, margin=0):
    return struct.pack("<bbbBBB", rows, cols, bpp, flags, skew, margin)


def text_page(rows, cols, bpp, paper=180, ink=40):
    """Paper with short dark strokes in lines, a saturated patch and a speck."""
    out = []
    for r in range(rows):
        for c in range(cols):
            v = paper
            if r % 12 < 7 and c % 6 < 2 and 4 <= c < cols - 4:
                v = ink
            if 40 <= r < 56 and 60 <= c < 90:
                v = 255
            if (r, c) == (60, 5):
                v = 0
            out += [v] * min(bpp, 3) + [7] * max(0, bpp - 3)
    return out


def page(rows, cols, bpp):
    """Gray 60 paper with a dark band, a bright patch and two specks."""
    px = [[60] * cols for _ in range(rows)]
    for r in range(rows):
        for c in range(cols):
            if r < 22:
                px[r][c] = 0
            elif 30 <= r < 52 and 30 <= c < 55:
                px[r][c] = 255
    for r, c, v in ((26, 10, 0), (58, 60, 255)):
        if r < rows and c < cols:
            px[r][c] = v
    out = []
    for row in px:
        for v in row:
            out += [v] * min(bpp, 3) + [7] * max(0, bpp - 3)
    return out


# detect_defects: every mode on a page with every defect, simple uniform images, and refusals.
for mode in (0, 1, 2, 3, 4, 101):
    write("detect", "page-mode-%d" % mode, page(64, 64, 3), detect_tail(mode, 64, 64, 3))
write("detect", "page-gray", page(64, 64, 1), detect_tail(101, 64, 64, 1))
write("detect", "page-rgba", page(64, 64, 4), detect_tail(101, 64, 64, 4))
write("detect", "all-dark", [0], detect_tail(101, 45, 45, 1))
write("detect", "all-bright", [255, 255, 255, 9], detect_tail(101, 31, 33, 4))
write("detect", "speck", [60] * 12 + [0] + [60] * 12, detect_tail(1, 5, 5, 1))
write("detect", "no-pixels", [], detect_tail(3, 0, 7, 3))
write("detect", "stride-2", [1, 2], detect_tail(101, 4, 4, 2))
write("detect", "negative-rows", [], detect_tail(101, -1, 4, 3))
write("detect", "oversized", [], detect_tail(101, 100, 100, 1, flags=3))
write("detect", "huge-stride", [], detect_tail(101, 2, 2, 127, flags=4))

# extend: growth in one or both directions at each layout, same size, smaller, refusals.
write("extend", "grow-both-white", page(20, 16, 3), extend_tail(16, 20, 5, 7, 3, 1))
write("extend", "grow-cols-gray", page(20, 16, 1), extend_tail(16, 20, 9, 0, 1, 0))
write("extend", "grow-rows-rgba", page(10, 8, 4), extend_tail(8, 10, 0, 3, 4, 255))
write("extend", "same-size", [1, 2, 3], extend_tail(4, 3, 0, 0, 3, 0))
write("extend", "from-nothing", [], extend_tail(0, 0, 6, 4, 3, 1))
write("extend", "smaller", [9, 8, 7], extend_tail(4, 3, -1, 2, 3, 1))
write("extend", "stride-0", [], extend_tail(4, 3, 1, 1, 0, 1))
write("extend", "negative-new", [], extend_tail(4, 3, -5, 0, 3, 1))
write("extend", "oversized-new", [], extend_tail(4, 3, 100, 100, 1, 1, flags=12))
write("extend", "smaller-and-oversized", [], extend_tail(4, 3, 100, -1, 3, 1, flags=4))

# try_assess: text pages at each layout, white and dark pages, settings, refusals.
write("assess", "text-rgb", text_page(64, 100, 3), assess_tail(64, 100, 3))
write("assess", "text-gray", text_page(64, 100, 1), assess_tail(64, 100, 1))
write("assess", "text-rgba", text_page(48, 64, 4), assess_tail(48, 64, 4))
write("assess", "white", [255], assess_tail(50, 60, 1))
write("assess", "dark-text", text_page(64, 100, 1, paper=60, ink=10), assess_tail(64, 100, 1))
write("assess", "settings", text_page(64, 100, 1), assess_tail(64, 100, 1, flags=8, skew=1, margin=40))
write("assess", "no-pixels", [], assess_tail(0, 9, 3))
write("assess", "one-pixel", [9], assess_tail(1, 1, 1))
write("assess", "stride-2", [1, 2], assess_tail(4, 4, 2))
write("assess", "oversized", [], assess_tail(100, 100, 1, flags=3))
