"""python3 -m velmora_ocr_core check: the velmora-ocr tool's check, run by check_files."""

from __future__ import annotations

import argparse
import errno
import math
import os
import stat
import sys
from collections.abc import Sequence
from dataclasses import fields
from typing import Optional, TextIO

import numpy as np

from ._assess import assess
from ._batch import CONNECT_TIMEOUT, PageResult, SchedulerUnreachableError, check_files, connect
from ._pages import PDF_MAGIC, RASTER_MAGIC, Limits, open_regular
from ._types import AssessSettings, Assessment, DefectKind, Edge, Mode, Settings

PROG = "python3 -m velmora_ocr_core"

MODES = {"all": Mode.ALL, "noise": Mode.NOISE, "dark": Mode.DARK, "blur": Mode.BLUR,
         "bright": Mode.BRIGHT}

#: The C header's kind names, by code: the JSON's "kind" values.
KIND_KEYS = {
    DefectKind.IMPULSE_NOISE: "impulse_noise",
    DefectKind.DARK_REGION: "dark_region",
    DefectKind.BLUR: "blur",
    DefectKind.BRIGHT_REGION: "bright_region",
    DefectKind.GLARE: "glare",
    DefectKind.SHADOW: "shadow",
    DefectKind.TEXT_CUTOFF: "text_cutoff",
}
#: The same for people, in the text report.
KIND_NAMES = {kind: key.replace("_", " ") for kind, key in KIND_KEYS.items()}
KIND_NAMES[DefectKind.TEXT_CUTOFF] = "text cut off"

#: The measures in the order of the C header, as the JSON's "measures" writes them: the four
#: margins become one "margins" object where margin_left stands, the edge bits lists of names.
MEASURE_KEYS = ("text_components", "text_height_px", "sharpness", "directional_sharpness",
                "skew_degrees", "ink_level", "paper_level", "contrast", "noise_sigma",
                "contrast_to_noise", "margins", "text_cutoff_edges", "document_cutoff_edges",
                "lighting_spread", "glare_fraction", "speck_density", "dark_fraction")

#: The verdict's thresholds, as options: --min-text-height-px F and so on.
ASSESS_OPTIONS = tuple(f.name for f in fields(AssessSettings))

#: The C header's score fields, in its order: the JSON's "scores" keys.
SCORE_KEYS = ("blur_variance", "impulse_count", "dark_blocks", "bright_blocks", "dark_pixels",
              "bright_pixels")

# File signatures of the formats the readers take; other files in a folder are skipped.
SIGNATURES = RASTER_MAGIC + (PDF_MAGIC,)


class UsageError(Exception):
    """A command line that cannot be followed: one line, exit status 2."""


class _Parser(argparse.ArgumentParser):
    def error(self, message: str) -> None:
        raise UsageError(message)


