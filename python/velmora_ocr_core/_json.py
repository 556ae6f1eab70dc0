"""The velmora-ocr tool's JSON, written as it writes it, byte for byte: a page's --jsonl line
and its parts (scores, verdict, measures, records), numbers as std::to_chars writes them and
strings with the tool's escapes. The command, its outputs and the report all write through
these."""

from __future__ import annotations

import math
import os
from typing import Optional

from ._batch import PageResult
from ._types import Assessment, DefectKind, Edge

#: The C header's kind names, by code: the JSON's "kind" values.
KIND_KEYS = {
    DefectKind.IMPULSE_NOISE: "impulse_noise",
    DefectKind.DARK_REGION: "dark_region",
    DefectKind.BLUR: "blur",
    DefectKind.BRIGHT_REGION: "bright_region",
    DefectKind.GLARE: "glare",
    DefectKind.SHADOW: "shadow",
    DefectKind.TEXT_CUTOFF: "text_cutoff",
    DefectKind.PERSPECTIVE: "perspective",
}

#: The measures in the order of the C header, as the JSON's "measures" writes them: the four
#: margins become one "margins" object where margin_left stands, the edge bits lists of names.
MEASURE_KEYS = ("text_components", "text_height_px", "sharpness", "directional_sharpness",
                "skew_degrees", "ink_level", "paper_level", "contrast", "noise_sigma",
                "contrast_to_noise", "margins", "text_cutoff_edges", "document_cutoff_edges",
                "lighting_spread", "glare_fraction", "speck_density", "dark_fraction",
                "dark_border_left", "dark_border_top", "dark_border_right", "dark_border_bottom",
                "skew_top_degrees", "skew_bottom_degrees", "skew_left_degrees",
                "skew_right_degrees", "skew_spread_degrees", "stroke_width_px",
                "ink_flip_fraction", "binarized_noise", "merged_ink_fraction",
                "tile_contrast_low", "tile_contrast_to_noise_low", "faint_text_share")

#: The C header's score fields, in its order: the JSON's "scores" keys.
SCORE_KEYS = ("blur_variance", "impulse_count", "dark_blocks", "bright_blocks", "dark_pixels",
              "bright_pixels")


def json_line(result: PageResult, annotated: Optional[str] = None, one_line: bool = True) -> str:
    """One page as the tool's --jsonl writes it, byte for byte: its keys in its order, its
    escapes, its numbers, and its treatment of names that are not UTF-8; with ``annotated``,
    the annotated copy's path; with ``one_line`` false, as an entry of --json's "files" (each
    record on a line of its own)."""
    raw = os.fsencode(result.path)
    line = '{"path": ' + json_string(raw)
    if not _valid_utf8(raw):
        line += f', "path_hex": "{raw.hex()}"'
    if result.page is not None:
        line += f', "page": {result.page}'
    if result.error is not None:
        reason = result.error.encode("utf-8", "surrogateescape")
        return line + ', "error": ' + json_string(reason) + "}"
    line += f', "rows": {result.rows}, "cols": {result.cols}, "channels": {result.channels}'
    if result.source is not None:
        line += f', "source": "{result.source}", "dpi": {dpi_json(result.dpi)}'
    if annotated is not None:
        line += ', "annotated": ' + json_string(os.fsencode(annotated))
    items = [_records_json([d]) for d in result.defects]
    line += f', "records": {_record_list(items, one_line)}, "scores": {scores_json(result.scores)}'
    verdict = result.assessment
    if verdict is not None:
        findings = [_records_json([d]) for d in verdict.findings]
        line += (f', "verdict": {verdict_json(verdict)}, "measures": {measures_json(verdict)}'
                 f', "findings": {_record_list(findings, one_line)}')
    return line + "}"


def _record_list(items: list, one_line: bool) -> str:
    """A list of record objects: on the line, or each on a line of its own (--json)."""
    if one_line:
        return "[" + ", ".join(items) + "]"
    return "[" + ",".join("\n      " + item for item in items) + ("\n    ]" if items else "]")


def scores_json(scores) -> str:
    """The "scores" object: a measure whose detector did not run as null (the variance) or -1."""
    values = [float_json(scores.blur_variance)] + [
        str(-1 if getattr(scores, key) is None else getattr(scores, key)) for key in SCORE_KEYS[1:]]
    return "{" + ", ".join(f'"{key}": {value}' for key, value in zip(SCORE_KEYS, values)) + "}"


def _records_json(records) -> str:
    return ", ".join(
        f'{{"kind": "{KIND_KEYS[d.kind]}", "code": {int(d.kind)}, "x": {d.x}, "y": {d.y}, '
        f'"width": {d.width}, "height": {d.height}}}' for d in records)


def _string_list(items) -> str:
    return "[" + ", ".join(json_string(item.encode("utf-8")) for item in items) + "]"


def _edge_names(edges: int) -> list:
    return [edge.name.lower() for edge in (Edge.LEFT, Edge.TOP, Edge.RIGHT, Edge.BOTTOM)
            if edges & edge]


