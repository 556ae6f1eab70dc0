"""Finds the velmora_ocr_core shared library and declares the C functions the binding calls."""

from __future__ import annotations

import ctypes
import ctypes.util
import functools
import os
import sys
from collections.abc import Mapping
from pathlib import Path
from typing import Optional

#: Environment variable naming the shared library file to load; when set, nothing else is tried.
LIBRARY_ENV = "VELMORA_OCR_CORE_LIBRARY"

STATUS_OK = 0
STATUS_INVALID_ARGUMENT = 1
STATUS_OUT_OF_MEMORY = 2
STATUS_INTERNAL_ERROR = 3

_PACKAGE_DIR = Path(__file__).resolve().parent


class LibraryNotFoundError(OSError):
    """No usable velmora_ocr_core shared library was found; the message lists where it looked."""


class DefectRecord(ctypes.Structure):
    """One record of the block that try_detect_defects returns: five native int32, 20 bytes."""

    _fields_ = [
        ("x", ctypes.c_int32),
        ("y", ctypes.c_int32),
        ("width", ctypes.c_int32),
        ("height", ctypes.c_int32),
        ("kind", ctypes.c_int32),
    ]


assert ctypes.sizeof(DefectRecord) == 20

class VelmoraSettings(ctypes.Structure):
    """The library's thresholds; size is sizeof(VelmoraSettings)."""

    _fields_ = [
        ("size", ctypes.c_uint32),
        ("blur_threshold", ctypes.c_float),
        ("impulse_low", ctypes.c_int32),
        ("impulse_high", ctypes.c_int32),
        ("dark_threshold", ctypes.c_int32),
        ("dark_block", ctypes.c_int32),
        ("bright_threshold", ctypes.c_int32),
        ("bright_block", ctypes.c_int32),
    ]


class VelmoraScores(ctypes.Structure):
    """The measurements try_analyze stores; the caller sets size to sizeof(VelmoraScores)."""

    _fields_ = [
        ("size", ctypes.c_uint32),
        ("blur_variance", ctypes.c_float),
        ("impulse_count", ctypes.c_int32),
        ("dark_blocks", ctypes.c_int32),
        ("bright_blocks", ctypes.c_int32),
        ("dark_pixels", ctypes.c_int64),
        ("bright_pixels", ctypes.c_int64),
    ]


class VelmoraAssessSettings(ctypes.Structure):
    """The verdict's preset and thresholds; size is sizeof(VelmoraAssessSettings), 68 bytes."""

    _fields_ = [("size", ctypes.c_uint32)] + [
        (name, ctypes.c_float)
        for name in (
            "min_text_height_px",
            "min_sharpness",
            "min_directional_sharpness",
            "max_skew_degrees",
            "min_contrast",
            "min_contrast_to_noise",
            "max_speck_density",
            "min_paper_level",
            "max_dark_fraction",
            "max_lighting_spread",
            "max_glare_fraction",
            "min_margin_px",
            "max_dark_border_fraction",
            "max_skew_spread_degrees",
        )
    ] + [("engine", ctypes.c_int32), ("min_expected_accuracy", ctypes.c_float)]


class VelmoraAssessment(ctypes.Structure):
    """The verdict and measures try_assess stores; the caller sets size (160 bytes)."""

    _fields_ = [
        ("size", ctypes.c_uint32),
        ("ready", ctypes.c_int32),
        ("score", ctypes.c_float),
        ("reasons", ctypes.c_uint32),
        ("text_components", ctypes.c_int32),
        ("text_height_px", ctypes.c_float),
        ("sharpness", ctypes.c_float),
        ("directional_sharpness", ctypes.c_float),
        ("skew_degrees", ctypes.c_float),
        ("ink_level", ctypes.c_float),
        ("paper_level", ctypes.c_float),
        ("contrast", ctypes.c_float),
        ("noise_sigma", ctypes.c_float),
        ("contrast_to_noise", ctypes.c_float),
        ("margin_left", ctypes.c_int32),
        ("margin_top", ctypes.c_int32),
        ("margin_right", ctypes.c_int32),
        ("margin_bottom", ctypes.c_int32),
        ("text_cutoff_edges", ctypes.c_uint32),
        ("document_cutoff_edges", ctypes.c_uint32),
        ("lighting_spread", ctypes.c_float),
        ("glare_fraction", ctypes.c_float),
        ("speck_density", ctypes.c_float),
        ("dark_fraction", ctypes.c_float),
        ("dark_border_left", ctypes.c_float),
        ("dark_border_top", ctypes.c_float),
        ("dark_border_right", ctypes.c_float),
        ("dark_border_bottom", ctypes.c_float),
        ("skew_top_degrees", ctypes.c_float),
        ("skew_bottom_degrees", ctypes.c_float),
        ("skew_left_degrees", ctypes.c_float),
        ("skew_right_degrees", ctypes.c_float),
        ("skew_spread_degrees", ctypes.c_float),
        ("stroke_width_px", ctypes.c_float),
        ("ink_flip_fraction", ctypes.c_float),
        ("binarized_noise", ctypes.c_float),
        ("merged_ink_fraction", ctypes.c_float),
        ("tile_contrast_low", ctypes.c_float),
        ("tile_contrast_to_noise_low", ctypes.c_float),
        ("faint_text_share", ctypes.c_float),
    ]


