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
# The JSON's keys are named here too (MEASURE_KEYS, SCORE_KEYS), where they were before.
from ._json import KIND_KEYS, MEASURE_KEYS, SCORE_KEYS, json_line, summary_json
from ._types import AssessSettings, Assessment, DefectKind, Engine, Mode, Settings

#: The command's name when run as python3 -m velmora_ocr_core.
MODULE_PROG = "python3 -m velmora_ocr_core"

MODES = {"all": Mode.ALL, "noise": Mode.NOISE, "dark": Mode.DARK, "blur": Mode.BLUR,
         "bright": Mode.BRIGHT}

#: The kinds' names for people, in the text report.
KIND_NAMES = {kind: key.replace("_", " ") for kind, key in KIND_KEYS.items()}
KIND_NAMES[DefectKind.TEXT_CUTOFF] = "text cut off"

#: The verdict's thresholds, as options: --min-text-height-px F and so on (the preset, an
#: enumeration, is --engine KEY).
ASSESS_OPTIONS = tuple(f.name for f in fields(AssessSettings) if f.name != "engine")

# File signatures of the formats the readers take; other files in a folder are skipped.
SIGNATURES = RASTER_MAGIC + (PDF_MAGIC,)


class UsageError(Exception):
    """A command line that cannot be followed: one line, exit status 2."""


class _Parser(argparse.ArgumentParser):
    def error(self, message: str) -> None:
        raise UsageError(message)


def program_name(argv0: str) -> str:
    """The command's name in its messages, from sys.argv[0]: the console script's own name
    (velmora-ocr-py), or python3 -m velmora_ocr_core for the package's __main__."""
    name = os.path.basename(argv0)
    return MODULE_PROG if name in ("__main__.py", "") else name


