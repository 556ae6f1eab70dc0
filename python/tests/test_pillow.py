"""Pillow images in every mode the tool reads become the gray or RGB arrays it would make."""

from __future__ import annotations

import numpy as np
import pytest
from PIL import Image

import fixture_images as images
from velmora_ocr_core import analyze, detect_defects, extend, to_array

RNG = np.random.default_rng(12)
GRAY = RNG.integers(0, 256, (9, 13), dtype=np.uint8)
RGB = RNG.integers(0, 256, (9, 13, 3), dtype=np.uint8)
ALPHA = RNG.integers(0, 256, (9, 13), dtype=np.uint8)
ALPHA[0, :3] = [0, 255, 128]  # fully transparent, opaque, and half
WIDE = RNG.integers(0, 65536, (9, 13), dtype=np.uint16)
WIDE[0, :6] = [0, 128, 129, 385, 386, 65535]  # where the rounded 8-bit value changes


def on_white(color: np.ndarray, alpha: np.ndarray) -> np.ndarray:
    """color * a + white * (1 - a), rounded to the nearest integer."""
    a = alpha.astype(np.float64) / 255
    return np.floor(color * a + 255 * (1 - a) + 0.5).astype(np.uint8)


def scaled(wide: np.ndarray) -> np.ndarray:
    """16-bit values to 8 bits, rounded to the nearest: v * 255 / 65535."""
    return np.floor(wide.astype(np.float64) * 255 / 65535 + 0.5).astype(np.uint8)


def palette_image(transparent: bool) -> tuple[Image.Image, np.ndarray]:
    colors = RNG.integers(0, 256, (16, 3), dtype=np.uint8)
    indices = (GRAY % 16).astype(np.uint8)
    image = Image.fromarray(indices, "P")
    image.putpalette(colors.flatten().tolist())
    expected = colors[indices]
    if transparent:
        image.info["transparency"] = 3  # palette entry 3 is see-through
        expected = np.where((indices == 3)[..., None], np.uint8(255), expected)
    return image, expected


def cases():
    rgba = np.dstack([RGB, ALPHA])
    yield "L", Image.fromarray(GRAY, "L"), GRAY
    yield "1", Image.fromarray(GRAY > 100), np.where(GRAY > 100, 255, 0).astype(np.uint8)
    yield "RGB", Image.fromarray(RGB, "RGB"), RGB
    yield "RGBA", Image.fromarray(rgba, "RGBA"), on_white(RGB, ALPHA[..., None])
    yield "LA", Image.fromarray(np.dstack([GRAY, ALPHA]), "LA"), on_white(GRAY, ALPHA)
    yield "P", *palette_image(False)
    yield "P-transparent", *palette_image(True)
    yield "I;16", Image.fromarray(WIDE, "I;16"), scaled(WIDE)
    yield "I", Image.fromarray(WIDE.astype(np.int32), "I"), scaled(WIDE)
    cmyk = Image.fromarray(np.dstack([RGB, GRAY]), "CMYK")
    yield "CMYK", cmyk, np.asarray(cmyk.convert("RGB"))


@pytest.mark.parametrize("name, image, expected", [pytest.param(*c, id=c[0]) for c in cases()])
def test_modes_convert(name, image, expected):
    array = to_array(image)
    assert array.dtype == np.uint8 and array.flags.c_contiguous
    np.testing.assert_array_equal(array, expected)


def test_floating_point_images_are_refused():
    with pytest.raises(ValueError, match="mode F"):
        detect_defects(Image.fromarray(np.zeros((4, 4), np.float32), "F"))


@pytest.mark.parametrize("fmt", images.FORMATS)
def test_functions_take_pillow_images(fmt):
    array = images.in_format(images.page(), fmt)
    if fmt == "rgba":
        array[..., 3] = 255  # opaque: compositing keeps the page and its four defects
    picture = Image.fromarray(array)
    expected_input = to_array(picture)
    assert detect_defects(picture) == detect_defects(expected_input)
    assert len(detect_defects(picture)) == 4
    assert analyze(picture) == analyze(expected_input)
    np.testing.assert_array_equal(extend(picture, 330, 250, white=True),
                                  extend(expected_input, 330, 250, white=True))