def _parser() -> argparse.ArgumentParser:
    parser = _Parser(prog=PROG, description="Checks page images for quality defects.")
    commands = parser.add_subparsers(dest="command", required=True, metavar="check")
    check = commands.add_parser(
        "check", help="check every page of the files and folders given",
        description="Checks every page of the files given (folders are walked) and prints one "
                    "report per page, or one JSON object per page with --jsonl.")
    check.add_argument("paths", nargs="+", metavar="PATH")
    check.add_argument("--jsonl", action="store_true", help="one JSON object per page")
    check.add_argument("--json", action="store_true", help="one JSON document for the run")
    check.add_argument("--annotate", metavar="DIR",
                       help="write an annotated copy of every page into DIR")
    check.add_argument("--report", metavar="DIR",
                       help="write an HTML report: DIR/index.html and DIR/pages/")
    check.add_argument("--scheduler", metavar="ADDRESS",
                       help="run on the Dask cluster of this scheduler (e.g. tcp://host:8786)")
    check.add_argument("--connect-timeout", type=float, default=CONNECT_TIMEOUT, metavar="S",
                       help=f"seconds to wait for the scheduler (default {CONNECT_TIMEOUT:g})")
    check.add_argument("-j", "--jobs", type=int, metavar="N",
                       help="local worker processes (default: one per core)")
    check.add_argument("--mode", default="all",
                       help="all, noise, dark, blur, bright or a number (default all)")
    check.add_argument("--dpi", type=int, default=None,
                       help="render every PDF page at N dots per inch (default: each page's own "
                            "resolution, text pages at 300)")
    check.add_argument("--fail-on-defect", action="store_true",
                       help="exit status 1 when any defect was found")
    defaults = Limits()
    check.add_argument("--max-pixels", type=int, default=defaults.max_pixels, metavar="N",
                       help=f"refuse a page of more than N pixels (default {defaults.max_pixels})")
    check.add_argument("--max-memory", default="8G", metavar="SIZE",
                       help="the most one page's reading may take, estimated from its header "
                            "(bytes, or with K, M, G, T; default 8G); PDF pages render in a "
                            "child process limited to it")
    check.add_argument("--timeout", type=float, default=defaults.timeout, metavar="SECONDS",
                       help="the most one PDF page may render, wall-clock and processor time "
                            f"(default {defaults.timeout:g})")
    check.add_argument("--blur-threshold", type=float, metavar="F")
    check.add_argument("--impulse-range", metavar="LO:HI")
    for name in ("dark-threshold", "dark-block", "bright-threshold", "bright-block"):
        check.add_argument(f"--{name}", type=int, metavar="N")
    check.add_argument("--fail-on-retake", action="store_true",
                       help="exit status 1 when any page is to be taken again")
    for name in ASSESS_OPTIONS:
        check.add_argument(f"--{name.replace('_', '-')}", type=_number, metavar="F")
    return parser


def _number(text: str) -> float:
    """A threshold of the verdict: any number but NaN (inf and -inf allowed)."""
    value = float(text)
    if math.isnan(value):
        raise ValueError(text)
    return value


def parse_assess_settings(args: argparse.Namespace) -> Optional[AssessSettings]:
    """The verdict's thresholds given, checked by the library on a small page before any file
    is read; None when none was given."""
    values = {name: getattr(args, name) for name in ASSESS_OPTIONS
              if getattr(args, name) is not None}
    if not values:
        return None
    settings = AssessSettings(**values)
    try:
        assess(np.full((64, 64), 255, dtype=np.uint8), settings)
    except ValueError as error:
        raise UsageError(f"the assess settings are refused by the library ({error})") from None
    return settings


def parse_mode(text: str) -> int:
    if text in MODES:
        return int(MODES[text])
    try:
        return int(text)
    except ValueError:
        raise UsageError(f"unknown mode '{text}' for --mode (all, noise, dark, blur, bright or "
                         "a number)") from None


def parse_size(text: str) -> int:
    """SIZE as the tool reads it: bytes, or a number with K, M, G or T (powers of 1024)."""
    scales = {"": 1, "K": 1 << 10, "M": 1 << 20, "G": 1 << 30, "T": 1 << 40}
    number, unit = text.rstrip("KMGTkmgt"), text[len(text.rstrip("KMGTkmgt")):].upper()
    try:
        value = float(number) * scales[unit] if number[:1].isdigit() else math.nan
    except (KeyError, ValueError):
        value = math.nan
    if not (1 << 20) <= value <= 9e18:
        raise UsageError(f"invalid value '{text}' for --max-memory (a size of 1M or more: bytes, "
                         "or a number with K, M, G or T)")
    return int(value)


def parse_limits(args: argparse.Namespace) -> Limits:
    if args.max_pixels < 1:
        raise UsageError(f"invalid value '{args.max_pixels}' for --max-pixels (1 or more)")
    if not 0 < args.timeout <= 1e6:
        raise UsageError(f"invalid value '{args.timeout:g}' for --timeout (seconds, more than 0)")
    return Limits(args.max_pixels, parse_size(args.max_memory), args.timeout)


def terminal_safe(text: str) -> str:
    """text fit for a terminal and one line, as the tool writes names there: control characters
    (C0, DEL and C1) as \\xHH and backslashes doubled."""
    out = []
    for char in text:
        code = ord(char)
        if code < 0x20 or code == 0x7F or 0x80 <= code <= 0x9F:
            out.append(f"\\x{code:02x}")
        elif char == "\\":
            out.append("\\\\")
        else:
            out.append(char)
    return "".join(out)


