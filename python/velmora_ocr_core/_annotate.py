"""Annotated copies of checked pages, drawn as the velmora-ocr tool draws them: every defect's
rectangle outlined in its kind's colour over an RGB copy, each finding of the verdict with a
thicker border under them, and a legend of the kinds, in the tool's 5 x 7 pixel font, in the
first corner no outline crosses."""

from __future__ import annotations

import os
from collections.abc import Sequence

import numpy as np

from ._types import Defect, DefectKind

#: The outline colour of each kind (the tool's): red specks, cyan dark regions (they stand out
#: on black), orange blur, green bright regions (they stand out on white).
KIND_COLOURS = {
    DefectKind.IMPULSE_NOISE: (235, 20, 20),
    DefectKind.DARK_REGION: (0, 200, 255),
    DefectKind.BLUR: (255, 140, 0),
    DefectKind.BRIGHT_REGION: (0, 170, 0),
    DefectKind.GLARE: (220, 0, 220),  # magenta: stands out on white glare and gray paper
    DefectKind.SHADOW: (30, 80, 230),  # blue
    DefectKind.TEXT_CUTOFF: (150, 60, 200),  # violet
    DefectKind.PERSPECTIVE: (0, 150, 140),  # teal
}
#: A kind the tool does not know is drawn in magenta.
UNKNOWN_COLOUR = (255, 0, 255)

#: The legend's lines: the detectors' kinds always, with their names for people ...
LEGEND = (
    (DefectKind.IMPULSE_NOISE, "impulse noise"),
    (DefectKind.DARK_REGION, "dark region"),
    (DefectKind.BLUR, "blur"),
    (DefectKind.BRIGHT_REGION, "bright region"),
)
#: ... then the kinds of the verdict's findings that the page has.
FINDINGS_LEGEND = (
    (DefectKind.GLARE, "glare"),
    (DefectKind.SHADOW, "shadow"),
    (DefectKind.TEXT_CUTOFF, "text cut off"),
)
FINDING_KINDS = frozenset(kind for kind, _ in FINDINGS_LEGEND)

# The letters the legend uses, seven rows of five columns ('#' is ink); any other character is
# a blank.
GLYPHS = {
    "a": (".....", ".....", ".###.", "....#", ".####", "#...#", ".####"),
    "b": ("#....", "#....", "####.", "#...#", "#...#", "#...#", "####."),
    "c": (".....", ".....", ".###.", "#....", "#....", "#...#", ".###."),
    "d": ("....#", "....#", ".####", "#...#", "#...#", "#...#", ".####"),
    "e": (".....", ".....", ".###.", "#...#", "#####", "#....", ".###."),
    "f": ("..##.", ".#..#", ".#...", "###..", ".#...", ".#...", ".#..."),
    "g": (".....", ".####", "#...#", "#...#", ".####", "....#", ".###."),
    "h": ("#....", "#....", "####.", "#...#", "#...#", "#...#", "#...#"),
    "i": ("..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."),
    "k": ("#....", "#....", "#..#.", "#.#..", "##...", "#.#..", "#..#."),
    "l": (".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."),
    "m": (".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"),
    "n": (".....", ".....", "####.", "#...#", "#...#", "#...#", "#...#"),
    "o": (".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."),
    "p": (".....", "####.", "#...#", "#...#", "####.", "#....", "#...."),
    "r": (".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."),
    "s": (".....", ".....", ".####", "#....", ".###.", "....#", "####."),
    "t": (".#...", ".#...", "####.", ".#...", ".#...", ".#..#", "..##."),
    "u": (".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"),
    "w": (".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."),
    "x": (".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#"),
}

#: Extra pixels around a speck's square: a ring that makes a 3 x 3 defect easy to find.
SPECK_RING = 3


def kind_colour(kind: int) -> tuple[int, int, int]:
    return KIND_COLOURS.get(kind, UNKNOWN_COLOUR)


