"""Page corpus for the readiness calibration: real prose laid out on paper, degraded by capture
faults at graded levels, each page with the text that is its truth.

Everything is deterministic from the page's recipe (its seed included): the same recipe gives the
same pixels on the same machine (the prose comes from the machine's own licence and documentation
files, and the fonts from Debian's fonts-dejavu-core, fonts-dejavu-extra and fonts-liberation).

Layout is done in points with font metrics measured at one reference size, and each word is drawn
at its physical place, so the same page at 150, 200, 300 and 600 dpi has the same lines and words.
Degradations are physical: blur in millimetres, borders and glare in millimetres, skew in degrees.

Truth: the full text laid out on the page, in reading order (heading, then the columns left to
right, a table row by row; a table may also be read column by column, and the page's accuracy is
then that of the closer of the two orders). A page whose text is cut at an edge keeps the full text
as its truth, and a page on which an image edge cuts any word is bad whatever the engine reads:
the words beyond the edge are lost to the reader. make_page counts them (recipe["words_cut"]) by
following every word's box through the rotation, crop and perspective of the page.
"""

import glob
import gzip
import io
import os
import re
import zlib

import numpy as np
from PIL import Image, ImageDraw, ImageFont
from scipy import ndimage

MM_PER_INCH = 25.4
PT_PER_INCH = 72.0

FONT_DIRS = ["/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation"]
# Regular and bold face of each family; training and held-out pages use different families.
FONTS = {
    "DejaVuSans": ("DejaVuSans.ttf", "DejaVuSans-Bold.ttf"),
    "DejaVuSerif": ("DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf"),
    "LiberationSans": ("LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf"),
    "LiberationMono": ("LiberationMono-Regular.ttf", "LiberationMono-Bold.ttf"),
    "DejaVuSansCondensed": ("DejaVuSansCondensed.ttf", "DejaVuSansCondensed-Bold.ttf"),
    "LiberationSerif": ("LiberationSerif-Regular.ttf", "LiberationSerif-Bold.ttf"),
    "LiberationSansNarrow": ("LiberationSansNarrow-Regular.ttf", "LiberationSansNarrow-Bold.ttf"),
    "DejaVuSansMono": ("DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf"),
    "DejaVuSerifCondensed": ("DejaVuSerifCondensed.ttf", "DejaVuSerifCondensed-Bold.ttf"),
}
SPLITS = {
    "train": {
        "seed": 1,
        "fonts": ["DejaVuSans", "DejaVuSerif", "LiberationSans", "LiberationMono",
                  "DejaVuSansCondensed"],
        "layouts": ["single", "double", "table"],
        "sources": "train",
    },
    "heldout": {
        "seed": 2,
        "fonts": ["LiberationSerif", "LiberationSansNarrow", "DejaVuSansMono",
                  "DejaVuSerifCondensed"],
        "layouts": ["sections", "double-sections", "table-wide"],
        "sources": "heldout",
    },
}

PAGE_MM = (105.0, 148.0)  # A6 portrait: width, height


def font_path(name):
    for d in FONT_DIRS:
        p = os.path.join(d, name)
        if os.path.exists(p):
            return p
    raise FileNotFoundError(
        f"font {name} not found: install fonts-dejavu-core, fonts-dejavu-extra and "
        "fonts-liberation")


# ---------------------------------------------------------------------------------------------
# Prose


_WORD_OK = re.compile(r"^[A-Za-z0-9][A-Za-z0-9'\-,.;:()!?\"/]*$")


def _read_text(path):
    opener = gzip.open if path.endswith(".gz") else open
    try:
        with opener(path, "rt", encoding="utf-8", errors="replace") as f:
            return f.read(200_000)
    except OSError:
        return ""


_FIELD = re.compile(r"^\s*[A-Za-z][\w-]*:(\s|$)", re.M)
_LOWER_WORD = re.compile(r"^[a-z]+[,.;:]?$")


def paragraphs_of(text):
    """The prose paragraphs of a plain-text file: runs of lines between blank lines, joined, kept
    when they read as sentences: at least 12 words, ordinary words only (no code, rules or
    tables), mostly lower-case words, few digits, no "Field: value" lines (package metadata)."""
    out = []
    for block in re.split(r"\n\s*\n", text):
        words = block.split()
        if len(words) < 12 or _FIELD.search(block):
            continue
        good = [w for w in words if w.isascii() and _WORD_OK.match(w)]
        if len(good) < 0.9 * len(words):
            continue
        para = " ".join(good)
        if sum(bool(_LOWER_WORD.match(w)) for w in good) < 0.6 * len(good):
            continue
        if sum(c.isdigit() for c in para) > 0.05 * len(para) or "." not in para:
            continue
        out.append(para)
    return out