def parse_settings(args: argparse.Namespace) -> Optional[Settings]:
    values = {}
    if args.blur_threshold is not None:
        values["blur_threshold"] = args.blur_threshold
    if args.impulse_range is not None:
        low, sep, high = args.impulse_range.partition(":")
        try:
            values["impulse_low"], values["impulse_high"] = int(low), int(high)
        except ValueError:
            raise UsageError(f"--impulse-range wants LO:HI, got '{args.impulse_range}'") from None
    for name in ("dark_threshold", "dark_block", "bright_threshold", "bright_block"):
        if getattr(args, name) is not None:
            values[name] = getattr(args, name)
    if not values:
        return None
    try:
        return Settings(**values)
    except (TypeError, ValueError) as error:
        raise UsageError(str(error)) from None


class Inputs:
    """The files to check: each PATH as given, or for a folder the image files below it (sorted
    by the bytes of their whole paths, entries whose name starts with a dot left out, a link
    back into a folder being walked not followed); ``skipped`` counts the files inside folders
    that are not images, ``notes`` and ``errors`` are lines for standard error."""

    def __init__(self, paths: Sequence[str]) -> None:
        self.files: list[str] = []
        self.skipped = 0
        self.skipped_files: list[str] = []
        self.notes: list[str] = []
        self.errors: list[str] = []
        for path in paths:
            try:
                info = os.stat(path)
            except OSError:
                info = None
            if info is None or not stat.S_ISDIR(info.st_mode):
                self.files.append(path)  # named: always checked, so a wrong one is reported
                continue
            found: list[str] = []
            self._walk(path, {(info.st_dev, info.st_ino)}, found)
            self.files += sorted(found, key=os.fsencode)

    def _walk(self, folder: str, walking: set, found: list[str]) -> None:
        try:
            names = [name for name in os.listdir(folder) if not name.startswith(".")]
        except OSError as error:
            self.errors.append(f"{folder}: cannot read the folder: {error.strerror}")
            return
        prefix = folder if folder.endswith("/") else folder + "/"
        for name in names:
            path = prefix + name
            try:
                info = os.stat(path)
            except OSError as error:
                if os.path.islink(path) and not os.path.exists(path) and \
                        error.errno == errno.ENOENT:
                    self.notes.append(f"{path}: dangling symbolic link, not followed")
                elif error.errno == errno.ELOOP:
                    self.errors.append(f"{path}: cannot examine it: symbolic link loop")
                else:
                    self.errors.append(f"{path}: cannot examine it: {error.strerror}")
                continue
            if stat.S_ISDIR(info.st_mode):
                key = (info.st_dev, info.st_ino)
                if key in walking:
                    self.notes.append(f"{path}: symbolic link loop, not followed")
                    continue
                self._walk(path, walking | {key}, found)
            elif stat.S_ISREG(info.st_mode):
                try:
                    image = _looks_like_image(path)
                except (OSError, ValueError) as error:
                    reason = f"cannot open: {error.strerror}" if isinstance(error, OSError) \
                        else str(error)
                    self.errors.append(f"{path}: {reason}")
                    continue
                if image:
                    found.append(path)
                else:
                    self.skipped += 1
                    self.skipped_files.append(path)
            else:
                kind = ("a FIFO" if stat.S_ISFIFO(info.st_mode) else
                        "a socket" if stat.S_ISSOCK(info.st_mode) else
                        "a device" if stat.S_ISCHR(info.st_mode) or stat.S_ISBLK(info.st_mode)
                        else "a special file")
                self.notes.append(f"{path}: {kind}, not a regular file: skipped")
                self.skipped += 1
                self.skipped_files.append(path)


def _looks_like_image(path: str) -> bool:
    """Whether the regular file's first bytes are an image's (an empty file is not)."""
    with open_regular(path) as file:
        head = file.read(12)
    if head[:4] == b"RIFF" and head[8:12] == b"WEBP":
        return True
    return head.startswith(SIGNATURES)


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


