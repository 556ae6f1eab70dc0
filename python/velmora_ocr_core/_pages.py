"""open_pages: every page of an image file, PDF pages rendered at a resolution."""

from __future__ import annotations

import contextlib
import os
from collections.abc import Iterator
from typing import Callable, Union

PDF_MAGIC = b"%PDF-"
# The formats the velmora-ocr tool reads, by their first bytes (as the tool tells them apart).
RASTER_MAGIC = (b"\x89PNG", b"\xff\xd8\xff", b"II*\x00", b"MM\x00*", b"II+\x00", b"MM\x00+",
                b"BM") + tuple(b"P%d" % n for n in range(1, 8))
NOT_AN_IMAGE = "not a PNG, JPEG, TIFF, PDF, WebP, BMP or PNM image (unsupported or corrupt file)"
PDF_PACKAGE_HINT = (
    "reading PDF files needs PyMuPDF (the module fitz): on Debian install python3-fitz, "
    "elsewhere pip install PyMuPDF"
)

Path = Union[str, os.PathLike]


def open_pages(path: Path, dpi: int = 300) -> Iterator[tuple[int, object]]:
    """Yields ``(page_number, image)`` for every page of the file at ``path``, from 1.

    The file's kind comes from its first bytes, not its name, as the velmora-ocr tool tells
    them apart; other files raise ValueError. Raster files (PNG, JPEG, TIFF with all its pages,
    BMP, Netpbm, WebP) are read by Pillow and give Pillow images in
    their own mode (pass them to detect_defects or analyze as they are). PDF pages are rendered
    at ``dpi`` dots per inch to RGB by PyMuPDF (Debian's python3-fitz), which is needed only for
    PDF: without it a PDF raises ImportError naming the package.

    Each image is fully decoded before it is yielded, so a damaged page raises (OSError or
    ValueError from the decoder) when it is reached, after the good pages before it.
    """
    with document(path, dpi) as (count, page):
        for number in range(1, count + 1):
            yield number, page(number)


@contextlib.contextmanager
def document(path: Path, dpi: int = 300) -> Iterator[tuple[int, Callable[[int], object]]]:
    """The file opened once: its page count and a function that decodes page N (from 1).

    page(N) gives an image of its own; page(N, keep=False) may give the file's own image,
    valid only until the next call and while the file is open (no copy of the pixels).
    """
    if isinstance(dpi, bool) or not isinstance(dpi, int) or dpi < 1:
        raise ValueError(f"dpi must be a positive integer, got {dpi!r}")
    if os.path.isdir(path):
        raise ValueError("is a directory, not an image file")
    with open(path, "rb") as file:
        head = file.read(12)
    if not head:
        raise ValueError("empty file, not an image")
    is_pdf = head.startswith(PDF_MAGIC)
    is_webp = head[:4] == b"RIFF" and head[8:12] == b"WEBP"
    if not (is_pdf or is_webp or head.startswith(RASTER_MAGIC)):
        raise ValueError(NOT_AN_IMAGE)
    opener = _pdf if is_pdf else _raster
    with opener(path, dpi) as opened:
        yield opened


@contextlib.contextmanager
def _raster(path: Path, dpi: int) -> Iterator[tuple[int, Callable[[int], object]]]:
    from PIL import Image

    with Image.open(path) as image:

        def page(number: int, keep: bool = True) -> object:
            if getattr(image, "n_frames", 1) > 1:
                image.seek(number - 1)
            if keep:
                return image.copy()  # decodes this frame; the copy outlives the file
            image.load()
            return image

        yield getattr(image, "n_frames", 1), page


@contextlib.contextmanager
def _pdf(path: Path, dpi: int) -> Iterator[tuple[int, Callable[[int], object]]]:
    from PIL import Image

    fitz = _fitz()
    with fitz.open(os.fspath(path)) as pdf:

        def page(number: int, keep: bool = True) -> object:
            pixmap = pdf.load_page(number - 1).get_pixmap(dpi=dpi, colorspace=fitz.csRGB,
                                                          alpha=False)
            return Image.frombytes("RGB", (pixmap.width, pixmap.height), pixmap.samples)

        yield pdf.page_count, page


def _fitz():
    try:
        import fitz
    except ImportError as error:
        raise ImportError(PDF_PACKAGE_HINT) from error
    return fitz
