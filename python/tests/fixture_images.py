"""Test images with known defects, and their gray, RGB and RGBA forms."""

from __future__ import annotations

import numpy as np

FORMATS = ("gray", "rgb", "rgba")


def in_format(gray: np.ndarray, fmt: str, seed: int = 7) -> np.ndarray:
    """gray as itself, or as RGB(A) pixels of the same gray value (the mean of the channels).

    The channels differ where they can (g - 1, g, g + 1), so a mixed-up stride or channel would
    change the result; the alpha channel is random, as the library must ignore it.
    """
    if fmt == "gray":
        return gray.copy()
    g = gray.astype(np.int16)
    spread = np.where((g > 0) & (g < 255), 1, 0)
    rgb = np.stack([g - spread, g, g + spread], axis=-1).astype(np.uint8)
    if fmt == "rgb":
        return rgb
    alpha = np.random.default_rng(seed).integers(0, 256, gray.shape, dtype=np.uint8)
    return np.concatenate([rgb, alpha[..., None]], axis=-1)


def noise_pair() -> np.ndarray:
    """5 x 7 of 128 with two isolated black pixels at row 2, columns 2 and 4."""
    image = np.full((5, 7), 128, np.uint8)
    image[2, 2] = image[2, 4] = 0
    return image


def dark_square() -> np.ndarray:
    """100 x 100 white with a black square over rows and columns 5 to 44: one whole 20-block."""
    image = np.full((100, 100), 255, np.uint8)
    image[5:45, 5:45] = 0
    return image


def bright_block() -> np.ndarray:
    """11 x 11 white: exactly one 10-block."""
    return np.full((11, 11), 255, np.uint8)


def flat() -> np.ndarray:
    """40 x 60 of gray 10: no detail, so blurred."""
    return np.full((40, 60), 10, np.uint8)


def empty() -> np.ndarray:
    """0 rows, 7 columns: no pixels, blurred."""
    return np.zeros((0, 7), np.uint8)


def page() -> np.ndarray:
    """240 x 320 of gray 60 with every kind: a noise speck at row 100, column 200, a dark 20-block
    at rows/columns 40 to 59, a bright 10-block at rows 150 to 159, columns 250 to 259; flat
    enough elsewhere to be blurred."""
    image = np.full((240, 320), 60, np.uint8)
    image[100, 200] = 0
    image[40:60, 40:60] = 0
    image[150:160, 250:260] = 255
    return image


def speckled() -> np.ndarray:
    """240 x 320 of gray 128 with a black speck every third pixel of an area: about 4000
    impulse-noise records, sharp, and dark and bright blocks in the corners."""
    image = np.full((240, 320), 128, np.uint8)
    image[61:230:3, 101:310:3] = 0
    image[0:40, 0:40] = 0
    image[200:240, 0:60] = 255
    return image


def textured(seed: int = 3) -> np.ndarray:
    """64 x 80 of random gray values: sharp, with some noise specks and no regions."""
    return np.random.default_rng(seed).integers(0, 256, (64, 80), dtype=np.uint8)
