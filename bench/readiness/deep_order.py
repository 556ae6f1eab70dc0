"""Reading order of a page's text lines from their boxes, as a deep engine's detector gives them.

The detector finds one box per stretch of text (four corners, clockwise from the top left, in
pixels) in no useful order. The page's skew is undone first (the width-weighted median angle of
the boxes' top edges), then the boxes are ordered by a recursive cut of the page:
- a vertical gutter (an x range that almost no box reaches into, with boxes wholly on both
  sides) splits the page into columns; the few boxes that cross it whole (a title over two
  columns) split the columns into bands, read one after the other;
- else a horizontal gap of at least GAP_OF_HEIGHT box heights splits it into blocks, top down;
- else its boxes are grouped into lines by their centres' height and each line read left to
  right.
"""

import math

# A gutter is at least this many median box heights wide.
GUTTER_OF_HEIGHT = 1.0
# A gutter may be crossed by at most this many boxes, or this share of them (titles, rules).
GUTTER_CROSSINGS = 2
GUTTER_CROSSING_SHARE = 0.1
# Boxes on each side of a gutter, at least.
GUTTER_SIDE = 2
# A horizontal gap that cuts the page into blocks, in median box heights.
GAP_OF_HEIGHT = 0.8
# Boxes whose centres lie within this many median heights are one line.
SAME_LINE = 0.5
# Boxes at least this many times as wide as high vote for the page's skew.
SKEW_MIN_ASPECT = 2.0
MAX_DEPTH = 8


def _median(values):
    v = sorted(values)
    n = len(v)
    if n == 0:
        return 0.0
    return v[n // 2] if n % 2 else 0.5 * (v[n // 2 - 1] + v[n // 2])


def page_skew(boxes):
    """The page's skew in radians (positive: lines fall to the right, in image coordinates):
    the width-weighted median angle of the top edges of the boxes much wider than high; 0 when
    there are none."""
    votes = []
    for b in boxes:
        (x0, y0), (x1, y1) = b[0], b[1]
        w = math.hypot(x1 - x0, y1 - y0)
        h = math.hypot(b[3][0] - x0, b[3][1] - y0)
        if w >= SKEW_MIN_ASPECT * max(h, 1e-9) and x1 > x0:
            votes.append((math.atan2(y1 - y0, x1 - x0), w))
    if not votes:
        return 0.0
    votes.sort()
    half = 0.5 * sum(w for _, w in votes)
    acc = 0.0
    for angle, w in votes:
        acc += w
        if acc >= half:
            return angle
    return votes[-1][0]


def deskewed_extents(boxes, angle):
    """Each box's axis-aligned extent (x0, y0, x1, y1) after rotating the page by -angle."""
    c, s = math.cos(-angle), math.sin(-angle)
    out = []
    for b in boxes:
        xs = [c * x - s * y for x, y in b]
        ys = [s * x + c * y for x, y in b]
        out.append((min(xs), min(ys), max(xs), max(ys)))
    return out


def _lines(items, height):
    """Items (index, extent) grouped into lines by their centres' height, each left to right;
    the lines top down."""
    items = sorted(items, key=lambda it: 0.5 * (it[1][1] + it[1][3]))
    lines = []
    for it in items:
        cy = 0.5 * (it[1][1] + it[1][3])
        if lines and abs(cy - lines[-1][0]) < SAME_LINE * height:
            line = lines[-1][1]
            line.append(it)
            lines[-1] = (sum(0.5 * (e[1] + e[3]) for _, e in line) / len(line), line)
        else:
            lines.append((cy, [it]))
    return [[i for i, _ in sorted(line, key=lambda it: it[1][0])] for _, line in lines]


def _gutters(items, height):
    """The x ranges (lo, hi) that split items into columns, left to right."""
    if len(items) < 2 * GUTTER_SIDE:
        return []
    edges = sorted({e[0] for _, e in items} | {e[2] for _, e in items})
    allowed = max(GUTTER_CROSSINGS, int(GUTTER_CROSSING_SHARE * len(items)))
    # Elementary intervals between consecutive edges, each with the boxes covering it.
    runs = []
    for lo, hi in zip(edges, edges[1:]):
        mid = 0.5 * (lo + hi)
        n = sum(1 for _, e in items if e[0] < mid < e[2])
        if n <= allowed:
            if runs and runs[-1][1] == lo:
                runs[-1] = (runs[-1][0], hi)
            else:
                runs.append((lo, hi))
    out = []
    for lo, hi in runs:
        if hi - lo < GUTTER_OF_HEIGHT * height:
            continue
        # Boxes on each side, by their centres (the edges of one column's boxes differ by
        # rounding after the deskew), the boxes that cover the whole run not counted.
        mid = 0.5 * (lo + hi)
        sides = [e[0] + e[2] < 2 * mid for _, e in items if not (e[0] <= lo and e[2] >= hi)]
        left, right = sum(sides), len(sides) - sum(sides)
        if left >= GUTTER_SIDE and right >= GUTTER_SIDE:
            out.append((lo, hi))
    return out


def _by_columns(items, gutters, height, depth):
    # A box crosses a gutter when it covers all of it; one reaching into it belongs to the column
    # of its centre.
    crossing = [it for it in items if any(it[1][0] <= lo and it[1][2] >= hi for lo, hi in gutters)]
    inside = [it for it in items if it not in crossing]
    crossing.sort(key=lambda it: it[1][1] + it[1][3])
    bounds = [0.5 * (it[1][1] + it[1][3]) for it in crossing]
    order = []
    for k in range(len(crossing) + 1):
        top = bounds[k - 1] if k > 0 else -math.inf
        bottom = bounds[k] if k < len(crossing) else math.inf
        band = [it for it in inside if top <= 0.5 * (it[1][1] + it[1][3]) < bottom]
        cuts = [-math.inf] + [0.5 * (lo + hi) for lo, hi in gutters] + [math.inf]
        for a, b in zip(cuts, cuts[1:]):
            col = [it for it in band if a <= 0.5 * (it[1][0] + it[1][2]) < b]
            if col:
                order += _order(col, height, depth + 1)
        if k < len(crossing):
            order.append([crossing[k][0]])
    return order


def _blocks(items, height):
    """Items split at horizontal gaps of at least GAP_OF_HEIGHT heights, top down."""
    items = sorted(items, key=lambda it: it[1][1])
    blocks = [[items[0]]]
    bottom = items[0][1][3]
    for it in items[1:]:
        if it[1][1] - bottom >= GAP_OF_HEIGHT * height:
            blocks.append([])
        blocks[-1].append(it)
        bottom = max(bottom, it[1][3])
    return blocks


def _order(items, height, depth=0):
    if depth >= MAX_DEPTH or len(items) < 2:
        return _lines(items, height)
    gutters = _gutters(items, height)
    if gutters:
        return _by_columns(items, gutters, height, depth)
    blocks = _blocks(items, height)
    if len(blocks) > 1:
        return [line for blk in blocks for line in _order(blk, height, depth + 1)]
    return _lines(items, height)


def reading_order(boxes):
    """The boxes' indices in reading order, as lines: a list of lists of indices."""
    if not boxes:
        return []
    ext = deskewed_extents(boxes, page_skew(boxes))
    height = _median([e[3] - e[1] for e in ext]) or 1.0
    return _order(list(enumerate(ext)), height)


def page_text(lines):
    """The text of a page's detected lines ({"text", "box"}) in reading order: one line of the
    page a line, its boxes joined by spaces."""
    order = reading_order([ln["box"] for ln in lines])
    return "\n".join(" ".join(lines[i]["text"] for i in row) for row in order)
