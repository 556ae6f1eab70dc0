"""The outputs of python3 -m velmora_ocr_core check beyond its text and JSON Lines: the JSON
document of the run (--json), annotated copies (--annotate DIR) and the HTML report (--report
DIR), in the velmora-ocr tool's formats and file names.

The pictures are drawn where the page's pixels are, in the worker that checked it
(PagePictures, passed to check_files as its page_hook), under temporary names in the target
folders; the command gives them their final names in input order (the names depend on the
pages before: a second input called a.png gets a-2.annotated.png, report pictures are numbered
by their place in the run). Renaming within a folder is atomic, so a copy is either whole or
absent."""

from __future__ import annotations

import ctypes
import glob
import os
import re
import time
import uuid
from collections.abc import Sequence
from dataclasses import dataclass, fields, replace
from typing import Optional, TextIO

import numpy as np

from ._annotate import annotate, annotated_path, write_picture
from ._batch import PageResult
from ._json import float_json, json_line, summary_json
from ._report import (
    ReportRow,
    RunHeader,
    page_template,
    report_html,
    thumbnail,
    write_report,
)
from ._types import AssessSettings, Settings
from ._version import __version__

#: The "tool" value of the JSON document and the report's data: this command, which writes
#: the velmora-ocr tool's keys.
TOOL_NAME = "velmora-ocr-py"

JPEG_MAGIC = b"\xff\xd8\xff"


def settings_json(settings: Optional[Settings]) -> str:
    """The settings used (the defaults when none were given), keyed by the C header's names;
    the blur threshold as the library holds it, in single precision."""
    settings = settings or Settings()
    parts = []
    for field in fields(settings):
        value = getattr(settings, field.name)
        text = float_json(float(np.float32(value))) if field.name == "blur_threshold" \
            else str(value)
        parts.append(f'"{field.name}": {text}')
    return "{" + ", ".join(parts) + "}"


def shell_line(words: list[str]) -> str:
    """The command line as a shell would take it back: words with other characters than
    letters, digits and -_./=:,+@% in single quotes."""
    plain = re.compile(r"[A-Za-z0-9_./=:,+@%-]+")
    return " ".join(word if plain.fullmatch(word) else "'" + word.replace("'", "'\\''") + "'"
                    for word in words)


def assess_settings_json(settings: Optional[AssessSettings]) -> str:
    """The verdict's preset ("engine", its key) and thresholds used (the preset's defaults where
    none was given), keyed by the C header's names, each as the library holds it, in single
    precision."""
    engine = settings.engine_key if settings is not None else AssessSettings().engine_key
    defaults = AssessSettings.for_engine(engine)
    parts = [f'"engine": "{engine}"']
    for field in fields(AssessSettings):
        if field.name == "engine":
            continue
        value = getattr(settings, field.name, None) if settings is not None else None
        value = getattr(defaults, field.name) if value is None else value
        parts.append(f'"{field.name}": {float_json(float(np.float32(value)))}')
    return "{" + ", ".join(parts) + "}"


def marks(result: PageResult) -> list:
    """What a page's annotated copy outlines: its defects, then its verdict's findings."""
    verdict = getattr(result, "assessment", None)
    return list(result.defects) + (list(verdict.findings) if verdict is not None else [])


def _reason(error: BaseException) -> str:
    if isinstance(error, MemoryError):
        return "out of memory"
    if isinstance(error, OSError) and error.strerror:
        return f"cannot create: {error.strerror}"
    return str(error) or type(error).__name__


@dataclass(frozen=True)
class PagePictures:
    """The page_hook of check_files that draws a checked page's pictures: its annotated copy
    into ``annotate_dir`` and, for the report, its thumbnail (and annotated copy when it has
    defects) into ``report_dir``/pages. Each is written under a hidden temporary name carrying
    ``token``, which goes into the result's ``outputs``, as does the reason of a failure."""

    annotate_dir: Optional[str]
    report_dir: Optional[str]
    token: str

    def __call__(self, result: PageResult, pixels: np.ndarray) -> PageResult:
        outputs: dict = {}
        try:
            with open(result.path, "rb") as file:
                outputs["jpeg"] = file.read(3) == JPEG_MAGIC
        except OSError:
            outputs["jpeg"] = False
        marked: list = []  # drawn once, for the copy and the report
        outlined = marks(result)

        def copy() -> np.ndarray:
            if not marked:
                marked.append(annotate(pixels, outlined))
            return marked[0]

        if self.annotate_dir is not None:
            try:
                outputs["annotated"] = self._write(self.annotate_dir, copy(), outputs["jpeg"])
            except (OSError, ValueError, MemoryError) as error:
                outputs["annotate_error"] = _reason(error)
        if self.report_dir is not None:
            pages = os.path.join(self.report_dir, "pages")
            try:
                if outlined:
                    outputs["report_annotated"] = self._write(pages, copy(), outputs["jpeg"])
                small = thumbnail(copy() if outlined else pixels)
                outputs["thumb"] = self._write(pages, small, False)
            except (OSError, ValueError, MemoryError) as error:
                outputs["report_error"] = _reason(error)
        return replace(result, outputs=outputs)

    def _write(self, folder: str, picture: np.ndarray, jpeg: bool) -> str:
        path = os.path.join(folder, f".velmora-{self.token}-{uuid.uuid4().hex}.tmp")
        try:
            write_picture(path, picture, jpeg)
        except BaseException:
            _remove(path)
            raise
        return path


