"""Shared pytest setup: the package on sys.path and an independent ctypes view of the C API."""

from __future__ import annotations

import ctypes
import os
import re
import sys
from pathlib import Path

import numpy as np
import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))

import velmora_ocr_core  # noqa: E402

HEADER = Path(__file__).resolve().parent.parent.parent / "include" / "velmora_ocr_core.h"
C_TYPES = {"uint32_t": ctypes.c_uint32, "int32_t": ctypes.c_int32, "int64_t": ctypes.c_int64,
           "float": ctypes.c_float}


def header_struct(name: str) -> list[tuple[str, str]]:
    """(C type, field name) of each field of the header's struct ``name``, in order."""
    text = HEADER.read_text()
    match = re.search(r"typedef struct %s \{(.*?)\} %s;" % (name, name), text, re.S)
    assert match, f"{name} is not defined in {HEADER}"
    body = re.sub(r"/\*.*?\*/", "", match.group(1), flags=re.S)
    return re.findall(r"(\w+)\s+(\w+)\s*;", body)


def header_structure(name: str) -> type:
    """A ctypes structure laid out as the header declares ``name``."""
    return type(name, (ctypes.Structure,),
                {"_fields_": [(field, C_TYPES[kind]) for kind, field in header_struct(name)]})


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

    def _declare_analysis(self) -> None:
        """try_analyze and velmora_default_settings, with the structs as the header has them."""
        if hasattr(self, "Settings"):
            return
        lib, i32, ptr = self.lib, ctypes.c_int32, ctypes.c_void_p
        self.Settings = header_structure("VelmoraSettings")
        self.Scores = header_structure("VelmoraScores")
        lib.try_analyze.argtypes = [i32, ptr, i32, i32, i32, ctypes.POINTER(self.Settings),
                                    ctypes.POINTER(ptr), ctypes.POINTER(i32),
                                    ctypes.POINTER(self.Scores)]
        lib.try_analyze.restype = i32
        lib.velmora_default_settings.argtypes = [ctypes.POINTER(self.Settings)]
        lib.velmora_default_settings.restype = None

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

    def default_settings(self) -> dict[str, object]:
        self._declare_analysis()
        settings = self.Settings()
        self.lib.velmora_default_settings(ctypes.byref(settings))
        return {field: getattr(settings, field) for field, _ in self.Settings._fields_}

    def analyze(self, image: np.ndarray, mode: int, settings: dict | None = None
                ) -> tuple[int, list, dict]:
        """(status, records as (kind, x, y, width, height), scores as the header names them);
        settings are the fields to change from the defaults, or None to pass NULL."""
        self._declare_analysis()
        rows, cols, bpp = self._layout(image)
        c_settings = None
        if settings is not None:
            c_settings = self.Settings(**dict(self.default_settings(), **settings))
            c_settings.size = ctypes.sizeof(self.Settings)
        scores = self.Scores(size=ctypes.sizeof(self.Scores))
        block, count = ctypes.c_void_p(), ctypes.c_int32(-1)
        status = self.lib.try_analyze(mode, image.ctypes.data, rows, cols, bpp,
                                      None if c_settings is None else ctypes.byref(c_settings),
                                      ctypes.byref(block), ctypes.byref(count),
                                      ctypes.byref(scores))
        if status:
            return status, [], {}
        try:
            raw = ctypes.string_at(block, 20 * count.value)
        finally:
            self.lib.release_block(block)
        fields = np.frombuffer(raw, dtype=np.int32).reshape(-1, 5)
        values = {field: getattr(scores, field) for field, _ in self.Scores._fields_
                  if field != "size"}
        return status, [(k, x, y, w, h) for x, y, w, h, k in fields.tolist()], values

    def status_message(self, status: int) -> str:
        return self.lib.status_message(status).decode()


@pytest.fixture(scope="session")
def c_api() -> CApi:
    path = os.environ.get(velmora_ocr_core.LIBRARY_ENV) or velmora_ocr_core.library_path()
    return CApi(path)
