"""Checks the arguments of the binding and turns numpy images into the library's pixel buffers."""

from __future__ import annotations

import ctypes
import operator
from typing import TYPE_CHECKING, NamedTuple, Union

import numpy as np

from ._library import BytePointer
from ._pillow import is_pillow_image, to_array

if TYPE_CHECKING:
    import PIL.Image

#: What the functions take as an image: a numpy array or a Pillow image.
Image = Union[np.ndarray, "PIL.Image.Image"]

_INT32_MIN = -(2**31)
_INT32_MAX = 2**31 - 1


class PixelBuffer(NamedTuple):
    """A C-contiguous uint8 array and the description the library needs for it."""

    array: np.ndarray
    rows: int
    cols: int
    bytes_per_pixel: int

    def data(self) -> ctypes._Pointer:
        """Pointer to the first byte; valid while ``array`` is alive."""
        return self.array.ctypes.data_as(BytePointer)


def pixel_buffer(image: Image) -> PixelBuffer:
    """Checks that image is a uint8 gray, RGB or RGBA array and returns it C-contiguous.

    A non-contiguous array is copied; a contiguous one is used as it is (only read). A Pillow
    image is converted first (see to_array).
    """
    if is_pillow_image(image):
        image = to_array(image)
    if not isinstance(image, np.ndarray):
        raise TypeError(
            "image must be a numpy.ndarray of dtype uint8 or a Pillow image, got "
            f"{type(image).__name__}"
        )
    if image.dtype != np.uint8:
        raise ValueError(f"image must have dtype uint8, got dtype {image.dtype}")
    if image.ndim == 2:
        bytes_per_pixel = 1
    elif image.ndim == 3 and image.shape[2] in (3, 4):
        bytes_per_pixel = image.shape[2]
    else:
        raise ValueError(
            "image must have shape (rows, cols) for gray, (rows, cols, 3) for RGB or "
            f"(rows, cols, 4) for RGBA, got shape {image.shape}"
        )
    rows, cols = image.shape[:2]
    if rows > _INT32_MAX or cols > _INT32_MAX:
        raise ValueError(
            f"image of {rows} rows and {cols} cols is too large: sizes must fit 32 bits"
        )
    return PixelBuffer(np.ascontiguousarray(image), rows, cols, bytes_per_pixel)


def int32_argument(name: str, value: object) -> int:
    """value as a Python int that fits a 32-bit signed C argument (ctypes would wrap it)."""
    try:
        number = operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an integer, got {type(value).__name__}") from None
    if not _INT32_MIN <= number <= _INT32_MAX:
        raise ValueError(f"{name} must fit a 32-bit signed integer, got {number}")
    return number