def finding_border(cols: int) -> int:
    """How far inwards a finding's border reaches: thick enough to be seen in a thumbnail."""
    return 2 * max(1, cols // 800)


def annotate(pixels: np.ndarray, marks: Sequence[Defect]) -> np.ndarray:
    """An RGB (rows, cols, 3) copy of a gray or RGB page with each mark's outline (the defects,
    then the verdict's findings): the border of the inclusive rectangle x .. x+width,
    y .. y+height, clipped to the page. Impulse noise also gets a ring SPECK_RING pixels further
    out; a finding's border reaches finding_border pixels inwards, under the defects' outlines.
    The legend lies wholly inside the page in the first corner (bottom right, bottom left, top
    right, top left) that no outline crosses, drawn over the outlines; where every corner is
    crossed, bottom right under them; none on a page too small for it."""
    if pixels.ndim == 2:
        out = np.repeat(pixels[:, :, None], 3, axis=2)
    else:
        out = np.array(pixels[:, :, :3], dtype=np.uint8, order="C")
    rows, cols = out.shape[:2]
    border = finding_border(cols)
    legend = _place_legend(rows, cols, marks, border)
    if legend is not None and not legend[1]:
        _draw_legend(out, *legend[0])
    for findings in (True, False):
        for d in marks:
            if (d.kind in FINDING_KINDS) != findings:
                continue
            for top, left, bottom, right in _outlines(d, border):
                outline(out, top, left, bottom, right, kind_colour(d.kind))
    if legend is not None and legend[1]:
        _draw_legend(out, *legend[0])
    return out


def _outlines(d: Defect, border: int) -> list:
    """The rectangles (top, left, bottom, right) drawn for a mark: the speck's ring, the mark's
    own border, a finding's borders inwards."""
    left, top = d.x, d.y
    right, bottom = left + d.width, top + d.height
    boxes = []
    if d.kind == DefectKind.IMPULSE_NOISE:
        boxes.append((top - SPECK_RING, left - SPECK_RING, bottom + SPECK_RING,
                      right + SPECK_RING))
    boxes.append((top, left, bottom, right))
    k = 1
    while d.kind in FINDING_KINDS and k <= border and 2 * k <= min(d.width, d.height):
        boxes.append((top + k, left + k, bottom - k, right - k))
        k += 1
    return boxes


def outline(image: np.ndarray, top: int, left: int, bottom: int, right: int,
            colour: Sequence[int]) -> None:
    """The border of the inclusive rectangle, its bottom and right sides moved onto the page's
    last row and column when they lie past them (as the tool clips), pixels off the page left
    out."""
    rows, cols = image.shape[:2]
    b, r = min(bottom, rows - 1), min(right, cols - 1)
    first_col, first_row = max(left, 0), max(top, 0)
    if first_col <= r:
        for row in {top, b}:
            if 0 <= row < rows:
                image[row, first_col:r + 1] = colour
    if first_row <= b:
        for col in {left, r}:
            if 0 <= col < cols:
                image[first_row:b + 1, col] = colour


def _fill(image: np.ndarray, top: int, left: int, bottom: int, right: int,
          colour: Sequence[int]) -> None:
    rows, cols = image.shape[:2]
    top, left = max(top, 0), max(left, 0)
    bottom, right = min(bottom, rows - 1), min(right, cols - 1)
    if top <= bottom and left <= right:
        image[top:bottom + 1, left:right + 1] = colour


def _text(image: np.ndarray, top: int, left: int, text: str, scale: int,
          colour: Sequence[int]) -> None:
    for i, letter in enumerate(text):
        glyph = GLYPHS.get(letter)
        if glyph is None:
            continue
        x0 = left + i * 6 * scale
        for gr, line in enumerate(glyph):
            for gc, ink in enumerate(line):
                if ink == "#":
                    _fill(image, top + gr * scale, x0 + gc * scale, top + (gr + 1) * scale - 1,
                          x0 + (gc + 1) * scale - 1, colour)


def _legend_kinds(marks: Sequence[Defect]) -> tuple:
    """The legend's lines: the detectors' kinds always, then the findings' kinds among marks."""
    kinds = {d.kind for d in marks}
    return LEGEND + tuple(item for item in FINDINGS_LEGEND if item[0] in kinds)


def _crosses(box: tuple, top: int, left: int, bottom: int, right: int) -> bool:
    """Whether the border of the inclusive rectangle passes through the box."""
    box_top, box_left, box_bottom, box_right = box

    def overlaps(t: int, l: int, b: int, r: int) -> bool:
        return t <= box_bottom and b >= box_top and l <= box_right and r >= box_left

    return (overlaps(top, left, top, right) or overlaps(bottom, left, bottom, right)
            or overlaps(top, left, bottom, left) or overlaps(top, right, bottom, right))


def _place_legend(rows: int, cols: int, marks: Sequence[Defect], border: int):
    """((box, scale, pad, lines), clear) for the legend, None when the page is too small: as
    large as the page allows up to one scale step per 800 columns and 600 rows, a padding away
    from the edges, in the first corner no outline crosses (clear), else the bottom right."""
    lines = _legend_kinds(marks)
    longest = max(len(name) for _, name in lines)
    scale = max(1, min(cols // 800, rows // 600))
    while True:
        pad = 4 * scale
        width = pad + 7 * scale + 3 * scale + (longest * 6 - 1) * scale + pad
        height = pad + (10 * len(lines) - 3) * scale + pad
        if width + 2 * pad <= cols and height + 2 * pad <= rows:
            break
        if scale == 1:
            return None
        scale -= 1
    right_left, bottom_top = cols - pad - width, rows - pad - height
    corners = ((bottom_top, right_left), (bottom_top, pad), (pad, right_left), (pad, pad))
    boxes = [(top, left, top + height - 1, left + width - 1) for top, left in corners]
    for box in boxes:
        if not any(_crosses(box, *rectangle) for d in marks for rectangle in _outlines(d, border)):
            return (box, scale, pad, lines), True
    return (boxes[0], scale, pad, lines), False


def _draw_legend(image: np.ndarray, box: tuple, scale: int, pad: int, lines: tuple) -> None:
    """One line per kind, a swatch and the name, on white inside a gray border."""
    top, left, bottom, right = box
    _fill(image, top, left, bottom, right, (255, 255, 255))
    outline(image, top, left, bottom, right, (96, 96, 96))
    for i, (kind, name) in enumerate(lines):
        y, x = top + pad + i * 10 * scale, left + pad
        _fill(image, y, x, y + 7 * scale - 1, x + 7 * scale - 1, kind_colour(kind))
        _text(image, y, x + 10 * scale, name, scale, (0, 0, 0))


def write_picture(path: str, picture: np.ndarray, jpeg: bool) -> None:
    """The picture as the tool writes its copies, in about the time the page took to decode:
    JPEG at quality 90 when ``jpeg`` (a photo), else PNG at zlib's fastest level."""
    from PIL import Image

    image = Image.fromarray(picture)
    if jpeg:
        image.save(path, format="JPEG", quality=90)
    else:
        image.save(path, format="PNG", compress_level=1)


def safe_name(name: bytes) -> str:
    """A file name part as valid UTF-8: when it is not, every byte past ASCII becomes '_'."""
    try:
        return name.decode("utf-8")
    except UnicodeDecodeError:
        return "".join(chr(b) if b < 0x80 else "_" for b in name)


def stem(path: str) -> bytes:
    """The file name without its last extension, as C++'s std::filesystem::path::stem gives it
    ("a.tar.gz" -> "a.tar", ".profile" stays, "name." -> "name")."""
    name = os.path.basename(os.fsencode(path))
    if name in (b".", b".."):
        return name
    dot = name.rfind(b".")
    return name if dot <= 0 else name[:dot]


def annotated_path(folder: str, path: str, page: int, pages: int, jpeg: bool,
                   used: set[str]) -> str:
    """FOLDER/STEM[.pN].annotated.EXT for page ``page`` of the input ``path`` (the page number
    only for a file of several pages; EXT jpg for a JPEG input, else png), with -2, -3, ...
    after the stem when an earlier page of the run took the name (``used`` holds those)."""
    base = safe_name(stem(path)) + (f".p{page}" if pages > 1 else "")
    extension = "jpg" if jpeg else "png"
    n = 1
    while True:
        name = f"{base}{'' if n == 1 else f'-{n}'}.annotated.{extension}"
        candidate = os.path.join(folder, name)
        if candidate not in used:
            used.add(candidate)
            return candidate
        n += 1
