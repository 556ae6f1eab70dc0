"""Prose from GNU manuals set on a B6 page in millimetres, drawn at any resolution.

The text comes from the Info manuals of Debian's essential GNU packages (coreutils, findutils,
grep, sed, gzip, diffutils): running paragraphs only, without menus, node lines, examples or
cross references. The faces are GNU FreeFont (FreeSerif, FreeSans, FreeMono Bold, from
fonts-freefont-ttf) and Carlito (fonts-crosextra-carlito).

A layout is a list of words, each at a place in millimetres (left end of its baseline) with its
face and size in points, plus straight rules; the truth is the text line by line in reading
order, with a second order where a reader may equally take another (a side column first).
"""

import gzip
import hashlib
import os
import re

import numpy as np
from PIL import Image, ImageDraw, ImageFont

MM_PER_PT = 25.4 / 72.0
PAGE_W_MM, PAGE_H_MM = 128.0, 182.0  # B6 (JIS)

INFO_MANUALS = ["coreutils", "find", "grep", "sed", "gzip", "diffutils"]
INFO_DIR = "/usr/share/info"

FACE_DIRS = ["/usr/share/fonts/truetype/freefont", "/usr/share/fonts/truetype/crosextra"]
# family: (regular, bold)
FACES = {
    "FreeSerif": ("FreeSerif.ttf", "FreeSerifBold.ttf"),
    "FreeSans": ("FreeSans.ttf", "FreeSansBold.ttf"),
    # FreeMono's regular face is so thin that Tesseract reads clean, sharp pages of it at
    # 0.5-0.9: its bold, a typewriter's weight, is read as well as the others
    "FreeMonoBold": ("FreeMonoBold.ttf", "FreeMonoBold.ttf"),
    "Carlito": ("Carlito-Regular.ttf", "Carlito-Bold.ttf"),
}


def face_file(name):
    for d in FACE_DIRS:
        p = os.path.join(d, name)
        if os.path.exists(p):
            return p
    raise FileNotFoundError(f"{name} not found: install fonts-freefont-ttf and "
                            "fonts-crosextra-carlito")


# ---------------------------------------------------------------------------------------------
# Text

_QUOTES = str.maketrans({"\u2018": "'", "\u2019": "'", "\u201c": "'", "\u201d": "'", "`": "'",
                         "\u2014": "-", "\u2013": "-"})
_CLOSING = re.compile(r"'+([,.;:]?)$")


def _unquoted(word):
    """The word without the quotes of a quoted name ('sed' -> sed); an apostrophe inside stays."""
    return _CLOSING.sub(r"\1", word.lstrip("'")) if word.startswith("'") or word.endswith(
        ("'", "',", "'.", "';", "':")) else word
_PLAIN = re.compile(r"^\(?([A-Za-z][A-Za-z'\-]*|[0-9]+)\)?[,.;:]?\)?$")


def info_paragraphs(raw):
    """Running paragraphs of an Info file: blocks between blank lines, set flush left (examples
    and option lists are indented), without node or menu lines or cross references, at least 15
    words of which nine in ten are plain words; the others are dropped."""
    out = []
    for block in re.split(r"\n[ \t]*\n", raw):
        lines = block.split("\n")
        if any(ln.startswith((" ", "\t", "*", "File:", "\x1f", "-", "=")) for ln in lines):
            continue
        if "note" in block and "*" in block:
            continue
        words = [_unquoted(w) for w in block.translate(_QUOTES).split()]
        plain = [w for w in words if _PLAIN.match(w)]
        if len(plain) < 15 or len(plain) < 0.9 * len(words):
            continue
        text = " ".join(plain)
        if not text.endswith(".") or sum(w[0].isupper() for w in plain) > 0.3 * len(plain):
            continue
        out.append(text)
    return out


_TEXT = []


def paragraphs():
    """Every paragraph of the manuals, deduplicated, in a fixed order."""
    if not _TEXT:
        seen = set()
        for name in INFO_MANUALS:
            for path in sorted(f for f in os.listdir(INFO_DIR)
                               if re.fullmatch(re.escape(name) + r"\.info(-\d+)?\.gz", f)):
                with gzip.open(os.path.join(INFO_DIR, path), "rt", encoding="utf-8",
                               errors="replace") as f:
                    for p in info_paragraphs(f.read()):
                        if p not in seen:
                            seen.add(p)
                            _TEXT.append(p)
        if len(_TEXT) < 50:
            raise RuntimeError(f"only {len(_TEXT)} paragraphs in {INFO_DIR}: the Info manuals "
                               "of coreutils, findutils, grep, sed, gzip and diffutils are needed")
    return _TEXT


