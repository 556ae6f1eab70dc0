"""The HTML report of a check run, as the velmora-ocr tool writes it: DIR/index.html (the run's
header, a summary, one row per page written as HTML, which the page's script sorts and
filters; its style and script inside) and DIR/pages/ with a thumbnail of every page and the
annotated copy of every page with defects or findings. Names enter the markup escaped, and the
script reads the pages' data from a script element of type application/json, putting any text
it builds into text nodes."""

from __future__ import annotations

import functools
import os
import re
from collections.abc import Sequence
from dataclasses import dataclass
from pathlib import Path
from typing import Optional

import numpy as np

from ._json import (
    _utf8_length,
    dpi_json,
    float_json,
    json_string,
    measures_json,
    scores_json,
    verdict_json,
)
from ._types import AssessSettings, DefectKind, Reason

#: Thumbnails fit into this many pixels a side.
THUMBNAIL_SIDE = 160

KIND_ORDER = (DefectKind.IMPULSE_NOISE, DefectKind.DARK_REGION, DefectKind.BLUR,
              DefectKind.BRIGHT_REGION)
KIND_ROW_KEYS = ("impulse_noise", "dark_region", "blur", "bright_region")
FINDING_ORDER = ((DefectKind.GLARE, "glare"), (DefectKind.SHADOW, "shadow"),
                 (DefectKind.TEXT_CUTOFF, "text_cutoff"), (DefectKind.PERSPECTIVE, "perspective"))


