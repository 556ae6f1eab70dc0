"""detect_defects: runs the library's detectors on an image."""

from __future__ import annotations

import ctypes
from typing import Union

import numpy as np

from ._image import Image, int32_argument, pixel_buffer
from ._library import DefectRecord, RecordPointer, library, raise_for_status
from ._types import Defect, DefectKind, Mode


def detect_defects(image: Image, mode: Union[Mode, int] = Mode.ALL) -> list[Defect]:
    """Finds the defects of ``image`` that ``mode`` asks for.

    ``image`` is a numpy uint8 array of shape (rows, cols) (gray), (rows, cols, 3) (RGB) or
    (rows, cols, 4) (RGBA, the alpha channel is ignored), or a Pillow image (converted as
    to_array says); a non-contiguous array is copied. ``mode`` is a Mode or a plain int (1 to 4
    one detector, 101 and more all four, anything else none). Defects come grouped by detector
    in the order noise, dark, blur, bright.

    Raises TypeError or ValueError for an image or mode the library cannot take, and
    MemoryError when memory runs out.
    """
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
        raise_for_status(
            status,
            f"cannot detect defects in an image of {buffer.rows} rows and {buffer.cols} cols "
            f"at {buffer.bytes_per_pixel} bytes per pixel",
        )
        fields = np.empty((count.value, 5), dtype=np.int32)
        if count.value:
            ctypes.memmove(fields.ctypes.data, records, count.value * ctypes.sizeof(DefectRecord))
    finally:
        # Null (the call failed) does nothing.
        lib.release_block(records)
    kinds = _KINDS
    return [
        Defect(kinds.get(kind) or DefectKind(kind), x, y, width, height)
        for x, y, width, height, kind in fields.tolist()
    ]


# Code to kind without the enum's slower lookup by value, as images can give thousands of records.
_KINDS = {int(kind): kind for kind in DefectKind}