def text_digest():
    """A digest of the prose, to tell in a report whether two machines set the same text."""
    return hashlib.sha256("\n".join(paragraphs()).encode()).hexdigest()[:12]


# ---------------------------------------------------------------------------------------------
# Layout in millimetres


class Face:
    """A face's advance widths in millimetres, measured once at 256 px per em."""

    EM = 256

    def __init__(self, path):
        self.path = path
        self.font = ImageFont.truetype(path, self.EM)
        self.widths = {}

    def width(self, text, pt):
        w = self.widths.get(text)
        if w is None:
            w = self.widths[text] = self.font.getlength(text) / self.EM
        return w * pt * MM_PER_PT


_FACES = {}


def face(name):
    if name not in _FACES:
        _FACES[name] = Face(face_file(name))
    return _FACES[name]


class Setter:
    """Sets lines of words into a list of placed words and the truth lines."""

    def __init__(self, family, pt):
        self.regular, self.bold = (face(f) for f in FACES[family])
        self.files = FACES[family]
        self.pt = pt
        self.words = []  # (x_mm, baseline_mm, word, bold, pt)
        self.rules = []  # (x0, y0, x1, y1) mm
        self.lines = []  # truth lines, reading order

    def break_lines(self, words, width, pt, bold=False, first_indent=0.0):
        """Greedy breaking into lines no wider than width (the first narrower by first_indent);
        a word wider than a line is split."""
        f = self.bold if bold else self.regular
        space = f.width(" ", pt)
        pieces = []
        for w in words:
            while f.width(w, pt) > width - first_indent and len(w) > 2:
                k = len(w) // 2
                pieces.append(w[:k])
                w = w[k:]
            pieces.append(w)
        lines, cur, used = [], [], 0.0
        limit = width - first_indent
        for w in pieces:
            ww = f.width(w, pt)
            if cur and used + space + ww > limit:
                lines.append(cur)
                cur, used, limit = [], 0.0, width
            used = ww if not cur else used + space + ww
            cur.append(w)
        if cur:
            lines.append(cur)
        return lines

    def put(self, words, x, y, width, pt, bold=False, align="left", truth=True):
        """One line at baseline y: left, right or centred in [x, x + width], or justified."""
        f = self.bold if bold else self.regular
        space = f.width(" ", pt)
        natural = sum(f.width(w, pt) for w in words) + space * (len(words) - 1)
        if align == "justify" and len(words) > 1:
            space += (width - natural) / (len(words) - 1)
        elif align == "right":
            x += width - natural
        elif align == "centre":
            x += (width - natural) / 2
        for w in words:
            self.words.append((x, y, w, bold, pt))
            x += f.width(w, pt) + space
        if truth:
            self.lines.append(" ".join(words))


def _title(rng, para):
    words = [w.strip(",.;:") for w in para.split()[: int(rng.integers(3, 7))]]
    return [w.capitalize() if i == 0 else w for i, w in enumerate(words) if w]