def _remove(path: str) -> None:
    try:
        os.unlink(path)
    except OSError:
        pass


def _file_id(path: str) -> Optional[tuple[int, int]]:
    try:
        info = os.stat(path)
    except OSError:
        return None
    return info.st_dev, info.st_ino


class Outputs:
    """The run's outputs besides text and JSON Lines. ``errors`` of prepare() and page() are
    lines for standard error (without the program's name)."""

    def __init__(self, annotate_dir: Optional[str], report_dir: Optional[str], as_json: bool,
                 mode: int, settings: Optional[Settings], dpi: int, files: list[str],
                 skipped: int, out: TextIO, assess: Optional[AssessSettings] = None,
                 skipped_files: Optional[list[str]] = None,
                 argv: Optional[list[str]] = None,
                 program: Sequence[str] = ("python3", "-m", "velmora_ocr_core")) -> None:
        self.annotate_dir, self.report_dir, self.as_json = annotate_dir, report_dir, as_json
        self.mode, self.settings, self.dpi, self.assess = mode, settings, dpi, assess
        self.files, self.skipped, self.out = files, skipped, out
        self.skipped_files = sorted(skipped_files or [], key=os.fsencode)
        self.started = time.strftime("%Y-%m-%d %H:%M:%S %z")
        # The command line as typed: the words that ran this command, then its arguments.
        self.command_line = shell_line([*program, *(argv or [])])
        self.token = uuid.uuid4().hex[:12]
        self.inputs = {key for key in map(_file_id, files) if key is not None}
        self.used: set[str] = set()
        self.rows: list[ReportRow] = []
        self.first = True

    @property
    def page_hook(self) -> Optional[PagePictures]:
        if self.annotate_dir is None and self.report_dir is None:
            return None
        return PagePictures(self.annotate_dir, self.report_dir, self.token)

    def prepare(self) -> Optional[str]:
        """Creates the folders; the error line when one cannot be, or when the report's page
        would be an input."""
        folders = []
        if self.annotate_dir is not None:
            folders.append((self.annotate_dir, "annotation folder"))
        if self.report_dir is not None:
            folders.append((os.path.join(self.report_dir, "pages"), "report folder"))
        for folder, what in folders:
            try:
                os.makedirs(folder, exist_ok=True)
            except OSError as error:
                return f"{folder}: cannot create the {what}: {error.strerror}"
            if not os.path.isdir(folder):
                return f"{folder}: cannot create the {what}"
        if self.report_dir is not None:
            index = os.path.join(self.report_dir, "index.html")
            if self._is_input(index):
                return f"{index}: not written, it is one of the input files"
            try:
                page_template()
            except OSError as error:
                return f"{error.filename}: cannot read the report's page: {error.strerror}"
        if self.as_json:
            # "dpi": the resolution PDF pages are rendered at, 300 for text pages when each
            # page is read at its own ("dpi_forced" false).
            self.out.write('{\n  "tool": "%s",\n  "version": "%s",\n  "mode": %d,\n'
                           '  "settings": %s,\n  "assess_settings": %s,\n  "dpi": %d,\n'
                           '  "dpi_forced": %s,\n  "skipped": %d,\n  "files": ['
                           % (TOOL_NAME, __version__, self.mode, settings_json(self.settings),
                              assess_settings_json(self.assess),
                              300 if self.dpi is None else self.dpi,
                              "false" if self.dpi is None else "true", self.skipped))
        return None

    def _is_input(self, path: str) -> bool:
        return _file_id(path) in self.inputs

    def _place(self, temporary: Optional[str], final: str) -> Optional[str]:
        """Moves a picture to its final name; the reason when it is not there."""
        if temporary is None:
            return f"{final}: not drawn"  # a page the pictures' hook did not see
        if self._is_input(final):
            _remove(temporary)
            return f"{final}: not written, it is one of the input files"
        try:
            os.replace(temporary, final)
        except OSError as error:
            _remove(temporary)
            return f"{final}: cannot create: {error.strerror}"
        return None

    def page(self, result: PageResult) -> tuple[Optional[str], list[str]]:
        """Gives the page's pictures their names: the annotated copy's path (None when there is
        none) and the error lines about them."""
        errors: list[str] = []
        outputs = getattr(result, "outputs", None) or {}
        annotated = None
        jpeg = outputs.get("jpeg", False)
        if self.annotate_dir is not None and result.error is None:
            final = annotated_path(self.annotate_dir, result.path, result.page or 1,
                                   result.pages or 1, jpeg, self.used)
            problem = outputs.get("annotate_error")
            problem = f"{final}: {problem}" if problem else self._place(
                outputs.get("annotated"), final)
            if problem:
                errors.append(f"annotation {problem}")
            else:
                annotated = final
        if self.report_dir is not None:
            row = ReportRow(result)
            stem = f"pages/{len(self.rows) + 1:06d}"
            problem = outputs.get("report_error")
            if result.error is None and not problem:
                names = [(f"{stem}.annotated.{'jpg' if jpeg else 'png'}", "report_annotated"),
                         (f"{stem}.thumb.png", "thumb")]
                for name, key in names:
                    if key not in outputs and key != "thumb":  # every page has a thumbnail
                        continue
                    problem = self._place(outputs.get(key), os.path.join(self.report_dir, name))
                    if problem:
                        break
                    if key == "thumb":
                        row.thumbnail = name
                    else:
                        row.annotated = name
            for key in ("report_annotated", "thumb"):
                if key in outputs and outputs[key] and os.path.exists(outputs[key]):
                    _remove(outputs[key])
            if problem:
                errors.append(f"report picture {problem}")
                row.thumbnail = row.annotated = None
            self.rows.append(row)
        return annotated, errors

    def add_json(self, result: PageResult, annotated: Optional[str]) -> None:
        self.out.write(("\n    " if self.first else ",\n    ")
                       + json_line(result, annotated=annotated, one_line=False))
        self.first = False

    def finish(self, pages: int = 0, with_defects: int = 0, not_checked: int = 0,
               ready: int = 0, retake: int = 0) -> Optional[str]:
        """Closes the JSON document with the run's counts and writes the report's page; the
        error line when the page cannot be written."""
        if self.as_json:
            self.out.write("],\n" if self.first else "\n  ],\n")
            summary = summary_json(len(self.files), pages, with_defects, not_checked,
                                   self.skipped, ready, retake)
            self.out.write(f'  "summary": {summary}\n}}\n')
        self.discard()
        if self.report_dir is None:
            return None
        header = RunHeader(f"{TOOL_NAME} {__version__}", self.started, self.command_line,
                           [self.mode], self.settings or Settings(), self.dpi,
                           self.assess or AssessSettings())
        html = report_html(self.rows, len(self.files), self.skipped_files, TOOL_NAME,
                           __version__, self.mode, settings_json(self.settings),
                           assess_settings_json(self.assess), header)
        index = os.path.join(self.report_dir, "index.html")
        try:
            write_report(self.report_dir, html)
        except OSError as error:
            return f"{index}: cannot create: {error.strerror}"
        return None

    def discard(self) -> None:
        """Removes the temporary pictures of pages that were never named (a run cut short)."""
        for folder in (self.annotate_dir,
                       self.report_dir and os.path.join(self.report_dir, "pages")):
            if folder is not None:
                for path in glob.glob(os.path.join(glob.escape(folder),
                                                   f".velmora-{self.token}-*.tmp")):
                    _remove(path)


def version_line() -> tuple[str, Optional[str]]:
    """What --version prints: the command's name and version, as the tool prints its own, and
    the version of the library it loaded; the reason when no library could be loaded."""
    from ._library import library

    try:
        lib = library()
    except OSError as error:
        return f"{TOOL_NAME} {__version__}", str(error).splitlines()[0]
    version = getattr(lib, "velmora_version_string", None)
    if version is None:
        return f"{TOOL_NAME} {__version__} (library {lib._name}: no version)", None
    version.argtypes, version.restype = [], ctypes.c_char_p
    return f"{TOOL_NAME} {__version__} (library {version().decode('ascii', 'replace')})", None