def thumbnail(pixels: np.ndarray, side: int = THUMBNAIL_SIDE) -> np.ndarray:
    """A small copy that fits into side x side pixels, gray or RGB as the page is: each pixel
    the mean of the block of the page it covers, rounded half up (the tool's integer sums)."""
    rows, cols = pixels.shape[:2]
    scale = min(1.0, side / max(rows, cols))
    small_rows, small_cols = max(1, int(rows * scale)), max(1, int(cols * scale))
    top = np.arange(small_rows, dtype=np.int64) * rows // small_rows
    left = np.arange(small_cols, dtype=np.int64) * cols // small_cols
    heights = np.diff(np.append(top, rows))
    widths = np.diff(np.append(left, cols))
    sums = np.add.reduceat(pixels.astype(np.uint64), top, axis=0)
    sums = np.add.reduceat(sums, left, axis=1)
    area = (heights[:, None] * widths[None, :]).astype(np.uint64)
    if pixels.ndim == 3:
        area = area[:, :, None]
    return ((sums + area // 2) // area).astype(np.uint8)


def script_safe(json: str) -> str:
    """JSON that may sit inside a <script> element: every <, > and & (found only inside
    strings) as a \\u escape, so that no name can close the element or open a comment."""
    return json.replace("<", "\\u003c").replace(">", "\\u003e").replace("&", "\\u0026")


@dataclass
class ReportRow:
    """One page of the report: its result and its pictures, relative to the report's folder
    (None when it has none)."""

    result: object  # a PageResult
    thumbnail: Optional[str] = None
    annotated: Optional[str] = None


def row_json(row: ReportRow, index: int) -> str:
    """The page's entry in the report's data, keyed as the tool keys it."""
    r = row.result
    j = (f'{{"n": {index + 1}, "path": {json_string(os.fsencode(r.path))}, '
         f'"page": {r.page or 0}, "pages": {r.pages or 0}')
    if r.error is not None:
        return j + f', "error": {json_string(r.error.encode("utf-8", "surrogateescape"))}}}'
    counts = [sum(1 for d in r.defects if d.kind == kind) for kind in KIND_ORDER]
    kinds = ", ".join(f'"{key}": {n}' for key, n in zip(KIND_ROW_KEYS, counts))
    j += f', "rows": {r.rows}, "cols": {r.cols}, "kinds": {{{kinds}}}, '
    j += f'"scores": {scores_json(r.scores)}'
    verdict = getattr(r, "assessment", None)
    if verdict is not None:
        found = ", ".join(f'"{key}": {sum(1 for d in verdict.findings if d.kind == kind)}'
                          for kind, key in FINDING_ORDER)
        j += (f', "verdict": {verdict_json(verdict)}, "measures": {measures_json(verdict)}, '
              f'"findings": {{{found}}}')
    if row.thumbnail:
        j += f', "thumb": {json_string(row.thumbnail.encode())}'
    if row.annotated:
        j += f', "annotated": {json_string(row.annotated.encode())}'
    return j + "}"


def reason_words(reason: Reason) -> str:
    """A reason's key in words, as the summary shows it ("text_cutoff": "text cut off")."""
    return reason.key.replace("_", " ").replace("cutoff", "cut off", 1)


def _utf8(raw: bytes) -> str:
    """raw as text: each byte that starts no valid UTF-8 sequence as U+FFFD."""
    out, i = [], 0
    while i < len(raw):
        n = _utf8_length(raw, i)
        out.append("\ufffd" if n == 0 else raw[i:i + n].decode("utf-8"))
        i += n or 1
    return "".join(out)


def html_text(text) -> str:
    """Text (or bytes) as HTML: valid UTF-8, and &, <, >, " and ' escaped."""
    if isinstance(text, str):
        text = text.encode("utf-8", "surrogateescape")
    return (_utf8(text).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;").replace("'", "&#39;"))


def html_path(path: str) -> str:
    """A path as HTML that breaks only after its separators: each part up to and with its '/'
    in a span, a <wbr> after it."""
    raw = os.fsencode(path)
    parts = [part + b"/" for part in raw.split(b"/")[:-1]] + [raw.split(b"/")[-1]]
    parts = [part for part in parts if part]
    return "<wbr>".join(f"<span>{html_text(part)}</span>" for part in parts)


def _rectangle(d) -> str:
    return f"x={d.x} y={d.y} width={d.width} height={d.height}"


KIND_NAMES = {DefectKind.IMPULSE_NOISE: "impulse noise", DefectKind.DARK_REGION: "dark region",
              DefectKind.BLUR: "blur", DefectKind.BRIGHT_REGION: "bright region",
              DefectKind.GLARE: "glare", DefectKind.SHADOW: "shadow",
              DefectKind.TEXT_CUTOFF: "text cut off", DefectKind.PERSPECTIVE: "perspective"}
KIND_KEYS = {DefectKind.IMPULSE_NOISE: "impulse_noise", DefectKind.DARK_REGION: "dark_region",
             DefectKind.BLUR: "blur", DefectKind.BRIGHT_REGION: "bright_region",
             DefectKind.GLARE: "glare", DefectKind.SHADOW: "shadow",
             DefectKind.TEXT_CUTOFF: "text_cutoff", DefectKind.PERSPECTIVE: "perspective"}


def defects_cell(r) -> str:
    """A badge per kind whose tooltip lists its rectangles (the first 20), and a details list
    of every rectangle."""
    if not r.defects:
        return "<td>none</td>"
    cell = "<td>"
    for kind in KIND_ORDER:
        mine = [d for d in r.defects if d.kind == kind]
        if not mine:
            continue
        tip = "\n".join(_rectangle(d) for d in mine[:20])
        if len(mine) > 20:
            tip += f"\n({len(mine) - 20} more below)"
        count = f" \u00d7{len(mine)}" if len(mine) > 1 else ""
        cell += (f'<span class="kind k-{KIND_KEYS[kind]}" title="{html_text(tip)}">'
                 f"{KIND_NAMES[kind]}{count}</span>")
    n = len(r.defects)
    cell += f"<details><summary>{n} {'rectangle' if n == 1 else 'rectangles'}</summary><ul>"
    cell += "".join(f"<li>{KIND_NAMES[d.kind]}: {_rectangle(d)}</li>" for d in r.defects)
    return cell + "</ul></details></td>"


def verdict_cell(r) -> str:
    """A ready or retake badge, "a page without text", the library's sentence for each reason,
    and a tag per kind of finding outlined on the annotated copy."""
    a = getattr(r, "assessment", None)
    if r.error is not None or a is None:
        return '<td class="verdict"></td>'
    cell = ('<td class="verdict"><span class="badge '
            + ('ready">ready' if a.ready else 'retake">retake') + "</span>")
    if a.without_text:
        cell += '<span class="note">a page without text</span>'
    if a.advice:
        cell += "<ul>" + "".join(f"<li>{html_text(sentence)}</li>" for sentence in a.advice)
        cell += "</ul>"
    for kind, key in FINDING_ORDER:
        n = sum(1 for d in a.findings if d.kind == kind)
        if n:
            count = f" \u00d7{n}" if n > 1 else ""
            cell += f'<span class="kind f-{key}">{KIND_NAMES[kind]} outlined{count}</span>'
    return cell + "</td>"


def static_row(row: ReportRow, index: int) -> str:
    """The page's row of the table, as HTML."""
    r = row.result
    a = getattr(r, "assessment", None)
    classes = ["failed"] if r.error is not None else []
    if r.error is None and a is not None:
        classes.append("v-ready" if a.ready else "v-retake")
        kinds = {d.kind for d in a.findings}
        classes += [f"f-{key}" for kind, key in FINDING_ORDER if kind in kinds]
    kinds = {d.kind for d in r.defects}
    classes += [f"k-{key}" for kind, key in zip(KIND_ORDER, KIND_ROW_KEYS) if kind in kinds]
    page, pages = r.page or 0, r.pages or 0
    tr = f'<tr id="p{index + 1}"' + (f' class="{" ".join(classes)}"' if classes else "") + ">"
    tr += f'<td class="num">{index + 1}</td><td>'
    if row.thumbnail:
        alt = (f"page {page} of " if pages > 1 else "").encode() + os.fsencode(r.path)
        img = (f'<img src="{html_text(row.thumbnail)}" alt="{html_text(alt)}" '
               'loading="lazy">')
        tr += img if not row.annotated else (f'<a href="{html_text(row.annotated)}" '
                                             f'title="annotated copy">{img}</a>')
    score = f"{a.score:.2f}" if r.error is None and a is not None else ""
    tr += f'</td>{verdict_cell(r)}<td class="num">{score}</td>'
    tr += f'<td class="path">{html_path(r.path)}</td><td class="num">'
    tr += f"{page} of {pages}" if pages > 1 else (str(page) if page > 0 else "")
    tr += "</td>"
    if r.error is not None:
        return (tr + f'<td class="num"></td><td class="error">not checked: {html_text(r.error)}'
                '</td><td class="num"></td><td class="num"></td><td class="num"></td>'
                '<td class="num"></td></tr>\n')
    s, pixels = r.scores, r.rows * r.cols
    tr += f'<td class="num">{r.cols} \u00d7 {r.rows}'
    source = getattr(r, "source", None)
    if source is not None:
        how = "rendered at " if source == "rendered" else "image at "
        tr += f'<br><small class="source">{how}{dpi_json(r.dpi)} dpi</small>'
    tr += "</td>" + defects_cell(r)
    variance = "" if s.blur_variance is None else f"{s.blur_variance:.1f}"
    tr += f'<td class="num">{variance}</td>'
    tr += f'<td class="num">{100.0 * s.dark_pixels / pixels:.2f}</td>'
    tr += f'<td class="num">{100.0 * s.bright_pixels / pixels:.2f}</td>'
    specks = "" if s.impulse_count is None else str(s.impulse_count)
    return tr + f'<td class="num">{specks}</td></tr>\n'


def modes_text(modes: Sequence[int]) -> str:
    """The detectors run, in words."""
    words = []
    for mode in modes:
        if mode > 100:
            words.append("all four")
        elif 1 <= mode <= 4:
            words.append(KIND_NAMES[DefectKind(mode)])
        else:
            words.append(f"none (mode {mode})")
    return ", ".join(words)


@dataclass
class RunHeader:
    """What the report's header says of the run."""

    tool: str  # name and version
    started: str  # local date and time
    command_line: str  # as typed, words quoted for the shell
    modes: Sequence[int]
    settings: object  # Settings
    dpi: Optional[int]  # None: each PDF page at its own resolution
    assess: object = None  # AssessSettings; None: the defaults


def run_header(h: RunHeader) -> str:
    """The run's header: the tool, when, the command line and the settings."""
    st = h.settings
    settings = (f"detectors: {modes_text(h.modes)}; blur threshold "
                f"{float_json(float(np.float32(st.blur_threshold)))}; impulse range "
                f"{st.impulse_low}:{st.impulse_high}; dark threshold {st.dark_threshold}, block "
                f"{st.dark_block}; bright threshold {st.bright_threshold}, block "
                f"{st.bright_block}; PDF pages: ")
    settings += ("each at its own resolution (text pages at 300 dpi)" if h.dpi is None
                 else f"rendered at {h.dpi} dpi")
    assess = h.assess if h.assess is not None else AssessSettings()
    expected = assess.min_expected_accuracy
    if expected is None:
        expected = AssessSettings.for_engine(assess.engine_key).min_expected_accuracy
    settings += (f"; verdict: engine {assess.engine_key}, min expected accuracy "
                 f"{float_json(float(np.float32(expected)))}")
    return (f'<dl class="run">\n<dt>Tool</dt><dd>{html_text(h.tool)}</dd>\n'
            f"<dt>Started</dt><dd>{html_text(h.started)}</dd>\n<dt>Command</dt><dd><code>"
            f"{html_text(h.command_line)}</code></dd>\n<dt>Settings</dt><dd>"
            f"{html_text(settings)}</dd>\n</dl>\n")


def skipped_list(paths: Sequence[str]) -> str:
    """The files skipped (not images), in a closed list."""
    if not paths:
        return ""
    n = len(paths)
    items = "".join(f"<li>{html_path(path)}</li>\n" for path in paths)
    return (f'<details class="skipped"><summary>{n} {"file" if n == 1 else "files"} skipped '
            f"(not images)</summary>\n<ul>\n{items}</ul>\n</details>\n")


def report_html(rows: Sequence[ReportRow], files: int, skipped: Sequence[str], tool: str,
                version: str, mode: int, settings_json: str, assess_settings_json: str,
                header: RunHeader) -> str:
    """index.html: the run's header, the summary (numbers and fixed words only) led by the
    pages ready and to retake, the skipped files, the table with a row per page, the data and
    the script that sorts and filters the table."""
    failed = clean = ready = retake = blank = 0
    with_kind = [0, 0, 0, 0]
    with_reason = {reason: 0 for reason in Reason}
    for row in rows:
        r = row.result
        if r.error is not None:
            failed += 1
            continue
        seen = {d.kind for d in r.defects}
        for k, kind in enumerate(KIND_ORDER):
            with_kind[k] += kind in seen
        clean += not r.defects
        verdict = getattr(r, "assessment", None)
        if verdict is None:
            continue
        if verdict.ready:
            ready += 1
        else:
            retake += 1
        blank += bool(verdict.without_text)
        for reason in Reason:
            with_reason[reason] += reason.key in verdict.reasons
    # The page's header: the run, the summary and the skipped files.
    html = [run_header(header), '<ul class="summary" aria-label="summary">\n']

    def item(n: int, what: str, cls: str = "") -> None:
        attribute = f' class="{cls}"' if cls else ""
        html.append(f"<li{attribute}><b>{n}</b>{what}</li>\n")

    item(ready, "ready", "ready")
    item(retake, "to retake", "retake")
    for reason, count in with_reason.items():
        if count:
            item(count, reason_words(reason), "retake")
    if blank:
        item(blank, "without text")
    item(len(rows), "pages")
    item(files, "files")
    item(clean, "clean")
    item(with_kind[0], "with impulse noise records", "k-impulse_noise")
    item(with_kind[1], "with dark region records", "k-dark_region")
    item(with_kind[2], "with blur records", "k-blur")
    item(with_kind[3], "with bright region records", "k-bright_region")
    item(failed, "not checked", "failed")
    if skipped:
        item(len(skipped), "skipped (not images)")
    html.append("</ul>\n")
    html.append(skipped_list(skipped))
    table = "".join(static_row(row, i) for i, row in enumerate(rows))
    data = (f'{{"tool": "{tool}", "version": "{version}", "mode": {mode}, '
            f'"settings": {settings_json}, "assess_settings": {assess_settings_json}, '
            '"pages": [')
    data += "".join((",\n" if i else "\n") + row_json(row, i) for i, row in enumerate(rows))
    data += "]}"
    return fill_page(page_template(), "".join(html), table, script_safe(data))


#: The report's page, as the wheel carries it (setup.py copies it in), and in the source tree.
PAGE_FILES = (Path(__file__).resolve().parent / "report_page.html",
              Path(__file__).resolve().parent.parent.parent / "report" / "page.html")


@functools.lru_cache(maxsize=None)
def page_template() -> str:
    """The page around the data (its style, table and script; the tool's too, embedded in it
    at build time), with the slots {{header}}, {{rows}} and {{data}}. OSError when the package
    has no page."""
    found = next((path for path in PAGE_FILES if path.is_file()), PAGE_FILES[0])
    return found.read_text(encoding="utf-8")


def fill_page(template: str, header: str, rows: str, data: str) -> str:
    """The page with its slots filled in: the run, the summary and the skipped files; the
    table's rows; the data as JSON."""
    slots = {"header": header, "rows": rows, "data": data}
    return re.sub(r"\{\{([^}]*)\}\}", lambda match: slots[match.group(1)], template)


def write_report(folder: str, html: str) -> None:
    with open(os.path.join(folder, "index.html"), "w", encoding="utf-8", newline="\n") as file:
        file.write(html)