def verdict_json(a: Assessment) -> str:
    """The tool's "verdict" object: ready, score, the reasons' keys, their advice, and whether
    the page is without text."""
    return (f'{{"ready": {"true" if a.ready else "false"}, "score": {float_json(a.score)}, '
            f'"reasons": {_string_list(a.reasons)}, "advice": {_string_list(a.advice)}, '
            f'"without_text": {"true" if a.without_text else "false"}}}')


def measures_json(a: Assessment) -> str:
    """The tool's "measures" object (see MEASURE_KEYS)."""
    m = a.measures
    parts = []
    for key in MEASURE_KEYS:
        if key == "margins":
            value = (f'{{"left": {m.margin_left}, "top": {m.margin_top}, '
                     f'"right": {m.margin_right}, "bottom": {m.margin_bottom}}}')
        elif key.endswith("_edges"):
            value = _string_list(_edge_names(getattr(m, key)))
        elif key == "text_components":
            value = str(m.text_components)
        else:
            value = float_json(getattr(m, key))
        parts.append(f'"{key}": {value}')
    return "{" + ", ".join(parts) + "}"


def dpi_json(dpi: float) -> str:
    """A resolution as the tool writes it: a whole number, or to a tenth."""
    tenth = round(dpi * 10) / 10
    return f"{tenth:.0f}" if tenth == round(tenth) else f"{tenth:.1f}"


def float_json(value: Optional[float]) -> str:
    """A float as C++'s std::to_chars writes a double: the shortest digits that read back as the
    same double, fixed or scientific, whichever is shorter (fixed on a tie); None (the library's
    NaN) as null and infinities as 1e999 and -1e999."""
    if value is None or math.isnan(value):
        return "null"
    if math.isinf(value):
        return "1e999" if value > 0 else "-1e999"
    text = repr(float(value))  # Python's repr gives the same shortest digits
    sign = "-" if text.startswith("-") else ""
    mantissa, _, exponent = text.lstrip("-").partition("e")
    whole, _, fraction = mantissa.partition(".")
    digits = whole + fraction
    point = len(whole) + int(exponent or 0)  # the value is 0.digits times 10 ** point
    stripped = digits.lstrip("0")
    point -= len(digits) - len(stripped)
    digits = stripped.rstrip("0")
    if not digits:
        return sign + "0"
    if point <= 0:
        fixed = "0." + "0" * -point + digits
    elif point >= len(digits):
        fixed = digits + "0" * (point - len(digits))
    else:
        fixed = digits[:point] + "." + digits[point:]
    power = point - 1
    scientific = (digits[0] + ("." + digits[1:] if len(digits) > 1 else "")
                  + f"e{'+' if power >= 0 else '-'}{abs(power):02d}")
    return sign + (fixed if len(fixed) <= len(scientific) else scientific)


def _utf8_length(raw: bytes, i: int) -> int:
    """The length of the valid UTF-8 sequence at raw[i], 0 when the bytes there are not one."""
    lead = raw[i]
    if lead < 0x80:
        return 1
    if 0xC2 <= lead <= 0xDF:
        n = 2
    elif 0xE0 <= lead <= 0xEF:
        n = 3
    elif 0xF0 <= lead <= 0xF4:
        n = 4
    else:
        return 0
    try:
        raw[i:i + n].decode("utf-8")  # strict: no overlong forms, surrogates or values > U+10FFFF
    except UnicodeDecodeError:
        return 0
    return n if i + n <= len(raw) else 0


def _valid_utf8(raw: bytes) -> bool:
    try:
        raw.decode("utf-8")
    except UnicodeDecodeError:
        return False
    return True


def json_string(raw: bytes) -> str:
    """raw as a JSON string the way the tool writes one: U+FFFD for each byte that starts no
    valid UTF-8 sequence, quotes, backslashes, newlines and tabs escaped, other control bytes
    and DEL as \\u00XX, everything else as it is."""
    out = ['"']
    i = 0
    while i < len(raw):
        n = _utf8_length(raw, i)
        if n == 0:
            out.append("\ufffd")
            i += 1
            continue
        byte = raw[i]
        if n == 1 and byte in (0x22, 0x5C):
            out.append("\\" + chr(byte))
        elif byte == 0x0A:
            out.append("\\n")
        elif byte == 0x09:
            out.append("\\t")
        elif n == 1 and (byte < 0x20 or byte == 0x7F):
            out.append(f"\\u{byte:04x}")
        else:
            out.append(raw[i:i + n].decode("utf-8"))
        i += n
    out.append('"')
    return "".join(out)


def summary_json(files: int, pages: int, with_defects: int, not_checked: int, skipped: int,
                 ready: int, retake: int) -> str:
    """The run's "summary" object: its counts, the clean pages among them."""
    clean = pages - with_defects - not_checked
    return (f'{{"files": {files}, "pages": {pages}, "with_defects": {with_defects}, '
            f'"clean": {clean}, "not_checked": {not_checked}, "skipped": {skipped}, '
            f'"ready": {ready}, "retake": {retake}}}')
