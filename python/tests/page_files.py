"""Small image files of every kind open_pages and check_files read, written on demand."""

from __future__ import annotations

from pathlib import Path

import numpy as np
from PIL import Image

import fixture_images as images


def gray_pages(count: int, seed: int = 5) -> list[np.ndarray]:
    """Distinct pages with defects: the page fixture shifted and speckled differently."""
    rng = np.random.default_rng(seed)
    pages = []
    for number in range(count):
        page = np.roll(images.page(), 7 * number, axis=1)
        page[rng.integers(0, 240, 3), rng.integers(0, 320, 3)] = 255
        pages.append(page)
    return pages


def write_tiff(path: Path, pages: list[np.ndarray], compression: str = "tiff_lzw") -> Path:
    first, *rest = [Image.fromarray(page) for page in pages]
    first.save(path, save_all=True, append_images=rest, compression=compression)
    return path


def write_png(path: Path, page: np.ndarray) -> Path:
    Image.fromarray(page).save(path)
    return path


def write_pdf(path: Path, sizes_pt: list[tuple[int, int]]) -> Path:
    """Pages of the given sizes in points, white, each with a black square at its top left."""
    import fitz

    document = fitz.open()
    for width, height in sizes_pt:
        page = document.new_page(width=width, height=height)
        page.draw_rect(fitz.Rect(0, 0, 36, 36), color=(0, 0, 0), fill=(0, 0, 0))
    document.save(str(path))
    return path


def write_damaged(path: Path) -> Path:
    """A PNG cut off in the middle of its pixel data."""
    write_png(path, images.textured())
    data = path.read_bytes()
    path.write_bytes(data[: len(data) // 2])
    return path
