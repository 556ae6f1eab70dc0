"""Checks Settings against the ranges the library accepts and converts them to VelmoraSettings."""

from __future__ import annotations

import ctypes
import math
import numbers
import operator
from dataclasses import fields
from typing import TYPE_CHECKING

from ._library import VelmoraSettings

if TYPE_CHECKING:
    from ._types import Settings

# The ranges velmora_ocr_core.h documents for the integer fields, both ends included: every
# threshold a gray value (0 to 255) can meet or miss entirely, and blocks of at least one pixel.
INTEGER_RANGES = {
    "impulse_low": (0, 256),
    "impulse_high": (-1, 255),
    "dark_threshold": (0, 256),
    "dark_block": (1, 2**31 - 1),
    "bright_threshold": (0, 256),
    "bright_block": (1, 2**31 - 1),
}


def check_settings(settings: Settings) -> dict[str, object]:
    """The fields as plain float and ints; TypeError or ValueError, naming the field, for a value
    the library refuses."""
    threshold = settings.blur_threshold
    if isinstance(threshold, bool) or not isinstance(threshold, numbers.Real):
        raise TypeError(
            f"blur_threshold must be a real number, got {type(threshold).__name__}"
        )
    if math.isnan(threshold):
        raise ValueError("blur_threshold must be a number, got NaN")
    checked: dict[str, object] = {"blur_threshold": float(threshold)}
    for name, (low, high) in INTEGER_RANGES.items():
        value = getattr(settings, name)
        try:
            number = operator.index(value)
        except TypeError:
            raise TypeError(f"{name} must be an integer, got {type(value).__name__}") from None
        if not low <= number <= high:
            raise ValueError(f"{name} must be between {low} and {high}, got {number}")
        checked[name] = number
    return checked


def to_c(settings: Settings) -> VelmoraSettings:
    """The struct the library reads, its size set."""
    values = {field.name: getattr(settings, field.name) for field in fields(settings)}
    return VelmoraSettings(size=ctypes.sizeof(VelmoraSettings), **values)
