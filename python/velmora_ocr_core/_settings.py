"""Checks Settings against the ranges the library accepts and converts them to VelmoraSettings;
the library's default AssessSettings.

The types are checked here; the ranges by the library itself (velmora_check_settings), so that
the error names the field the library refuses with the values it takes. This module sits below
_types (whose records call it), so it takes a Settings by its fields and never imports it.
"""

from __future__ import annotations

import ctypes
import math
import numbers
import operator
from dataclasses import fields
from typing import Any

from ._library import VelmoraAssessSettings, VelmoraSettings, library

# The ranges velmora_ocr_core.h documents for the integer fields, both ends included: every
# threshold a gray value (0 to 255) can meet or miss entirely, and blocks of at least one pixel.
# The library judges them (see check_settings); these bounds only keep a value within int32 so
# that it can reach the library, and let the tests walk each range's edges.
INTEGER_RANGES = {
    "impulse_low": (0, 256),
    "impulse_high": (-1, 255),
    "dark_threshold": (0, 256),
    "dark_block": (1, 2**31 - 1),
    "bright_threshold": (0, 256),
    "bright_block": (1, 2**31 - 1),
}


def check_settings(settings: Any) -> dict[str, object]:
    """The fields of a Settings as plain float and ints; TypeError or ValueError, naming the field, for a value
    the library refuses."""
    threshold = settings.blur_threshold
    if isinstance(threshold, bool) or not isinstance(threshold, numbers.Real):
        raise TypeError(
            f"blur_threshold must be a real number, got {type(threshold).__name__}"
        )
    if math.isnan(threshold):
        raise ValueError("blur_threshold must be a number, got NaN")
    checked: dict[str, object] = {"blur_threshold": float(threshold)}
    for name in INTEGER_RANGES:
        value = getattr(settings, name)
        try:
            number = operator.index(value)
        except TypeError:
            raise TypeError(f"{name} must be an integer, got {type(value).__name__}") from None
        if not -(2**31) <= number < 2**31:
            raise ValueError(f"{name} must be a 32-bit integer, got {number}")
        checked[name] = number
    c_settings = VelmoraSettings(size=ctypes.sizeof(VelmoraSettings), **checked)
    field, accepted = ctypes.c_char_p(), ctypes.c_char_p()
    if library().velmora_check_settings(ctypes.byref(c_settings), ctypes.byref(field),
                                        ctypes.byref(accepted)) != 0:
        name = field.value.decode()
        raise ValueError(f"{name} must be {accepted.value.decode()}, got {checked[name]}")
    return checked


def to_c(settings: Any) -> VelmoraSettings:
    """The struct the library reads for a Settings, its size set."""
    values = {field.name: getattr(settings, field.name) for field in fields(settings)}
    return VelmoraSettings(size=ctypes.sizeof(VelmoraSettings), **values)


def engine_keys() -> tuple[str, ...]:
    """The presets' keys in code order, as velmora_engine_key gives them ("tesseract", "deep")."""
    keys = []
    while True:
        key = library().velmora_engine_key(len(keys))
        if key is None:
            return tuple(keys)
        keys.append(key.decode("ascii"))


def engine_code(key: str) -> int:
    """The VELMORA_ENGINE_* code of a preset's key; ValueError naming the keys for another."""
    keys = engine_keys()
    if key not in keys:
        raise ValueError(f"engine must be one of {', '.join(keys)}, got {key!r}")
    return keys.index(key)


def default_c_assess_settings(engine: str = "tesseract") -> VelmoraAssessSettings:
    """The library's own defaults of a preset, as velmora_default_assess_settings_for fills them
    in (the Tesseract preset's: those of velmora_default_assess_settings)."""
    settings = VelmoraAssessSettings()
    status = library().velmora_default_assess_settings_for(engine_code(engine),
                                                           ctypes.byref(settings))
    if status != 0:
        raise ValueError(f"the library has no preset {engine!r}")
    return settings
