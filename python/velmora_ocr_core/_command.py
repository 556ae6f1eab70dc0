"""python3 -m velmora_ocr_core check: the velmora-ocr tool's check, run by check_files."""

from __future__ import annotations

import argparse
import json
import math
import os
import stat
import sys
from collections.abc import Iterator, Sequence
from typing import Optional, TextIO

from ._batch import CONNECT_TIMEOUT, PageResult, SchedulerUnreachableError, check_files, connect
from ._types import DefectKind, Mode, Settings

PROG = "python3 -m velmora_ocr_core"

MODES = {"all": Mode.ALL, "noise": Mode.NOISE, "dark": Mode.DARK, "blur": Mode.BLUR,
         "bright": Mode.BRIGHT}

#: The C header's kind names, by code: the JSON's "kind" values.
KIND_KEYS = {
    DefectKind.IMPULSE_NOISE: "impulse_noise",
    DefectKind.DARK_REGION: "dark_region",
    DefectKind.BLUR: "blur",
    DefectKind.BRIGHT_REGION: "bright_region",
}
#: The same for people, in the text report.
KIND_NAMES = {kind: key.replace("_", " ") for kind, key in KIND_KEYS.items()}

#: The C header's score fields, in its order: the JSON's "scores" keys.
SCORE_KEYS = ("blur_variance", "impulse_count", "dark_blocks", "bright_blocks", "dark_pixels",
              "bright_pixels")

# File signatures of the formats the readers take; other files in a folder are skipped.
SIGNATURES = (b"\x89PNG", b"\xff\xd8\xff", b"BM", b"II*\x00", b"MM\x00*", b"%PDF-", b"GIF8",
              b"P1", b"P2", b"P3", b"P4", b"P5", b"P6")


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
    check.add_argument("--scheduler", metavar="ADDRESS",
                       help="run on the Dask cluster of this scheduler (e.g. tcp://host:8786)")
    check.add_argument("--connect-timeout", type=float, default=CONNECT_TIMEOUT, metavar="S",
                       help=f"seconds to wait for the scheduler (default {CONNECT_TIMEOUT:g})")
    check.add_argument("-j", "--jobs", type=int, metavar="N",
                       help="local worker processes (default: one per core)")
    check.add_argument("--mode", default="all",
                       help="all, noise, dark, blur, bright or a number (default all)")
    check.add_argument("--dpi", type=int, default=300, help="PDF resolution (default 300)")
    check.add_argument("--fail-on-defect", action="store_true",
                       help="exit status 1 when any defect was found")
    check.add_argument("--blur-threshold", type=float, metavar="F")
    check.add_argument("--impulse-range", metavar="LO:HI")
    for name in ("dark-threshold", "dark-block", "bright-threshold", "bright-block"):
        check.add_argument(f"--{name}", type=int, metavar="N")
    return parser


def parse_mode(text: str) -> int:
    if text in MODES:
        return int(MODES[text])
    try:
        return int(text)
    except ValueError:
        raise UsageError(f"unknown mode '{text}' for --mode (all, noise, dark, blur, bright or "
                         "a number)") from None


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


def expand(paths: Sequence[str], skipped: list[str]) -> Iterator[str]:
    """The files given, and the files in the folders given: walked recursively, each folder's
    entries in byte order of their names, hidden entries and symbolic-link loops left out, files
    that are not images by their content skipped (and counted in ``skipped``)."""
    for path in paths:
        if os.path.isdir(path):
            yield from _walk(path, set(), skipped)
        else:
            yield path  # a named file is checked whatever it holds: an error if not an image