# Packages whose documentation gives the held-out prose: Debian's essential packages and the ones
# this benchmark installs, so the text does not change as other packages come and go.
HELDOUT_PACKAGES = [
    "apt", "base-files", "bash", "coreutils", "dash", "debianutils", "diffutils", "dpkg",
    "findutils", "grep", "gzip", "hostname", "libc6", "login", "mawk", "ncurses-base",
    "perl-base", "sed", "tar", "util-linux", "tesseract-ocr", "libtesseract5", "python3-numpy",
    "python3-scipy", "python3-pil", "fonts-dejavu-core", "fonts-liberation", "cmake",
    "libdlib-dev",
]


def source_files(which):
    """Licence texts for training pages, the copyright and README files of a fixed list of
    packages for held-out ones."""
    if which == "train":
        files = sorted(glob.glob("/usr/share/common-licenses/*"))
    else:
        files = []
        for pkg in HELDOUT_PACKAGES:
            files += sorted(glob.glob(f"/usr/share/doc/{pkg}/copyright")
                            + glob.glob(f"/usr/share/doc/{pkg}/README*"))
    return [f for f in files if os.path.isfile(f)]


_PROSE = {}


def prose(which):
    """All paragraphs of the split's sources, deduplicated, in a fixed order; the held-out prose
    holds no paragraph of the training prose (copyright files quote the licences)."""
    if which not in _PROSE:
        seen = set(prose("train")) if which != "train" else set()
        paras = []
        for f in source_files(which):
            for p in paragraphs_of(_read_text(f)):
                if p not in seen:
                    seen.add(p)
                    paras.append(p)
        if len(paras) < 20:
            raise RuntimeError(f"too little prose found for the {which} pages")
        _PROSE[which] = paras
    return _PROSE[which]


# ---------------------------------------------------------------------------------------------
# Layout (in points)


class _Metrics:
    """Word widths in points, measured once at a 100-pt reference size."""

    REF = 100.0

    def __init__(self, path):
        self.font = ImageFont.truetype(path, int(self.REF))
        self.cache = {}

    def width(self, word, size_pt):
        w = self.cache.get(word)
        if w is None:
            w = self.font.getlength(word)
            self.cache[word] = w
        return w * size_pt / self.REF


_METRICS = {}


def metrics(path):
    if path not in _METRICS:
        _METRICS[path] = _Metrics(path)
    return _METRICS[path]


def _fit(words, width_pt, size_pt, m):
    """The words, each one wider than width_pt cut into pieces that fit (long paths, URLs)."""
    out = []
    for w in words:
        while m.width(w, size_pt) > width_pt and len(w) > 1:
            k = len(w) - 1
            while k > 1 and m.width(w[:k], size_pt) > width_pt:
                k -= 1
            out.append(w[:k])
            w = w[k:]
        out.append(w)
    return out


def _wrap(words, width_pt, size_pt, m):
    """Greedy word wrap: lines of words that fit width_pt."""
    words = _fit(words, width_pt, size_pt, m)
    space = m.width(" ", size_pt)
    lines, line, used = [], [], 0.0
    for w in words:
        ww = m.width(w, size_pt)
        if line and used + space + ww > width_pt:
            lines.append(line)
            line, used = [], 0.0
        used = ww if not line else used + space + ww
        line.append(w)
    if line:
        lines.append(line)
    return lines


