"""Shared pytest setup: the package on sys.path and an independent ctypes view of the C API."""

from __future__ import annotations

import ctypes
import os
import sys
from pathlib import Path

import numpy as np
import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))

import velmora_ocr_core  # noqa: E402


class CApi:
    """Calls the shared library directly, without the binding, to give the expected results."""

    def __init__(self, path: str) -> None:
        lib = ctypes.CDLL(path)
        i32, ptr = ctypes.c_int32, ctypes.c_void_p
        lib.try_detect_defects.argtypes = [i32, ptr, i32, i32, i32, ctypes.POINTER(ptr),
                                           ctypes.POINTER(i32)]
        lib.try_detect_defects.restype = i32
        lib.try_extend.argtypes = [ptr, i32, i32, i32, i32, i32, ctypes.c_uint8,
                                   ctypes.POINTER(ptr)]
        lib.try_extend.restype = i32
        lib.status_message.argtypes = [i32]
        lib.status_message.restype = ctypes.c_char_p
        lib.release_block.argtypes = [ptr]
        lib.release_block.restype = None
        self.lib = lib

    @staticmethod
    def _layout(image: np.ndarray) -> tuple[int, int, int]:
        assert image.dtype == np.uint8 and image.flags.c_contiguous
        rows, cols = image.shape[:2]
        return rows, cols, (image.shape[2] if image.ndim == 3 else 1)

    def detect(self, image: np.ndarray, mode: int) -> list[tuple[int, int, int, int, int]]:
        """The records as (kind, x, y, width, height)."""
        rows, cols, bpp = self._layout(image)
        block, count = ctypes.c_void_p(), ctypes.c_int32(-1)
        status = self.lib.try_detect_defects(mode, image.ctypes.data, rows, cols, bpp,
                                             ctypes.byref(block), ctypes.byref(count))
        assert status == 0, self.status_message(status)
        try:
            raw = ctypes.string_at(block, 20 * count.value)
        finally:
            self.lib.release_block(block)
        fields = np.frombuffer(raw, dtype=np.int32).reshape(-1, 5)
        return [(k, x, y, w, h) for x, y, w, h, k in fields.tolist()]

    def extend(self, image: np.ndarray, cols: int, rows: int, white: bool) -> bytes:
        """The whole returned block: new_rows * new_cols * max(3, bytes per pixel) bytes."""
        old_rows, old_cols, bpp = self._layout(image)
        block = ctypes.c_void_p()
        status = self.lib.try_extend(image.ctypes.data, old_cols, old_rows, cols, rows, bpp,
                                     int(white), ctypes.byref(block))
        assert status == 0, self.status_message(status)
        try:
            return ctypes.string_at(block, rows * cols * max(3, bpp))
        finally:
            self.lib.release_block(block)

    def status_message(self, status: int) -> str:
        return self.lib.status_message(status).decode()


@pytest.fixture(scope="session")
def c_api() -> CApi:
    path = os.environ.get(velmora_ocr_core.LIBRARY_ENV) or velmora_ocr_core.library_path()
    return CApi(path)