def lay_out(recipe):
    """Placed words, rules and truths of the recipe's page (keys: layout, face, pt, seed)."""
    rng = np.random.default_rng(list(recipe["seed"]) + [1])
    paras = paragraphs()
    k0 = int(rng.integers(len(paras)))
    stream = (paras[(k0 + i) % len(paras)] for i in range(10 ** 6))
    pt = float(recipe["pt"])
    s = Setter(recipe["face"], pt)
    margin_x = float(rng.uniform(12, 17))
    top, bottom = float(rng.uniform(13, 18)), PAGE_H_MM - float(rng.uniform(14, 20))
    left, width = margin_x, PAGE_W_MM - 2 * margin_x
    lead = pt * MM_PER_PT * float(rng.uniform(1.22, 1.5))
    kind = recipe["layout"]
    alt = None

    def column(x, y, w, size, first_indent, gap, align, limit=None):
        """Paragraphs from the stream into [x, x + w] from baseline y down to the bottom (or
        limit paragraphs); returns the next baseline."""
        ld = lead * size / pt
        n = 0
        while limit is None or n < limit:
            lines = s.break_lines(next(stream).split(), w, size, first_indent=first_indent)
            for i, ln in enumerate(lines):
                if y > bottom:
                    return y
                last = i == len(lines) - 1
                ind = first_indent if i == 0 else 0.0
                s.put(ln, x + ind, y, w - ind, size, align="left" if last else align)
                y += ld
            y += gap * ld
            n += 1
        return y

    def heading(y, words, size, align):
        ld = size * MM_PER_PT * 1.3
        for ln in s.break_lines(words, width, size, bold=True):
            s.put(ln, left, y, width, size, bold=True, align=align)
            y += ld
        return y + 0.5 * ld

    y = top + pt * MM_PER_PT
    if kind == "justified":
        y = heading(y, _title(rng, next(stream)), pt * 1.45, "centre")
        column(left, y, width, pt, first_indent=4.0, gap=0.0, align="justify")
    elif kind == "numbered":
        y = heading(y, _title(rng, next(stream)), pt * 1.3, "left")
        y = column(left, y, width, pt, 0.0, 0.6, "left", limit=1)
        hang = 7.0
        n = 1
        while y <= bottom:
            lines = s.break_lines(next(stream).split(), width - hang, pt)
            s.put([f"{n}."], left, y, hang, pt, truth=False)
            for i, ln in enumerate(lines):
                if y > bottom:
                    break
                s.put(ln, left + hang, y, width - hang, pt, truth=False)
                s.lines.append(" ".join(([f"{n}."] if i == 0 else []) + ln))
                y += lead
            y += 0.5 * lead
            n += 1
    elif kind == "sidebar":
        y = heading(y, _title(rng, next(stream)), pt * 1.4, "left")
        n_head = len(s.lines)
        gap = 9.0
        main_w = width * 0.62
        side_x = left + main_w + gap
        side_w = width - main_w - gap
        column(left, y, main_w, pt, 0.0, 0.5, "left")
        n_main = len(s.lines)
        side_pt = max(7.5, pt * 0.85)
        s.put(["Note"], side_x, y, side_w, side_pt, bold=True)
        column(side_x, y + lead, side_w, side_pt, 0.0, 0.5, "left")
        s.rules.append((side_x - gap / 2, y - pt * MM_PER_PT, side_x - gap / 2, bottom))
        # the side column read before the main one is as right a reading
        alt = s.lines[:n_head] + s.lines[n_main:] + s.lines[n_head:n_main]
    elif kind == "letter":
        date = f"{int(rng.integers(1, 29))} {MONTHS[int(rng.integers(12))]} " \
               f"{int(rng.integers(1990, 2030))}"
        ref = ["Ref.", f"{chr(65 + int(rng.integers(26)))}{int(rng.integers(100, 999))}"]
        for ln in (date.split(), ref):
            s.put(ln, left, y, width, pt, align="right")
            y += lead
        y += lead
        s.put(["Dear", "reader,"], left, y, width, pt)
        y += 1.5 * lead
        y = column(left, y, width, pt, 0.0, 1.0, "left", limit=int(rng.integers(2, 5)))
        if y + 2 * lead <= bottom:
            s.put(["Yours", "sincerely,"], left, y, width, pt)
            y += 2.5 * lead
        if y <= bottom:
            column(left, y, width, pt, 0.0, 1.0, "left")
    else:
        raise ValueError(f"unknown layout {kind}")
    truths = ["\n".join(s.lines)]
    if alt is not None:
        truths.append("\n".join(alt))
    return s, truths


MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August",
          "September", "October", "November", "December"]


def draw(recipe, dpi):
    """The page at dpi as ink coverage in [0, 1] (float32, rows x cols), the truths, and each
    word's box in pixels as an (n, 4) array (left, top, right, bottom)."""
    s, truths = lay_out(recipe)
    px = dpi / 25.4
    cols, rows = int(round(PAGE_W_MM * px)), int(round(PAGE_H_MM * px))
    canvas = Image.new("L", (cols, rows), 0)
    d = ImageDraw.Draw(canvas)
    fonts = {}
    boxes = []
    for x, y, word, bold, pt in s.words:
        size = max(4, int(round(pt * MM_PER_PT * px)))
        key = (bold, size)
        if key not in fonts:
            fonts[key] = ImageFont.truetype(face_file(s.files[1 if bold else 0]), size)
        f = fonts[key]
        at = (x * px, y * px)
        d.text(at, word, fill=255, font=f, anchor="ls")
        boxes.append(d.textbbox(at, word, font=f, anchor="ls"))
    for x0, y0, x1, y1 in s.rules:
        d.line([(x0 * px, y0 * px), (x1 * px, y1 * px)], fill=255,
               width=max(1, int(round(0.2 * px))))
    cover = np.asarray(canvas, dtype=np.float32) / 255.0
    return cover, truths, np.array(boxes, dtype=np.float64).reshape(-1, 4)
