"""assess: whether a page is ready for recognition, with the measures behind the verdict."""

from __future__ import annotations

import ctypes
from dataclasses import fields
from typing import Optional

from ._detect import _defects
from ._image import Image, PixelBuffer, pixel_buffer
from ._library import (
    RecordPointer,
    VelmoraAssessSettings,
    VelmoraAssessment,
    library,
    raise_for_status,
)
from ._settings import default_c_assess_settings
from ._types import AssessSettings, Assessment, Edge, Measures, Reason


def assess(image: Image, settings: Optional[AssessSettings] = None) -> Assessment:
    """Measures ``image`` and judges whether it is ready for recognition (see Assessment).

    ``image`` is what detect_defects takes (a numpy uint8 array of shape (rows, cols),
    (rows, cols, 3) or (rows, cols, 4), or a Pillow image). ``settings`` None, or fields left
    None, mean the library's default thresholds. Raises TypeError or ValueError for an image or
    settings the library cannot take, and MemoryError when memory runs out.
    """
    if settings is not None and not isinstance(settings, AssessSettings):
        raise TypeError(f"settings must be an AssessSettings or None, got {type(settings).__name__}")
    buffer = pixel_buffer(image)
    lib = library()
    c_settings = None if settings is None else to_c_assess(settings)
    settings_ref = None if c_settings is None else ctypes.byref(c_settings)
    result = VelmoraAssessment(size=ctypes.sizeof(VelmoraAssessment))
    records = RecordPointer()
    count = ctypes.c_int32(0)
    try:
        status = lib.try_assess(
            buffer.data(),
            buffer.rows,
            buffer.cols,
            buffer.bytes_per_pixel,
            settings_ref,
            ctypes.byref(result),
            ctypes.byref(records),
            ctypes.byref(count),
        )
        raise_for_status(status, _context(buffer))
        findings = _defects(records, count.value)
    finally:
        lib.release_block(records)
    codes = [code for code in range(32) if result.reasons >> code & 1]
    return Assessment(
        ready=bool(result.ready),
        score=result.score,
        reasons=[_key(code) for code in codes],
        advice=[_advice(code, result, settings_ref) for code in codes],
        measures=_measures(result),
        findings=findings,
    )


def to_c_assess(settings: AssessSettings) -> VelmoraAssessSettings:
    """The struct the library reads: the preset's defaults (engine included), then every
    threshold that is not None."""
    c = default_c_assess_settings(settings.engine_key)
    for f in fields(settings):
        value = getattr(settings, f.name)
        if value is not None and f.name != "engine":
            setattr(c, f.name, value)
    return c


def _key(code: int) -> str:
    key = library().velmora_reason_key(code)
    return key.decode("ascii") if key is not None else f"reason_{code}"


def _advice(code: int, assessment: VelmoraAssessment, settings_ref) -> str:
    lib = library()
    length = lib.velmora_reason_advice(code, ctypes.byref(assessment), settings_ref, None, 0)
    if length < 0:
        return _key(code)
    text = ctypes.create_string_buffer(length + 1)
    lib.velmora_reason_advice(code, ctypes.byref(assessment), settings_ref, text, length + 1)
    return text.value.decode("utf-8", "replace")


def _measures(result: VelmoraAssessment) -> Measures:
    values = {f.name: getattr(result, f.name) for f in fields(Measures)}
    values["text_cutoff_edges"] = Edge(values["text_cutoff_edges"])
    values["document_cutoff_edges"] = Edge(values["document_cutoff_edges"])
    return Measures(**values)


def _context(buffer: PixelBuffer) -> str:
    return (
        f"cannot assess an image of {buffer.rows} rows and {buffer.cols} cols "
        f"at {buffer.bytes_per_pixel} bytes per pixel"
    )


# Every reason the library names has its enum member.
assert [r.key for r in Reason] == [
    "blurred", "motion_blur", "noisy", "dark", "faint", "text_too_small", "skewed",
    "text_cutoff", "document_cutoff", "glare", "uneven_lighting", "perspective",
]