assert ctypes.sizeof(VelmoraAssessSettings) == 68 and ctypes.sizeof(VelmoraAssessment) == 160

BytePointer = ctypes.POINTER(ctypes.c_ubyte)
RecordPointer = ctypes.POINTER(DefectRecord)


def library_file_name(platform: str = sys.platform) -> str:
    """The file name of the shared library on the given platform (default: this one)."""
    if platform.startswith("win") or platform == "cygwin":
        return "velmora_ocr_core.dll"
    if platform == "darwin":
        return "libvelmora_ocr_core.dylib"
    return "libvelmora_ocr_core.so"


def _declare(library: ctypes.CDLL) -> ctypes.CDLL:
    """Sets the argument and result types of every function the binding uses.

    Only the status-returning functions are declared: the throwing ones would let a C++
    exception reach ctypes, which ends the process.
    """
    i32 = ctypes.c_int32
    library.try_detect_defects.argtypes = [
        i32,  # mode
        BytePointer,  # data
        i32,  # rows
        i32,  # cols
        i32,  # bytes_per_pixel
        ctypes.POINTER(RecordPointer),  # records (out)
        ctypes.POINTER(i32),  # defect_count (out)
    ]
    library.try_detect_defects.restype = i32
    library.try_analyze.argtypes = [
        i32,  # mode
        BytePointer,  # data
        i32,  # rows
        i32,  # cols
        i32,  # bytes_per_pixel
        ctypes.POINTER(VelmoraSettings),  # settings (NULL: the defaults)
        ctypes.POINTER(RecordPointer),  # records (out)
        ctypes.POINTER(i32),  # defect_count (out)
        ctypes.POINTER(VelmoraScores),  # scores (out)
    ]
    library.try_analyze.restype = i32
    library.velmora_default_settings.argtypes = [ctypes.POINTER(VelmoraSettings)]
    library.velmora_default_settings.restype = None
    library.try_extend.argtypes = [
        BytePointer,  # data
        i32,  # cols
        i32,  # rows
        i32,  # new_cols
        i32,  # new_rows
        i32,  # bytes_per_pixel
        ctypes.c_uint8,  # fill_white
        ctypes.POINTER(BytePointer),  # result (out)
    ]
    library.try_extend.restype = i32
    library.try_assess.argtypes = [
        BytePointer,  # data
        i32,  # rows
        i32,  # cols
        i32,  # bytes_per_pixel
        ctypes.POINTER(VelmoraAssessSettings),  # settings (NULL: the defaults)
        ctypes.POINTER(VelmoraAssessment),  # assessment (out)
        ctypes.POINTER(RecordPointer),  # findings (out)
        ctypes.POINTER(i32),  # finding_count (out)
    ]
    library.try_assess.restype = i32
    library.velmora_default_assess_settings.argtypes = [ctypes.POINTER(VelmoraAssessSettings)]
    library.velmora_default_assess_settings.restype = None
    library.velmora_default_assess_settings_for.argtypes = [
        i32,  # engine (VELMORA_ENGINE_*)
        ctypes.POINTER(VelmoraAssessSettings),  # settings (out)
    ]
    library.velmora_default_assess_settings_for.restype = i32
    library.velmora_engine_key.argtypes = [i32]
    library.velmora_engine_key.restype = ctypes.c_char_p
    library.velmora_reason_key.argtypes = [i32]
    library.velmora_reason_key.restype = ctypes.c_char_p
    library.velmora_reason_advice.argtypes = [
        i32,  # reason
        ctypes.POINTER(VelmoraAssessment),
        ctypes.POINTER(VelmoraAssessSettings),  # NULL: the defaults
        ctypes.c_char_p,  # text (out)
        i32,  # capacity
    ]
    library.velmora_reason_advice.restype = i32
    library.status_message.argtypes = [i32]
    library.status_message.restype = ctypes.c_char_p
    library.release_block.argtypes = [ctypes.c_void_p]
    library.release_block.restype = None
    text_out = ctypes.POINTER(ctypes.c_char_p)
    library.velmora_check_settings.argtypes = [ctypes.POINTER(VelmoraSettings), text_out, text_out]
    library.velmora_check_settings.restype = i32
    return library