def page_label(result: PageResult) -> str:
    """The path, with the page number when its file has several pages (the tool's text)."""
    path = terminal_safe(result.path)
    if result.page is not None and (result.pages or 1) > 1:
        return f"{path} page {result.page}"
    return path


def print_text(result: PageResult, out: TextIO, annotated: Optional[str] = None) -> None:
    """The tool's text report of one page (its error, if any, is printed by the caller)."""
    if result.error is not None:
        return
    count = len(result.defects)
    summary = "no defects" if count == 0 else f"{count} defect{'' if count == 1 else 's'}"
    print(f"{page_label(result)}: {result.cols} x {result.rows} pixels, {summary}", file=out)
    scores, pixels = result.scores, result.rows * result.cols
    variance = ("not measured" if scores.blur_variance is None
                else f"{scores.blur_variance:.1f}")
    specks = "not counted" if scores.impulse_count is None else str(scores.impulse_count)
    ink = 100.0 * scores.dark_pixels / pixels if pixels else math.nan
    bright = 100.0 * scores.bright_pixels / pixels if pixels else math.nan
    print(f"  scores         blur variance {variance}, ink {ink:.2f} %, bright {bright:.2f} %, "
          f"specks {specks}", file=out)
    verdict = result.assessment
    if verdict is not None:
        print(f"  verdict        {verdict_text(verdict)}", file=out)
        print(measures_text(verdict), file=out)
    for d in result.defects + (verdict.findings if verdict is not None else []):
        print(f"  {KIND_NAMES[d.kind]:<14} x={d.x} y={d.y} width={d.width} height={d.height}",
              file=out)
    if annotated is not None:
        print(f"  annotated: {terminal_safe(annotated)}", file=out)


def _shown(value: float, digits: int) -> str:
    return f"{value:.{digits}f}" if math.isfinite(value) else "-"


def verdict_text(a: Assessment) -> str:
    """The tool's verdict: "ready (score S)", "retake: ADVICE; ADVICE (score S)", with ", a
    page without text" after the word on a page without text."""
    text = "ready" if a.ready else "retake"
    if a.without_text:
        text += ", a page without text"
    if a.advice:
        text += ": " + "; ".join(a.advice)
    return text + f" (score {_shown(a.score, 2)})"


def measures_text(a: Assessment) -> str:
    """The tool's measures line."""
    m = a.measures
    if a.without_text:
        line = "  measures       no text"
    else:
        line = (f"  measures       text {_shown(m.text_height_px, 1)} px high "
                f"({m.text_components} characters), skew {_shown(m.skew_degrees, 2)} deg")
    return line + (f", sharpness {_shown(m.sharpness, 2)}, contrast {_shown(m.contrast, 0)}, "
                   f"noise {_shown(m.noise_sigma, 1)}, margins {m.margin_left}/{m.margin_top}/"
                   f"{m.margin_right}/{m.margin_bottom} px")


def summary_line(files: int, pages: int, with_defects: int, not_checked: int,
                 skipped: int, ready: int = 0, retake: int = 0) -> str:
    clean = pages - with_defects - not_checked
    counts = f"{with_defects} with defects, {clean} clean, {not_checked} not checked"
    plural = "" if files == 1 else "s"
    line = (f"{files} file{plural}: {counts}" if pages == files
            else f"{pages} pages in {files} file{plural}: {counts}")
    line += f"; {ready} ready, {retake} to retake"
    if skipped:
        line += f"; {skipped} file{'' if skipped == 1 else 's'} skipped (not images)"
    return line