def layout(recipe):
    """Words placed on the page (x_pt, baseline_pt, word, bold, size_pt), table rules, and the
    truth texts (reading order first; a table's page also by columns).

    recipe keys used: layout, font, size_pt, seed, source."""
    rng = np.random.default_rng(recipe["seed"])
    regular, bold = (font_path(n) for n in FONTS[recipe["font"]])
    mr, mb = metrics(regular), metrics(bold)
    size = float(recipe["size_pt"])
    if kind_of(recipe) in ("double", "double-sections"):
        size = min(size, 10.0)  # two columns on an A6 page: lines of at least 6 words
    page_w = PAGE_MM[0] / MM_PER_INCH * PT_PER_INCH
    page_h = PAGE_MM[1] / MM_PER_INCH * PT_PER_INCH
    kind = recipe["layout"]
    heldout = kind in ("sections", "double-sections", "table-wide")
    margin = (rng.uniform(9, 13) if heldout else rng.uniform(7, 10)) / MM_PER_INCH * PT_PER_INCH
    leading = size * (rng.uniform(1.3, 1.45) if heldout else rng.uniform(1.15, 1.3))
    paras = prose(recipe["source"])
    start = int(rng.integers(len(paras)))
    para_iter = (paras[(start + i) % len(paras)] for i in range(len(paras)))

    placed = []  # (x, y_baseline, word, bold, size)
    truth_parts = []
    top, bottom = margin, page_h - margin

    def heading(x0, y, width, text):
        hs = size * 1.35
        lines = _wrap(text.split(), width, hs, mb)[:2]
        for ln in lines:
            y += hs * 1.2
            if y > bottom:
                return y, False
            _place_line(ln, x0, y, hs, True, mb)
            truth_parts.append(" ".join(ln))
        return y + hs * 0.4, True

    def _place_line(words, x0, y, sz, is_bold, m):
        x = x0
        space = m.width(" ", sz)
        for w in words:
            placed.append((x, y, w, is_bold, sz))
            x += m.width(w, sz) + space

    def column(x0, y, width, sections):
        """Fills a column with paragraphs from y down; returns when the column is full."""
        para_gap = size * 0.6
        while True:
            para = next(para_iter)
            if sections and rng.random() < 0.45:
                title = " ".join(para.split()[: int(rng.integers(2, 6))]).rstrip(",.;:").title()
                y, ok = heading(x0, y + size * 0.3, width, title)
                if not ok:
                    return
            for ln in _wrap(para.split(), width, size, mr):
                if y + leading > bottom:
                    return
                y += leading
                _place_line(ln, x0, y, size, False, mr)
                truth_parts.append(" ".join(ln))
            y += para_gap
            if y + leading > bottom:
                return

    def table(x0, y, width, ruled):
        """A table of short words (and numbers), row by row, then prose below it."""
        ncol = int(rng.integers(3, 5))
        nrow = int(rng.integers(4, 9))
        words = [w.strip(",.;:()\"") for w in next(para_iter).split() + next(para_iter).split()]
        words = [w for w in words if 2 <= len(w) <= 10] or ["item"]
        colw = width / ncol
        rows = []
        header = [words[(i * 3) % len(words)].capitalize() for i in range(ncol)]
        rows.append((header, True))
        for r in range(nrow):
            cells = []
            for c in range(ncol):
                if c == ncol - 1 and rng.random() < 0.7:
                    cells.append(f"{rng.integers(1, 9999)}")
                else:
                    cells.append(words[int(rng.integers(len(words)))])
            rows.append((cells, False))
        rh = size * 1.5
        table_cells = []
        for cells, is_head in rows:
            y += rh
            if y > bottom:
                return y
            row_text = []
            for c, cell in enumerate(cells):
                m = mb if is_head else mr
                # A cell wider than its column is shortened so columns never touch.
                while len(cell) > 1 and m.width(cell, size) > colw - size:
                    cell = cell[:-1]
                placed.append((x0 + c * colw, y, cell, is_head, size))
                row_text.append(cell)
            truth_parts.append(" ".join(row_text))
            table_cells.append(row_text)
            if ruled:
                rules.append((x0, y + rh * 0.3, x0 + width, y + rh * 0.3))
        alt["table"] = (len(truth_parts) - len(table_cells), table_cells)
        return y + size

    rules = []
    alt = {}
    y = top
    if kind in ("single", "sections"):
        y, _ = heading(margin, y, page_w - 2 * margin, _title(next(para_iter), rng))
        column(margin, y, page_w - 2 * margin, kind == "sections")
    elif kind in ("double", "double-sections"):
        y, _ = heading(margin, y, page_w - 2 * margin, _title(next(para_iter), rng))
        gap = (rng.uniform(8, 10) if heldout else rng.uniform(6, 8)) / MM_PER_INCH * PT_PER_INCH
        colw = (page_w - 2 * margin - gap) / 2
        column(margin, y, colw, kind == "double-sections")
        column(margin + colw + gap, y, colw, kind == "double-sections")
    elif kind in ("table", "table-wide"):
        y, _ = heading(margin, y, page_w - 2 * margin, _title(next(para_iter), rng))
        y = table(margin, y, page_w - 2 * margin, kind == "table-wide")
        column(margin, y + size, page_w - 2 * margin, False)
    else:
        raise ValueError(f"unknown layout {kind}")
    truth = "\n".join(truth_parts)
    truths = [truth]
    if "table" in alt:
        # A table may be read by rows or by columns: both orders are a correct reading.
        at, cells = alt["table"]
        by_cols = [" ".join(r[c] for r in cells if c < len(r)) for c in range(len(cells[0]))]
        truths.append("\n".join(truth_parts[:at] + by_cols + truth_parts[at + len(cells):]))
    return placed, rules, truths


