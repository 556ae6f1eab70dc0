"""detect_defects and analyze: run the library's detectors on an image."""

from __future__ import annotations

import ctypes
import math
from typing import Optional, Union

import numpy as np

from ._image import Image, PixelBuffer, int32_argument, pixel_buffer
from ._library import (
    DefectRecord,
    RecordPointer,
    VelmoraScores,
    VelmoraSettings,
    library,
    raise_for_status,
)
from ._settings import to_c
from ._types import Analysis, Defect, DefectKind, Mode, Scores, Settings


def detect_defects(
    image: Image, mode: Union[Mode, int] = Mode.ALL, settings: Optional[Settings] = None
) -> list[Defect]:
    """Finds the defects of ``image`` that ``mode`` asks for, at ``settings`` (default: the
    library's fixed thresholds).

    ``image`` is a numpy uint8 array of shape (rows, cols) (gray), (rows, cols, 3) (RGB) or
    (rows, cols, 4) (RGBA, the alpha channel is ignored), or a Pillow image (converted as
    ``to_array`` says); a non-contiguous array is copied. ``mode`` is a Mode or a plain int
    (1 to 4 one detector, 101 and more all four, anything else none). Defects come grouped by
    detector in the order noise, dark, blur, bright.

    Raises TypeError or ValueError for an image, mode or settings the library cannot take, and
    MemoryError when memory runs out.
    """
    if settings is not None:
        return analyze(image, mode, settings).defects
    buffer = pixel_buffer(image)
    mode_value = int32_argument("mode", mode)
    lib = library()
    records = RecordPointer()
    count = ctypes.c_int32(0)
    try:
        status = lib.try_detect_defects(
            mode_value,
            buffer.data(),
            buffer.rows,
            buffer.cols,
            buffer.bytes_per_pixel,
            ctypes.byref(records),
            ctypes.byref(count),
        )
        raise_for_status(status, _context(buffer))
        return _defects(records, count.value)
    finally:
        # Null (the call failed) does nothing.
        lib.release_block(records)


def analyze(
    image: Image, mode: Union[Mode, int] = Mode.ALL, settings: Optional[Settings] = None
) -> Analysis:
    """The defects of ``image`` (as detect_defects gives them) and the measurements of the same
    pass: blur variance, specks, dark and bright blocks and pixels (see Scores).

    ``settings`` None means the library's defaults, which give exactly detect_defects' records.
    Raises like detect_defects.
    """
    if settings is not None and not isinstance(settings, Settings):
        raise TypeError(f"settings must be a Settings or None, got {type(settings).__name__}")
    buffer = pixel_buffer(image)
    mode_value = int32_argument("mode", mode)
    lib = library()
    c_settings = None if settings is None else ctypes.byref(to_c(settings))
    records = RecordPointer()
    count = ctypes.c_int32(0)
    scores = VelmoraScores(size=ctypes.sizeof(VelmoraScores))
    try:
        status = lib.try_analyze(
            mode_value,
            buffer.data(),
            buffer.rows,
            buffer.cols,
            buffer.bytes_per_pixel,
            c_settings,
            ctypes.byref(records),
            ctypes.byref(count),
            ctypes.byref(scores),
        )
        raise_for_status(status, _context(buffer))
        defects = _defects(records, count.value)
    finally:
        lib.release_block(records)
    return Analysis(defects, _scores(scores))


def default_c_settings() -> VelmoraSettings:
    """The library's own defaults, as velmora_default_settings fills them in."""
    settings = VelmoraSettings()
    library().velmora_default_settings(ctypes.byref(settings))
    return settings


def _context(buffer: PixelBuffer) -> str:
    return (
        f"cannot detect defects in an image of {buffer.rows} rows and {buffer.cols} cols "
        f"at {buffer.bytes_per_pixel} bytes per pixel"
    )


def _defects(records: ctypes._Pointer, count: int) -> list[Defect]:
    fields = np.empty((count, 5), dtype=np.int32)
    if count:
        ctypes.memmove(fields.ctypes.data, records, count * ctypes.sizeof(DefectRecord))
    kinds = _KINDS
    return [
        Defect(kinds.get(kind) or DefectKind(kind), x, y, width, height)
        for x, y, width, height, kind in fields.tolist()
    ]


def _scores(scores: VelmoraScores) -> Scores:
    """The C scores with the library's "did not run" values (NaN, -1) as None."""

    def counted(value: int) -> Optional[int]:
        return None if value < 0 else value

    variance = scores.blur_variance
    return Scores(
        blur_variance=None if math.isnan(variance) else variance,
        impulse_count=counted(scores.impulse_count),
        dark_blocks=counted(scores.dark_blocks),
        bright_blocks=counted(scores.bright_blocks),
        dark_pixels=scores.dark_pixels,
        bright_pixels=scores.bright_pixels,
    )


# Code to kind without the enum's slower lookup by value, as images can give thousands of records.
_KINDS = {int(kind): kind for kind in DefectKind}
