"""extend: kept pixels, fill, channel handling and agreement with the C API's block."""

from __future__ import annotations

import numpy as np
import pytest

import fixture_images as images
from velmora_ocr_core import extend

# (rows, cols) of the input, then the new cols and rows (columns first, like the C API).
SIZES = [
    pytest.param((4, 5), 5, 4, id="same-size"),
    pytest.param((4, 5), 9, 4, id="wider"),
    pytest.param((4, 5), 5, 7, id="taller"),
    pytest.param((4, 5), 8, 6, id="both"),
    pytest.param((0, 5), 6, 3, id="from-no-rows"),
    pytest.param((3, 0), 2, 4, id="from-no-cols"),
    pytest.param((0, 0), 0, 0, id="empty-to-empty"),
    pytest.param((0, 0), 3, 2, id="empty-to-3x2"),
]


def expected_extension(image: np.ndarray, cols: int, rows: int, white: bool) -> np.ndarray:
    """The image at the top left of a new canvas; RGBA alpha kept, and 255 where added."""
    expected = np.full((rows, cols) + image.shape[2:], 255 if white else 0, np.uint8)
    if image.ndim == 3 and image.shape[2] == 4:
        expected[..., 3] = 255
    expected[: image.shape[0], : image.shape[1]] = image
    return expected


def c_api_pixels(block: bytes, rows: int, cols: int, channels: int) -> np.ndarray:
    """The pixels of a block from the C API; alpha bytes are left out (the library writes none)."""
    data = np.frombuffer(block, np.uint8)
    if channels == 1:
        return data[: rows * cols].reshape(rows, cols)
    return data.reshape(rows, cols, channels)[..., :3]


@pytest.mark.parametrize("white", [False, True], ids=["black", "white"])
@pytest.mark.parametrize("fmt", images.FORMATS)
@pytest.mark.parametrize("shape, cols, rows", SIZES)
def test_kept_pixels_and_fill(c_api, shape, cols, rows, fmt, white):
    gray = np.random.default_rng(sum(shape)).integers(1, 255, shape, dtype=np.uint8)
    image = images.in_format(gray, fmt)
    before = image.copy()
    result = extend(image, cols, rows, white=white)
    assert result.dtype == np.uint8 and result.flags.c_contiguous and result.flags.writeable
    np.testing.assert_array_equal(result, expected_extension(image, cols, rows, white))
    channels = image.shape[2] if image.ndim == 3 else 1
    from_c = c_api_pixels(c_api.extend(image, cols, rows, white), rows, cols, channels)
    np.testing.assert_array_equal(result if channels == 1 else result[..., :3], from_c)
    np.testing.assert_array_equal(image, before)


def test_result_is_independent_of_input():
    image = images.in_format(images.page(), "rgba")
    before = image.copy()
    result = extend(image, 330, 250)
    result[:] = 7
    np.testing.assert_array_equal(image, before)
    assert result.base is None


@pytest.mark.parametrize("view", [
    pytest.param(images.page()[::3, 1::2], id="gray-strided"),
    pytest.param(images.in_format(images.page(), "rgb")[::-1, :, ::-1], id="rgb-flipped"),
    pytest.param(np.asfortranarray(images.in_format(images.textured(), "rgba")),
                 id="rgba-fortran-order"),
])
def test_non_contiguous_input_is_copied(view):
    assert not view.flags.c_contiguous
    result = extend(view, view.shape[1] + 3, view.shape[0] + 2, white=True)
    np.testing.assert_array_equal(
        result, expected_extension(np.ascontiguousarray(view), view.shape[1] + 3,
                                   view.shape[0] + 2, True))