def _parser(prog: str = MODULE_PROG) -> argparse.ArgumentParser:
    parser = _Parser(prog=prog, description="Checks page images for quality defects.")
    # Answered before the command line is parsed (see main), listed here for --help.
    parser.add_argument("--version", action="store_true",
                        help="print the version of this command and of the library it loaded")
    commands = parser.add_subparsers(dest="command", required=True, metavar="check")
    check = commands.add_parser(
        "check", help="check every page of the files and folders given",
        description="Checks every page of the files given (folders are walked) and prints one "
                    "report per page, or one JSON object per page with --jsonl.")
    check.add_argument("paths", nargs="+", metavar="PATH")
    check.add_argument("--jsonl", action="store_true", help="one JSON object per page")
    check.add_argument("--json", action="store_true", help="one JSON document for the run")
    check.add_argument("-q", "--quiet", action="store_true",
                       help="report only the pages with defects, to retake or not checked, then "
                            "the summary (also with --jsonl); no notes")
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
                       help="the most one page's reading and checking may take, estimated "
                            "from its header, and the pages in work together (bytes, or with "
                            "K, M, G, T; default 8G); PDF pages render in a child process "
                            "limited to it")
    check.add_argument("--timeout", type=float, default=defaults.timeout, metavar="SECONDS",
                       help="the most one PDF page may render, wall-clock and processor time "
                            f"(default {defaults.timeout:g})")
    check.add_argument("--blur-threshold", type=float, metavar="F")
    check.add_argument("--impulse-range", metavar="LO:HI")
    for name in ("dark-threshold", "dark-block", "bright-threshold", "bright-block"):
        check.add_argument(f"--{name}", type=int, metavar="N")
    check.add_argument("--fail-on-retake", action="store_true",
                       help="exit status 1 when any page is to be taken again")
    check.add_argument("--engine", choices=[e.key for e in Engine], default=None,
                       help="the kind of engine that will read the pages: its preset's "
                            "prediction and default thresholds, which the options below "
                            "override (default tesseract)")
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
    values = {name: getattr(args, name) for name in ASSESS_OPTIONS + ("engine",)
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
    that are not images, ``notes`` and ``errors`` are lines for standard error. A folder or
    entry the walk cannot read or examine stays in ``files`` at its place, its reason in
    ``unreadable``: it is reported as a file not checked."""

    def __init__(self, paths: Sequence[str]) -> None:
        self.files: list[str] = []
        self.skipped = 0
        self.skipped_files: list[str] = []
        self.notes: list[str] = []
        self.errors: list[str] = []
        self.unreadable: dict[str, str] = {}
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
            self._fail(found, folder, f"cannot read the folder: {error.strerror}")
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
                    self._fail(found, path, "cannot examine it: symbolic link loop")
                else:
                    self._fail(found, path, f"cannot examine it: {error.strerror}")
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
                    self._fail(found, path, reason)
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


    def _fail(self, found: list[str], path: str, reason: str) -> None:
        found.append(path)
        self.unreadable[path] = reason


def _with_unreadable(files: list[str], unreadable: dict[str, str], results):
    """The results of the readable ``files`` (in input order, a file's pages together), with a
    result not checked for each unreadable one at its place."""
    position = 0
    last = None
    for result in results:
        if result.path != last:
            while position < len(files) and files[position] != result.path:
                if files[position] in unreadable:
                    yield PageResult(files[position], None, None, None,
                                     error=unreadable[files[position]])
                position += 1
            position += 1
            last = result.path
        yield result
    for path in files[position:]:
        if path in unreadable:
            yield PageResult(path, None, None, None, error=unreadable[path])


def _looks_like_image(path: str) -> bool:
    """Whether the regular file's first bytes are an image's (an empty file is not)."""
    with open_regular(path) as file:
        head = file.read(12)
    if head[:4] == b"RIFF" and head[8:12] == b"WEBP":
        return True
    return head.startswith(SIGNATURES)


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


def main(argv: Optional[Sequence[str]] = None, out: TextIO = sys.stdout,
         prog: Optional[str] = None) -> int:
    """The command: argv without the program's name (sys.argv[1:] by default); prog the name
    its messages start with (by default from sys.argv[0], see program_name)."""
    argv = sys.argv[1:] if argv is None else list(argv)
    prog = program_name(sys.argv[0]) if prog is None else prog
    if "--version" in (argv[:argv.index("--")] if "--" in argv else argv):
        from ._output import version_line

        line, problem = version_line()
        print(line, file=out)
        if problem:
            print(f"{prog}: {problem}", file=sys.stderr)
        return 2 if problem else 0
    try:
        args = _parser(prog).parse_args(argv)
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
        print(f"{prog}: {error} (see '{prog} check --help')", file=sys.stderr)
        return 2
    # Names that are not UTF-8 are written as their bytes, as the tool writes them.
    for stream in {out, sys.stderr}:
        if hasattr(stream, "reconfigure"):
            stream.reconfigure(errors="surrogateescape")
    inputs = Inputs(args.paths)
    # -q leaves out the notes (links not followed, special files skipped).
    for line in inputs.errors + ([] if args.quiet else inputs.notes):
        print(f"{prog}: {terminal_safe(line)}", file=sys.stderr)
    if not inputs.files:
        print(f"{prog}: no image files to check ({inputs.skipped} skipped, not images)",
              file=sys.stderr)
        return 2
    outputs = None
    if args.json or args.annotate is not None or args.report is not None:
        from ._output import Outputs

        outputs = Outputs(args.annotate, args.report, args.json, mode, settings, args.dpi,
                          inputs.files, inputs.skipped, out, assess_settings,
                          skipped_files=inputs.skipped_files, argv=argv,
                          program=MODULE_PROG.split() if prog == MODULE_PROG else [prog])
        problem = outputs.prepare()
        if problem:
            print(f"{prog}: {terminal_safe(problem)}", file=sys.stderr)
            return 2
    client = None
    if args.scheduler:
        try:
            client = connect(args.scheduler, timeout=args.connect_timeout)
        except SchedulerUnreachableError as error:
            print(f"{prog}: {error}", file=sys.stderr)
            return 2
    failed = bool(inputs.errors)
    pages = with_defects = not_checked = ready = retake = 0
    try:
        readable = [path for path in inputs.files if path not in inputs.unreadable]
        results = check_files(readable, mode=mode, settings=settings, client=client,
                              jobs=args.jobs, dpi=args.dpi, limits=limits,
                              assess_settings=assess_settings,
                              page_hook=outputs and outputs.page_hook)
        for result in _with_unreadable(inputs.files, inputs.unreadable, results):
            pages += 1
            annotated, problems = outputs.page(result) if outputs else (None, [])
            if result.error is not None:
                failed = True
                not_checked += 1
                print(f"{prog}: {page_label(result)}: {terminal_safe(result.error)}",
                      file=sys.stderr)
            else:
                with_defects += bool(result.defects)
                if result.assessment.ready:
                    ready += 1
                else:
                    retake += 1
            for problem in problems:
                failed = True
                print(f"{prog}: {page_label(result)}: {terminal_safe(problem)}", file=sys.stderr)
            # -q leaves out the clean pages that are ready.
            shown = not args.quiet or result.error is not None or bool(result.defects) or \
                not result.assessment.ready
            if shown and args.json:
                outputs.add_json(result, annotated)
                out.flush()
            elif shown and args.jsonl:
                print(json_line(result, annotated), file=out, flush=True)
            elif shown:
                print_text(result, out, annotated)
        if args.jsonl and args.quiet:
            print('{"summary": ' + summary_json(len(inputs.files), pages, with_defects,
                                                not_checked, inputs.skipped, ready, retake)
                  + "}", file=out)
        elif not (args.jsonl or args.json) and (args.quiet or pages > 1 or inputs.skipped):
            print(summary_line(len(inputs.files), pages, with_defects, not_checked,
                               inputs.skipped, ready, retake), file=out)
        problem = (outputs.finish(pages, with_defects, not_checked, ready, retake) if outputs
                   else None)
        if problem:
            failed = True
            print(f"{prog}: {terminal_safe(problem)}", file=sys.stderr)
        elif args.report is not None and not (args.jsonl or args.json):
            print(f"report: {os.path.join(args.report, 'index.html')}", file=out)
    except BrokenPipeError:
        # The reader went away (say `| head`): stop quietly.
        os.dup2(os.open(os.devnull, os.O_WRONLY), out.fileno())
        return 2
    except SchedulerUnreachableError as error:
        print(f"{prog}: {error}", file=sys.stderr)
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