def kind_of(recipe):
    return recipe["layout"]


def _title(para, rng):
    words = para.split()[: int(rng.integers(2, 6))]
    return " ".join(words).rstrip(",.;:").title()


def render(recipe, dpi, ink=0.0, paper=255.0):
    """The laid-out page at dpi as a float gray image (paper level paper, ink level ink), the
    text's bounding box in pixels (left, top, right, bottom), the truth texts (the reading
    order first; a table's page also read by columns) and every word's box in pixels as an
    (n, 4) array of left, top, right, bottom."""
    placed, rules, truth = layout(recipe)
    regular, bold = (font_path(n) for n in FONTS[recipe["font"]])
    w = int(round(PAGE_MM[0] / MM_PER_INCH * dpi))
    h = int(round(PAGE_MM[1] / MM_PER_INCH * dpi))
    img = Image.new("L", (w, h), 0)  # coverage of ink, 0..255
    draw = ImageDraw.Draw(img)
    scale = dpi / PT_PER_INCH
    fonts = {}
    box = [w, h, 0, 0]
    words = []
    for x, y, word, is_bold, sz in placed:
        px = max(1, int(round(sz * scale)))
        key = (is_bold, px)
        if key not in fonts:
            fonts[key] = ImageFont.truetype(bold if is_bold else regular, px)
        f = fonts[key]
        draw.text((x * scale, y * scale), word, fill=255, font=f, anchor="ls")
        l, t, r, b = draw.textbbox((x * scale, y * scale), word, font=f, anchor="ls")
        box = [min(box[0], l), min(box[1], t), max(box[2], r), max(box[3], b)]
        words.append((l, t, r, b))
    for x0, y0, x1, y1 in rules:
        draw.line([(x0 * scale, y0 * scale), (x1 * scale, y1 * scale)], fill=255,
                  width=max(1, int(round(0.2 / MM_PER_INCH * dpi))))
    cover = np.asarray(img, dtype=np.float32) / 255.0
    page = paper + (ink - paper) * cover
    return page, box, truth, np.array(words, dtype=np.float64).reshape(-1, 4)


# ---------------------------------------------------------------------------------------------
# Degradations, each on a float gray (H, W) or colour (H, W, 3) image in 0..255


def mm_px(mm, dpi):
    return mm / MM_PER_INCH * dpi


def gaussian_blur(img, sigma_mm, dpi):
    s = mm_px(sigma_mm, dpi)
    if s <= 0:
        return img
    sig = (s, s, 0) if img.ndim == 3 else (s, s)
    return ndimage.gaussian_filter(img, sig, mode="nearest")


def motion_blur(img, length_mm, angle_deg, dpi):
    """Uniform blur along a line of length_mm at angle_deg (a shake during exposure)."""
    n = mm_px(length_mm, dpi)
    if n <= 1:
        return img
    k = int(np.ceil(n)) | 1
    kern = np.zeros((k, k), np.float32)
    c = k // 2
    a = np.deg2rad(angle_deg)
    for t in np.linspace(-n / 2, n / 2, 4 * k):
        kern[int(round(c - t * np.sin(a))), int(round(c + t * np.cos(a)))] += 1
    kern /= kern.sum()
    if img.ndim == 3:
        return np.stack([ndimage.convolve(img[..., i], kern, mode="nearest")
                         for i in range(3)], -1)
    return ndimage.convolve(img, kern, mode="nearest")


def rotate(img, deg, fill):
    """Rotation about the centre (counter-clockwise for positive deg), same size, corners
    filled with fill."""
    if deg == 0:
        return img
    if img.ndim == 3:
        return np.stack([ndimage.rotate(img[..., i], deg, reshape=False, order=1, mode="constant",
                                        cval=fill) for i in range(3)], -1)
    return ndimage.rotate(img, deg, reshape=False, order=1, mode="constant", cval=fill)


def smooth_field(shape, rng, scale_px):
    """A smooth random field in [0, 1] varying over about scale_px pixels."""
    h, w = shape[:2]
    gh, gw = max(2, int(h / scale_px) + 2), max(2, int(w / scale_px) + 2)
    coarse = rng.random((gh, gw)).astype(np.float32)
    f = ndimage.zoom(coarse, (h / gh, w / gw), order=3)[:h, :w]
    f = np.pad(f, ((0, h - f.shape[0]), (0, w - f.shape[1])), mode="edge")
    f -= f.min()
    return f / max(f.max(), 1e-6)