def _walk(folder: str, seen: set, skipped: list[str]) -> Iterator[str]:
    info = os.stat(folder)
    if (info.st_dev, info.st_ino) in seen:
        return  # a loop through a symbolic link
    seen = seen | {(info.st_dev, info.st_ino)}
    for name in sorted(os.listdir(folder), key=os.fsencode):
        if name.startswith("."):
            continue
        path = os.path.join(folder, name)
        try:
            mode = os.stat(path).st_mode
        except OSError:
            skipped.append(path)
            continue
        if stat.S_ISDIR(mode):
            yield from _walk(path, seen, skipped)
        elif stat.S_ISREG(mode):
            if _looks_like_image(path):
                yield path
            else:
                skipped.append(path)


def _looks_like_image(path: str) -> bool:
    try:
        with open(path, "rb") as file:
            head = file.read(12)
    except OSError:
        return True  # let the reader say what is wrong
    if head[:4] == b"RIFF" and head[8:12] == b"WEBP":
        return True
    return head.startswith(SIGNATURES)


def json_line(result: PageResult) -> str:
    """One page as one line of JSON, with the tool's keys in the tool's order."""
    record: dict = {"path": result.path}
    if result.page is not None:
        record["page"] = result.page
    if result.error is not None:
        record["error"] = result.error
        return json.dumps(record, ensure_ascii=False)
    record.update(rows=result.rows, cols=result.cols, channels=result.channels)
    record["records"] = [{"kind": KIND_KEYS[d.kind], "code": int(d.kind), "x": d.x, "y": d.y,
                          "width": d.width, "height": d.height} for d in result.defects]
    record["scores"] = {key: _score(getattr(result.scores, key)) for key in SCORE_KEYS}
    return json.dumps(record, ensure_ascii=False)


def _score(value):
    if isinstance(value, float):
        return None if math.isnan(value) else float(f"{value:.9g}")
    return value


def print_text(result: PageResult, out: TextIO) -> None:
    where = result.path if result.page is None else f"{result.path} page {result.page}"
    if result.error is not None:
        print(f"{PROG}: {where}: {result.error}", file=sys.stderr)
        return
    count = len(result.defects)
    summary = "no defects" if count == 0 else f"{count} defect{'' if count == 1 else 's'}"
    print(f"{where}: {result.cols} x {result.rows} pixels, {summary}", file=out)
    for d in result.defects:
        print(f"  {KIND_NAMES[d.kind]:<14} x={d.x} y={d.y} width={d.width} height={d.height}",
              file=out)


def main(argv: Optional[Sequence[str]] = None, out: TextIO = sys.stdout) -> int:
    try:
        args = _parser().parse_args(argv)
        mode = parse_mode(args.mode)
        settings = parse_settings(args)
        if args.jobs is not None and args.jobs < 1:
            raise UsageError(f"-j wants at least 1, got {args.jobs}")
    except UsageError as error:
        print(f"{PROG}: {error} (see '{PROG} check --help')", file=sys.stderr)
        return 2
    client = None
    if args.scheduler:
        try:
            client = connect(args.scheduler, timeout=args.connect_timeout)
        except SchedulerUnreachableError as error:
            print(f"{PROG}: {error}", file=sys.stderr)
            return 2
    skipped: list[str] = []
    failed = defects = 0
    try:
        for result in check_files(expand(args.paths, skipped), mode=mode, settings=settings,
                                  client=client, jobs=args.jobs, dpi=args.dpi):
            failed += result.error is not None
            defects += bool(result.defects)
            if args.jsonl:
                print(json_line(result), file=out, flush=True)
            else:
                print_text(result, out)
    except BrokenPipeError:
        # The reader went away (say `| head`): stop quietly, as the C tools do.
        os.dup2(os.open(os.devnull, os.O_WRONLY), out.fileno())
        return 2
    except SchedulerUnreachableError as error:
        print(f"{PROG}: {error}", file=sys.stderr)
        return 2
    finally:
        if client is not None:
            client.close()
    if skipped:
        what = "file that is not an image" if len(skipped) == 1 else "files that are not images"
        print(f"{PROG}: skipped {len(skipped)} {what}", file=sys.stderr)
    if failed:
        return 2
    return 1 if args.fail_on_defect and defects else 0
