"""extend: enlarges the canvas of a numpy image with the library."""

from __future__ import annotations

import ctypes

import numpy as np

from ._image import Image, PixelBuffer, int32_argument, pixel_buffer
from ._library import BytePointer, library, raise_for_status


def extend(image: Image, cols: int, rows: int, white: bool = False) -> np.ndarray:
    """Returns ``image`` on a canvas of ``cols`` columns and ``rows`` rows.

    The image stays at the top left; the added columns on the right and rows at the bottom are
    black, or white when ``white`` is true. The result is a new C-contiguous uint8 array with the
    input's channel count: (rows, cols) for gray, (rows, cols, 3) for RGB, (rows, cols, 4) for
    RGBA; a Pillow image is converted first (see to_array) and gives an array like the converted
    one. The library hands back alpha 0 everywhere; an RGBA result instead keeps the input's
    alpha on the kept pixels and gets alpha 255 (opaque) on the added ones.

    Raises ValueError when the new size is smaller than the image in either dimension, for a
    negative size or one whose buffer would reach 2**31 bytes, and for an image the library cannot
    take (TypeError for a non-array or non-integer size); MemoryError when memory runs out.
    """
    buffer = pixel_buffer(image)
    new_cols = int32_argument("cols", cols)
    new_rows = int32_argument("rows", rows)
    lib = library()
    block = BytePointer()
    try:
        status = lib.try_extend(
            buffer.data(),
            buffer.cols,
            buffer.rows,
            new_cols,
            new_rows,
            buffer.bytes_per_pixel,
            1 if white else 0,
            ctypes.byref(block),
        )
        if status:
            raise_for_status(
                status,
                f"cannot extend an image of {buffer.cols} cols x {buffer.rows} rows to "
                f"{new_cols} cols x {new_rows} rows{_likely_reason(buffer, new_cols, new_rows)}",
            )
        shape = buffer.array.shape[2:]
        result = np.empty((new_rows, new_cols) + shape, dtype=np.uint8)
        # For gray the pixels are the block's first rows * cols bytes (the block is three times
        # as large); otherwise the block is exactly the result's bytes.
        if result.size:
            ctypes.memmove(result.ctypes.data, block, result.nbytes)
    finally:
        # Null (the call failed) does nothing.
        lib.release_block(block)
    if buffer.bytes_per_pixel == 4:
        result[..., 3] = 255
        result[: buffer.rows, : buffer.cols, 3] = buffer.array[..., 3]
    return result


def _likely_reason(buffer: PixelBuffer, new_cols: int, new_rows: int) -> str:
    """Which of the library's refusals applies, for the message (the status is the same)."""
    if new_cols < 0 or new_rows < 0:
        return " (a size is negative)"
    if new_cols < buffer.cols or new_rows < buffer.rows:
        return " (the new size is smaller than the image)"
    if new_cols * new_rows * max(3, buffer.bytes_per_pixel) >= 2**31:
        return " (the result would need 2**31 bytes or more)"
    return ""