def uneven_light(img, depth, rng):
    """A shadowed corner: the light falls off to 1 - depth at one corner, smoothly."""
    h, w = img.shape[:2]
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    cy, cx = [(0, 0), (0, w), (h, 0), (h, w)][int(rng.integers(4))]
    d = np.hypot((yy - cy) / h, (xx - cx) / w) / np.sqrt(2)
    light = 1.0 - depth * np.clip(1.0 - d / 0.8, 0, 1) ** 1.5
    return img * (light[..., None] if img.ndim == 3 else light)


def glare(img, radius_mm, strength, dpi, rng, box):
    """A specular highlight: intensity added in a soft disc of radius_mm centred inside the text
    area, saturating at 255."""
    h, w = img.shape[:2]
    l, t, r, b = box
    cx = rng.uniform(l + 0.2 * (r - l), r - 0.2 * (r - l))
    cy = rng.uniform(t + 0.2 * (b - t), b - 0.2 * (b - t))
    rad = mm_px(radius_mm, dpi)
    yy, xx = np.ogrid[0:h, 0:w]
    d = np.hypot(yy - cy, (xx - cx) / 1.4) / rad
    bump = strength * np.clip(1.5 - d, 0, 1) ** 0.7
    return img + (bump[..., None] if img.ndim == 3 else bump)


def dark_border(img, width_mm, dpi, rng, level=25.0):
    """Dark bands along one to three sides (a scanner lid left open, a page smaller than the
    platen), width_mm wide, with a soft shadow inward."""
    h, w = img.shape[:2]
    out = img.copy()
    sides = rng.permutation(4)[: int(rng.integers(1, 4))]
    wpx = mm_px(width_mm, dpi)
    for s in sides:
        extent = (w if s in (0, 1) else h)
        dist = np.arange(extent, dtype=np.float32)
        if s in (1, 3):
            dist = dist[::-1]
        jag = wpx * (1 + 0.15 * np.sin(np.arange(h if s in (0, 1) else w) / (7 * dpi / 25.4)))
        # 1 inside the band, falling to 0 over 2 mm beyond it
        m = np.clip(1.0 - (dist[None, :] - jag[:, None]) / mm_px(2.0, dpi), 0, 1)
        if s in (2, 3):
            m = m.T
        m = m[..., None] if img.ndim == 3 else m
        out = out * (1 - m) + level * m
    return out


def book_shadow(img, width_mm, depth, dpi, rng):
    """A gutter shadow: the light falls off towards one side over width_mm, to 1 - depth."""
    h, w = img.shape[:2]
    side = int(rng.integers(2))
    x = np.arange(w, dtype=np.float32)
    if side:
        x = x[::-1]
    f = 1.0 - depth * np.clip(1.0 - x / mm_px(width_mm, dpi), 0, 1) ** 2
    return img * (f[None, :, None] if img.ndim == 3 else f[None, :])


def salt_pepper(img, density, rng):
    out = img.copy()
    h, w = img.shape[:2]
    m = rng.random((h, w))
    out[m < density / 2] = 0.0
    out[(m >= density / 2) & (m < density)] = 255.0
    return out


def jpeg(img8, quality):
    """JPEG encode and decode of a uint8 gray or RGB image."""
    buf = io.BytesIO()
    Image.fromarray(img8).save(buf, format="JPEG", quality=int(quality))
    return np.asarray(Image.open(io.BytesIO(buf.getvalue())).convert(
        "RGB" if img8.ndim == 3 else "L"))