def _open(path: str) -> ctypes.CDLL:
    library = ctypes.CDLL(path)
    try:
        return _declare(library)
    except AttributeError as error:
        raise OSError(f"{path} lacks a function of the C interface ({error})") from error


def _local_candidates(package_dir: Path, name: str) -> tuple[list[str], list[Path]]:
    """Places to look in before the system loader, and the files found there, in order."""
    repo = package_dir.parent.parent
    places = [
        str(package_dir / name),
        str(package_dir.parent / name),
        str(repo / "build" / "*" / "src" / name),
        str(repo / "build" / "*" / "src" / "*" / name),
        str(repo / "build" / "src" / name),
    ]
    found = [package_dir / name, package_dir.parent / name]
    # Several build trees (say a release and a debug one): the most recently built wins.
    builds = list((repo / "build").glob(f"*/src/{name}"))
    builds += list((repo / "build").glob(f"*/src/*/{name}"))
    found += sorted(builds, key=lambda path: path.stat().st_mtime, reverse=True)
    found.append(repo / "build" / "src" / name)
    return places, [path for path in found if path.is_file()]


def load_library(
    environ: Optional[Mapping[str, str]] = None, package_dir: Optional[Path] = None
) -> ctypes.CDLL:
    """Loads and declares the shared library.

    Looks, in this order, at the file named by the environment variable
    ``VELMORA_OCR_CORE_LIBRARY`` (when set, only there), next to the package (inside its
    directory, then beside it), in the repository's build trees (``build/*/src/``), and last
    through the system's loader. Raises LibraryNotFoundError naming every place looked at.
    """
    environ = os.environ if environ is None else environ
    package_dir = _PACKAGE_DIR if package_dir is None else Path(package_dir)
    name = library_file_name()

    override = environ.get(LIBRARY_ENV)
    if override:
        try:
            return _open(override)
        except OSError as error:
            raise LibraryNotFoundError(
                f"cannot load velmora_ocr_core from {LIBRARY_ENV}={override!r}: {error}"
            ) from error

    places, found = _local_candidates(package_dir, name)
    failures = []
    for path in found:
        try:
            return _open(str(path))
        except OSError as error:
            failures.append(f"{path}: {error}")

    system_names = [name]
    located = ctypes.util.find_library("velmora_ocr_core")
    if located and located != name:
        system_names.append(located)
    for system_name in system_names:
        try:
            return _open(system_name)
        except OSError as error:
            failures.append(f"{system_name}: {error}")
    places.append(f"the system loader ({', '.join(system_names)})")

    message = [
        f"velmora_ocr_core shared library not found; set {LIBRARY_ENV} to its path.",
        "Looked at:",
    ]
    message += [f"  {place}" for place in places]
    if failures:
        message.append("Could not load:")
        message += [f"  {failure}" for failure in failures]
    raise LibraryNotFoundError("\n".join(message))


@functools.lru_cache(maxsize=None)
def library() -> ctypes.CDLL:
    """The shared library, loaded on first use and kept for the life of the process."""
    return load_library()


def library_path() -> str:
    """The path (or loader name) of the shared library the binding uses, loading it if needed."""
    return library()._name


def raise_for_status(status: int, context: str) -> None:
    """Turns a non-zero status of a try_ function into the matching Python exception."""
    if status == STATUS_OK:
        return
    message = library().status_message(status).decode("utf-8", "replace")
    if status == STATUS_INVALID_ARGUMENT:
        raise ValueError(f"{context}: {message}")
    if status == STATUS_OUT_OF_MEMORY:
        raise MemoryError(f"{context}: {message}")
    raise RuntimeError(f"{context}: {message} (status {status})")