def main(argv: Optional[Sequence[str]] = None, out: TextIO = sys.stdout) -> int:
    argv = sys.argv[1:] if argv is None else list(argv)
    if "--version" in (argv[:argv.index("--")] if "--" in argv else argv):
        from ._output import version_line

        line, problem = version_line()
        print(line, file=out)
        if problem:
            print(f"{PROG}: {problem}", file=sys.stderr)
        return 2 if problem else 0
    try:
        args = _parser().parse_args(argv)
        if args.json and args.jsonl:
            raise UsageError("--json and --jsonl exclude each other")
        for name in ("annotate", "report"):
            if getattr(args, name) == "":
                raise UsageError(f"option '--{name}' needs a folder")
        mode = parse_mode(args.mode)
        settings = parse_settings(args)
        assess_settings = parse_assess_settings(args)
        if args.jobs is not None and args.jobs < 1:
            raise UsageError(f"-j wants at least 1, got {args.jobs}")
        if args.dpi is not None and not 1 <= args.dpi <= 2400:
            raise UsageError(f"--dpi wants 1 to 2400, got {args.dpi}")
        limits = parse_limits(args)
    except UsageError as error:
        print(f"{PROG}: {error} (see '{PROG} check --help')", file=sys.stderr)
        return 2
    # Names that are not UTF-8 are written as their bytes, as the tool writes them.
    for stream in {out, sys.stderr}:
        if hasattr(stream, "reconfigure"):
            stream.reconfigure(errors="surrogateescape")
    inputs = Inputs(args.paths)
    for line in inputs.errors + inputs.notes:
        print(f"{PROG}: {terminal_safe(line)}", file=sys.stderr)
    if not inputs.files:
        print(f"{PROG}: no image files to check ({inputs.skipped} skipped, not images)",
              file=sys.stderr)
        return 2
    outputs = None
    if args.json or args.annotate is not None or args.report is not None:
        from ._output import Outputs

        outputs = Outputs(args.annotate, args.report, args.json, mode, settings, args.dpi,
                          inputs.files, inputs.skipped, out, assess_settings,
                          skipped_files=inputs.skipped_files, argv=argv)
        problem = outputs.prepare()
        if problem:
            print(f"{PROG}: {terminal_safe(problem)}", file=sys.stderr)
            return 2
    client = None
    if args.scheduler:
        try:
            client = connect(args.scheduler, timeout=args.connect_timeout)
        except SchedulerUnreachableError as error:
            print(f"{PROG}: {error}", file=sys.stderr)
            return 2
    failed = bool(inputs.errors)
    pages = with_defects = not_checked = ready = retake = 0
    try:
        for result in check_files(inputs.files, mode=mode, settings=settings, client=client,
                                  jobs=args.jobs, dpi=args.dpi, limits=limits,
                                  assess_settings=assess_settings,
                                  page_hook=outputs and outputs.page_hook):
            pages += 1
            annotated, problems = outputs.page(result) if outputs else (None, [])
            if result.error is not None:
                failed = True
                not_checked += 1
                print(f"{PROG}: {page_label(result)}: {terminal_safe(result.error)}",
                      file=sys.stderr)
            else:
                with_defects += bool(result.defects)
                if result.assessment.ready:
                    ready += 1
                else:
                    retake += 1
            for problem in problems:
                failed = True
                print(f"{PROG}: {page_label(result)}: {terminal_safe(problem)}", file=sys.stderr)
            if args.json:
                outputs.add_json(result, annotated)
                out.flush()
            elif args.jsonl:
                print(json_line(result, annotated), file=out, flush=True)
            else:
                print_text(result, out, annotated)
        if not (args.jsonl or args.json) and (pages > 1 or inputs.skipped):
            print(summary_line(len(inputs.files), pages, with_defects, not_checked,
                               inputs.skipped, ready, retake), file=out)
        problem = (outputs.finish(pages, with_defects, not_checked, ready, retake) if outputs
                   else None)
        if problem:
            failed = True
            print(f"{PROG}: {terminal_safe(problem)}", file=sys.stderr)
        elif args.report is not None and not (args.jsonl or args.json):
            print(f"report: {os.path.join(args.report, 'index.html')}", file=out)
    except BrokenPipeError:
        # The reader went away (say `| head`): stop quietly.
        os.dup2(os.open(os.devnull, os.O_WRONLY), out.fileno())
        return 2
    except SchedulerUnreachableError as error:
        print(f"{PROG}: {error}", file=sys.stderr)
        return 2
    finally:
        if outputs is not None:
            outputs.discard()
        if client is not None:
            client.close()
    if failed:
        return 2
    if args.fail_on_defect and with_defects:
        return 1
    return 1 if args.fail_on_retake and retake else 0