def perspective(img, tilt, fill, rng, out_shape, page_frac, offset=(0.0, 0.0)):
    """A page photographed at an angle: the page (img) mapped into a frame of out_shape on a
    background of level fill, its corners moved by up to tilt of the frame size. Returns the
    frame, the mask of the page in it and the map of page points to frame points.

    page_frac is the share of the frame's smaller side the page takes; offset moves the page by
    a share of the frame (a page partly out of the frame is cut off)."""
    oh, ow = out_shape
    ph, pw = img.shape[:2]
    s = page_frac * min(oh / ph, ow / pw)
    cx, cy = ow / 2 + offset[0] * ow, oh / 2 + offset[1] * oh
    corners = np.array([[-pw / 2, -ph / 2], [pw / 2, -ph / 2], [pw / 2, ph / 2],
                        [-pw / 2, ph / 2]]) * s
    # Keystone: the top edge shortened (or the bottom) as a camera tilted about one axis.
    k = tilt * (1 if rng.random() < 0.5 else -1)
    corners[0, 0] *= 1 - k
    corners[1, 0] *= 1 - k
    corners[2, 0] *= 1 + k * 0.3
    corners[3, 0] *= 1 + k * 0.3
    corners += rng.uniform(-0.25, 0.25, (4, 2)) * tilt * min(ow, oh) * 0.3
    corners += [cx, cy]
    src = np.array([[0, 0], [pw, 0], [pw, ph], [0, ph]], dtype=np.float64)
    # The transform from frame to page (PIL maps output pixels back to input pixels).
    coeffs = _homography(corners, src)
    chans = [img[..., i] for i in range(3)] if img.ndim == 3 else [img]
    outs = []
    for ch in chans:
        pim = Image.fromarray(ch.astype(np.float32), mode="F")
        # Out-of-page pixels are marked with a value no page pixel has, then painted with fill.
        warped = pim.transform((ow, oh), Image.Transform.PERSPECTIVE, coeffs,
                               Image.Resampling.BILINEAR, fillcolor=-1000.0)
        a = np.asarray(warped, dtype=np.float32).copy()
        mask = a < -1.0
        a[mask] = 0
        outs.append((a, mask))
    inside = ~outs[0][1]
    a, b, c, d, e, f, g, h = _homography(src, corners)

    def forward(pts):
        """Page points (..., 2) to frame points."""
        x, y = pts[..., 0], pts[..., 1]
        den = g * x + h * y + 1.0
        return np.stack([(a * x + b * y + c) / den, (d * x + e * y + f) / den], axis=-1)

    return (np.stack([o[0] for o in outs], -1) if img.ndim == 3 else outs[0][0]), inside, forward


def _homography(dst, src):
    """Coefficients (a..h) of the projective map taking dst points to src points."""
    A, B = [], []
    for (x, y), (u, v) in zip(dst, src):
        A.append([x, y, 1, 0, 0, 0, -u * x, -u * y])
        A.append([0, 0, 0, x, y, 1, -v * x, -v * y])
        B += [u, v]
    return np.linalg.solve(np.array(A, float), np.array(B, float)).tolist()


# ---------------------------------------------------------------------------------------------
# Families and levels

# Each family's levels, mildest first; the physical unit is in the name.
FAMILIES = {
    "clean": [0],
    "gaussian_blur_mm": [0.04, 0.08, 0.12, 0.17, 0.24, 0.34],
    "motion_blur_mm": [0.2, 0.4, 0.7, 1.0, 1.5, 2.2],
    "jpeg_quality": [60, 30, 15, 8, 4],
    "gaussian_noise_sigma": [8, 16, 28, 45, 70],
    "salt_pepper_density": [0.002, 0.005, 0.01, 0.03, 0.08],
    "dark_border_mm": [3, 6, 10, 16],
    "book_shadow_depth": [0.3, 0.5, 0.7, 0.85],
    "glare_radius_mm": [4, 8, 14, 22],
    "faint_contrast": [120, 70, 40, 25, 15],
    "low_dpi": [110, 90, 72, 60, 48, 40],
    "skew_deg": [0.5, 1.0, 2.0, 3.0, 5.0, 8.0],
    "text_cutoff_share": [0.0, 0.05, 0.12, 0.25],
    "uneven_light_depth": [0.3, 0.5, 0.7, 0.85, 0.93],
    "phone_tilt": [0.0, 0.08, 0.16, 0.25],
    "document_cutoff_share": [0.04, 0.1, 0.2, 0.35],
    "mixture": [1, 2, 3],
}

DPIS = [150, 200, 300, 600]


def page_seed(split, name):
    return [SPLITS[split]["seed"], zlib.crc32(name.encode())]


def base_recipe(split, name, rng):
    """The page before degradation: layout, font, size, paper, colour, resolution."""
    s = SPLITS[split]
    dpi = int(rng.choice([150, 200, 300, 600], p=[0.34, 0.3, 0.32, 0.04]))
    return {
        "id": name,
        "split": split,
        "seed": page_seed(split, name),
        "source": s["sources"],
        "layout": str(rng.choice(s["layouts"])),
        "font": str(rng.choice(s["fonts"])),
        "size_pt": int(rng.integers(8, 15)),
        "dpi": dpi,
        "paper": str(rng.choice(["white", "scanner"], p=[0.4, 0.6])),
        "color": str(rng.choice(["gray", "rgb"], p=[0.6, 0.4])),
    }


