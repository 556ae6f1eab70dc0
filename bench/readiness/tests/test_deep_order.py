"""Reading order of a deep engine's line boxes: columns, titles over them, tables, skew."""

import math
import random

import pytest

import deep_order

LINE_H = 40.0   # box height, px
PITCH = 52.0    # line pitch, px


def box(x0, y0, x1, y1):
    return [[x0, y0], [x1, y0], [x1, y1], [x0, y1]]


def rotated(b, deg, cx=600.0, cy=800.0):
    a = math.radians(deg)
    c, s = math.cos(a), math.sin(a)
    return [[cx + c * (x - cx) - s * (y - cy), cy + s * (x - cx) + c * (y - cy)] for x, y in b]


def column(name, x0, x1, top, n, rng):
    """n lines of a left-aligned column with ragged right ends, named name0, name1, ..."""
    out = []
    for k in range(n):
        right = x1 - (rng.uniform(0, 0.6) if k % 5 == 4 else rng.uniform(0, 0.08)) * (x1 - x0)
        y = top + k * PITCH
        out.append((f"{name}{k}", box(x0, y, right, y + LINE_H)))
    return out


def texts_in_order(named, deg=0.0, shuffle_seed=3):
    named = list(named)
    random.Random(shuffle_seed).shuffle(named)  # the detector's order means nothing
    lines = [{"text": t, "box": rotated(b, deg) if deg else b} for t, b in named]
    return deep_order.page_text(lines).split("\n")


def two_columns(rng, title=False, footer=False):
    top = 200.0 if title else 100.0
    page = []
    if title:
        page.append(("title", box(100, 100, 1100, 100 + LINE_H)))
    page += column("L", 100, 560, top, 12, rng) + column("R", 640, 1100, top, 12, rng)
    if footer:
        y = top + 12 * PITCH + 40
        page.append(("footer", box(100, y, 1100, y + LINE_H)))
    return page


def expected_two_columns(title=False, footer=False):
    return ((["title"] if title else []) + [f"L{k}" for k in range(12)]
            + [f"R{k}" for k in range(12)] + (["footer"] if footer else []))


@pytest.mark.parametrize("title, footer", [(False, False), (True, False), (True, True)])
def test_two_columns_are_read_one_after_the_other(title, footer):
    page = two_columns(random.Random(1), title, footer)
    assert texts_in_order(page) == expected_two_columns(title, footer)


@pytest.mark.parametrize("deg", [-6.0, -2.5, 1.0, 4.0, 6.0])
def test_skewed_two_column_page_reads_as_the_straight_one(deg):
    page = two_columns(random.Random(2), title=True)
    assert texts_in_order(page, deg) == expected_two_columns(title=True)


@pytest.mark.parametrize("deg", [-7.0, -1.5, 0.0, 3.0, 7.0])
def test_page_skew_is_the_lines_angle(deg):
    page = two_columns(random.Random(4), title=True)
    # A few short boxes (page numbers, table cells) do not vote.
    page += [(f"n{k}", box(100 + 150 * k, 1000, 140 + 150 * k, 1000 + LINE_H)) for k in range(6)]
    boxes = [rotated(b, deg) for _, b in page]
    assert math.degrees(deep_order.page_skew(boxes)) == pytest.approx(deg, abs=0.05)


def test_one_ragged_column_is_not_cut_into_columns():
    rng = random.Random(5)
    page = column("L", 100, 1100, 100, 30, rng)
    assert texts_in_order(page) == [f"L{k}" for k in range(30)]


def test_boxes_of_one_line_are_joined_left_to_right():
    # The detector may cut a line at a wide space (wherever it falls on the line); the pieces'
    # tops differ a little.
    rng = random.Random(7)
    page = []
    for k in range(8):
        y = 100 + k * PITCH
        a, b = sorted(rng.uniform(200, 1000) for _ in range(2))
        page += [(f"a{k}", box(100, y + 3, a, y + LINE_H)), (f"b{k}", box(a + 25, y, b, y + 38)),
                 (f"c{k}", box(b + 25, y + 1, 1100, y + LINE_H + 2))]
    assert texts_in_order(page) == [f"a{k} b{k} c{k}" for k in range(8)]


def test_table_under_prose_is_read_by_columns_after_it():
    rng = random.Random(6)
    page = column("P", 100, 1100, 100, 6, rng)
    top = 100 + 6 * PITCH + 2 * LINE_H  # a blank line's gap, wider than between lines
    cells = [(f"c{r}{c}", box(100 + 260 * c, top + r * PITCH, 100 + 260 * c + 150,
                              top + r * PITCH + LINE_H)) for r in range(4) for c in range(4)]
    got = texts_in_order(page + cells)
    assert got == [f"P{k}" for k in range(6)] + [f"c{r}{c}" for c in range(4) for r in range(4)]


def test_no_lines_no_text():
    assert deep_order.page_text([]) == ""
    assert deep_order.page_skew([]) == 0.0
