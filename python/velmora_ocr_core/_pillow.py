"""Pillow images as the library's pixel arrays, converted as the velmora-ocr tool converts files."""

from __future__ import annotations

import sys

import numpy as np


def is_pillow_image(value: object) -> bool:
    """Whether value is a PIL.Image.Image; Pillow is not imported for the question."""
    module = sys.modules.get("PIL.Image")
    return module is not None and isinstance(value, module.Image)


def to_array(image) -> np.ndarray:
    """A Pillow image as a C-contiguous uint8 gray (rows, cols) or RGB (rows, cols, 3) array;
    read-only where it is a view of Pillow's bytes (``.copy()`` gives a writable one).

    Gray modes (L, 1, I;16, I, LA) stay gray; 1 gives 0 and 255. 16-bit values (I;16 and
    variants, I) are scaled to 8 bits with rounding, (v * 255 + 32767) // 65535, as the tool
    scales them (65535 is 255, 129 is 1, 128 is 0). Transparency (RGBA, LA,
    PA, a palette's or a colour key's transparent entries) is composited onto white with the
    rounding libpng uses. Every other mode (P, CMYK, YCbCr, LAB, HSV, RGBX, ...) goes through
    Pillow's conversion to RGB. Only F (32-bit floating point) is refused, with ValueError: it
    has no scale.
    """
    mode = image.mode
    if mode == "L":
        return np.asarray(image, dtype=np.uint8)
    if mode == "1":
        return np.asarray(image.convert("L"), dtype=np.uint8)
    if mode == "RGB":
        return np.asarray(image, dtype=np.uint8)
    if mode.startswith("I;16") or mode == "I":
        values = np.asarray(image).astype(np.int64)
        return ((np.clip(values, 0, 65535) * 255 + 32767) // 65535).astype(np.uint8)
    if mode == "F":
        raise ValueError("a Pillow image of mode F (floating point) has no gray scale to convert")
    if mode in ("LA", "La"):
        gray_alpha = np.asarray(image.convert("LA"), dtype=np.uint8)
        return _on_white(gray_alpha[..., 0], gray_alpha[..., 1])
    if mode in ("RGBA", "RGBa", "PA") or "transparency" in image.info:
        rgba = np.asarray(image.convert("RGBA"), dtype=np.uint8)
        return _on_white(rgba[..., :3], rgba[..., 3:])
    return np.asarray(image.convert("RGB"), dtype=np.uint8)


def _on_white(color: np.ndarray, alpha: np.ndarray) -> np.ndarray:
    """color over white paper by alpha: libpng's rounded fg * a + 255 * (255 - a), over 255."""
    a = alpha.astype(np.int32)
    t = color.astype(np.int32) * a + 255 * (255 - a) + 128
    return ((t + (t >> 8)) >> 8).astype(np.uint8)