def corpus_recipes(split, per_cell=8, clean_per_dpi=10, pairs=20):
    """The split's page recipes: clean pages at every resolution, each family at each level, and
    pairs of the same physical page and blur at 150 and 300 dpi."""
    recipes = []
    for dpi in DPIS:
        n = clean_per_dpi if dpi != 600 else max(2, clean_per_dpi // 2)
        for k in range(n):
            name = f"{split}-clean-{dpi}-{k}"
            sp = base_recipe(split, name, np.random.default_rng(page_seed(split, name)))
            sp.update(dpi=dpi, family="clean", level=0, paper=["white", "scanner"][k % 2],
                      color=["gray", "rgb"][(k // 2) % 2])
            recipes.append(sp)
    for fam, levels in FAMILIES.items():
        if fam == "clean":
            continue
        for li, lev in enumerate(levels):
            for k in range(per_cell if fam != "mixture" else 3 * per_cell):
                name = f"{split}-{fam}-{li}-{k}"
                sp = base_recipe(split, name, np.random.default_rng(page_seed(split, name)))
                sp.update(family=fam, level=lev)
                if fam == "low_dpi":
                    sp["dpi"] = lev
                if fam == "glare_radius_mm":
                    sp["paper"] = "scanner"
                recipes.append(sp)
    for k in range(pairs):
        blur = [0.08, 0.14, 0.2, 0.26, 0.32][k % 5]
        for dpi in (150, 300):
            name = f"{split}-pair-{k}"
            sp = base_recipe(split, name, np.random.default_rng(page_seed(split, name)))
            sp.update(id=f"{name}-{dpi}", dpi=dpi, family="pair_blur_mm", level=blur, pair=k)
            recipes.append(sp)
    return recipes


def make_page(recipe):
    """The page image (uint8, gray (H, W) or RGB (H, W, 3)) and its truth texts: the text in
    reading order, and for a page with a table the same read column by column."""
    rng = np.random.default_rng(recipe["seed"] + [7])
    fam, lev = recipe["family"], recipe["level"]
    dpi = int(lev) if fam == "low_dpi" else recipe["dpi"]
    scanner = recipe["paper"] == "scanner"
    rgb = recipe["color"] == "rgb"
    paper = float(rng.uniform(222, 238)) if scanner else 255.0
    ink = float(rng.uniform(20, 45)) if scanner else 0.0
    if fam == "faint_contrast":
        paper = float(rng.uniform(225, 238))
        ink = paper - lev
    if fam == "low_dpi":
        # A scan at a low resolution: the page rendered at 300 dpi, each output pixel the mean
        # of the area it covers.
        hi, box, truth, words = render(recipe, 300, ink=ink, paper=paper)
        words = words * dpi / 300
        h, w = hi.shape
        size = (max(8, int(round(w * dpi / 300))), max(8, int(round(h * dpi / 300))))
        page = np.asarray(Image.fromarray(hi, mode="F").resize(size, Image.Resampling.BOX),
                          dtype=np.float32)
        box = [int(v * dpi / 300) for v in box]
    else:
        page, box, truth, words = render(recipe, dpi, ink=ink, paper=paper)
    # Each word's four corners, followed through the geometric faults below: a word with a
    # corner outside the final image is cut.
    corners = np.stack([words[:, [0, 1]], words[:, [2, 1]], words[:, [2, 3]], words[:, [0, 3]]],
                       axis=1)

    mixture = []
    if fam == "mixture":
        # lev families at a moderate level each
        pool = ["gaussian_blur_mm", "motion_blur_mm", "jpeg_quality", "gaussian_noise_sigma",
                "salt_pepper_density", "book_shadow_depth", "skew_deg", "uneven_light_depth",
                "glare_radius_mm"]
        for f in rng.permutation(pool)[:lev]:
            levels = FAMILIES[str(f)]
            mixture.append((str(f), levels[int(rng.integers(0, max(1, len(levels) - 2)))]))
    steps = dict(mixture)
    if fam not in ("clean", "mixture", "low_dpi", "faint_contrast", "pair_blur_mm"):
        steps[fam] = lev
    if fam == "pair_blur_mm":
        steps["gaussian_blur_mm"] = lev

    if rgb:
        tint = np.array([1.0, rng.uniform(0.97, 1.0), rng.uniform(0.9, 0.99)], np.float32)
        page = page[..., None] * tint[None, None, :] if scanner else np.repeat(
            page[..., None], 3, axis=2)

    if "skew_deg" in steps:
        deg = steps["skew_deg"] * (1 if rng.random() < 0.5 else -1)
        page = rotate(page, deg, paper)
        cy, cx = (page.shape[0] - 1) / 2, (page.shape[1] - 1) / 2
        t = np.deg2rad(deg)
        x, y = corners[..., 0] - cx, corners[..., 1] - cy
        corners = np.stack([cx + x * np.cos(t) + y * np.sin(t),
                            cy - x * np.sin(t) + y * np.cos(t)], axis=-1)
    if "text_cutoff_share" in steps:
        # The image stops inside the text: at the text's right (or bottom) edge for share 0,
        # then share of the text's width (height) further in.
        l, t, r, b = box
        if rng.random() < 0.6:
            x = int(r - lev * (r - l)) + (2 if lev == 0 else 0)
            page = page[:, :max(x, 8)]
        else:
            y = int(b - lev * (b - t)) + (2 if lev == 0 else 0)
            page = page[:max(y, 8)]
    if scanner or fam == "pair_blur_mm":
        page = gaussian_blur(page, 0.03, dpi)  # the scanner's optics
    if "gaussian_blur_mm" in steps:
        page = gaussian_blur(page, steps["gaussian_blur_mm"], dpi)
    if "motion_blur_mm" in steps:
        page = motion_blur(page, steps["motion_blur_mm"], float(rng.uniform(0, 180)), dpi)

    phone = fam in ("phone_tilt", "document_cutoff_share")
    if phone:
        page = page * (0.75 + 0.25 * smooth_field(page.shape, rng, page.shape[0] / 2)[
            ..., None] if rgb else 0.75 + 0.25 * smooth_field(page.shape, rng, page.shape[0] / 2))
        h, w = page.shape[:2]
        out_shape = (int(h * 1.15), int(w * 1.15))
        tilt = lev if fam == "phone_tilt" else 0.05
        frac = 0.9
        off = (0.0, 0.0)
        if fam == "document_cutoff_share":
            frac = 0.95
            ang = rng.uniform(0, 2 * np.pi)
            off = (np.cos(ang) * (lev + 0.03), np.sin(ang) * (lev + 0.03))
        warped, inside, forward = perspective(page, tilt, 0.0, rng, out_shape, frac, off)
        corners = forward(corners)
        bg_level = rng.uniform(40, 140)
        bg = bg_level * (0.7 + 0.6 * smooth_field(out_shape, rng, out_shape[0] / 6))
        if rgb:
            bg = bg[..., None] * np.array([1.0, 0.8, 0.6], np.float32)
            inside3 = inside[..., None]
        else:
            inside3 = inside
        page = np.where(inside3, warped, bg)
        page = gaussian_blur(page, 0.05, dpi)

    if "uneven_light_depth" in steps:
        page = uneven_light(page, steps["uneven_light_depth"], rng)
    if "book_shadow_depth" in steps:
        page = book_shadow(page, float(rng.uniform(25, 45)), steps["book_shadow_depth"], dpi, rng)
    if "dark_border_mm" in steps:
        page = dark_border(page, steps["dark_border_mm"], dpi, rng)
    if "glare_radius_mm" in steps:
        page = glare(page, steps["glare_radius_mm"], float(rng.uniform(120, 220)), dpi, rng, box)

    noise = 0.0
    if scanner or fam == "faint_contrast":
        noise = float(rng.uniform(1.5, 3.5))
    if phone:
        noise = float(rng.uniform(2.5, 5.0))
    if "gaussian_noise_sigma" in steps:
        noise = float(np.hypot(noise, steps["gaussian_noise_sigma"]))
    if noise > 0:
        page = page + rng.normal(0, noise, page.shape[:2] + ((1,) if page.ndim == 3 else ()))
    if "salt_pepper_density" in steps:
        page = salt_pepper(page, steps["salt_pepper_density"], rng)
    img8 = np.clip(np.rint(page), 0, 255).astype(np.uint8)
    if "jpeg_quality" in steps:
        img8 = jpeg(img8, steps["jpeg_quality"])
    elif phone:
        img8 = jpeg(img8, 85)
    if img8.ndim == 3 and not rgb:
        img8 = img8[..., 0]
    h, w = img8.shape[:2]
    inside = ((corners[..., 0] >= 0) & (corners[..., 0] <= w) & (corners[..., 1] >= 0)
              & (corners[..., 1] <= h)).all(axis=1)
    recipe["mixture"] = mixture
    recipe["words"] = int(len(corners))
    recipe["words_cut"] = int(np.sum(~inside))
    return np.ascontiguousarray(img8), truth
