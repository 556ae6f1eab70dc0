"""open_pages: every page of an image file, PDF pages rendered at a resolution."""

from __future__ import annotations

import contextlib
import os
import stat
from collections.abc import Iterator
from typing import Callable, Union

from ._pdf_child import Limits, check_page_limits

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


DEFAULT_LIMITS = Limits()


def _special(mode: int) -> str:
    if stat.S_ISDIR(mode):
        return "is a directory, not an image file"
    if stat.S_ISFIFO(mode):
        return "is a FIFO (named pipe), not a regular file: not read"
    if stat.S_ISSOCK(mode):
        return "is a socket, not a regular file: not read"
    if stat.S_ISCHR(mode) or stat.S_ISBLK(mode):
        return "is a device, not a regular file: not read"
    return "is not a regular file: not read"


def open_regular(path: Path):
    """The file at path opened for reading, only when it is a regular file: it is opened without
    blocking (a FIFO or a device would block) and examined first; ValueError names what else it
    is, OSError why it cannot be opened."""
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | getattr(os, "O_CLOEXEC", 0))
    try:
        mode = os.fstat(fd).st_mode
        if not stat.S_ISREG(mode):
            raise ValueError(_special(mode))
        os.set_blocking(fd, True)
        return os.fdopen(fd, "rb")
    except BaseException:
        os.close(fd)
        raise


def open_pages(path: Path, dpi: int = 300,
               limits: Limits = DEFAULT_LIMITS) -> Iterator[tuple[int, object]]:
    """Yields ``(page_number, image)`` for every page of the file at ``path``, from 1.

    The file's kind comes from its first bytes, not its name, as the velmora-ocr tool tells
    them apart; other files raise ValueError. Raster files (PNG, JPEG, TIFF with all its pages,
    BMP, Netpbm, WebP) are read by Pillow and give Pillow images in
    their own mode (pass them to detect_defects or analyze as they are). PDF pages are rendered
    at ``dpi`` dots per inch to RGB by PyMuPDF (Debian's python3-fitz), which is needed only for
    PDF: without it a PDF raises ImportError naming the package.

    Each image is fully decoded before it is yielded, so a damaged page raises (OSError or
    ValueError from the decoder) when it is reached, after the good pages before it. Only
    regular files are opened (a FIFO or device raises ValueError without being read); each
    page is held to ``limits`` from its header before it is decoded, and PDF pages are
    rendered in a child process under them (see Limits).
    """
    with document(path, dpi, limits) as (count, page):
        for number in range(1, count + 1):
            yield number, page(number)


@contextlib.contextmanager
def document(path: Path, dpi: int = 300,
             limits: Limits = DEFAULT_LIMITS) -> Iterator[tuple[int, Callable[[int], object]]]:
    """The file opened once: its page count and a function that decodes page N (from 1).

    page(N) gives an image of its own; page(N, keep=False) may give the file's own image,
    valid only until the next call and while the file is open (no copy of the pixels).
    """
    if isinstance(dpi, bool) or not isinstance(dpi, int) or dpi < 1:
        raise ValueError(f"dpi must be a positive integer, got {dpi!r}")
    with open_regular(path) as file:
        head = file.read(12)
        if not head:
            raise ValueError("empty file, not an image")
        is_pdf = head.startswith(PDF_MAGIC)
        is_webp = head[:4] == b"RIFF" and head[8:12] == b"WEBP"
        if not (is_pdf or is_webp or head.startswith(RASTER_MAGIC)):
            raise ValueError(NOT_AN_IMAGE)
        file.seek(0)
        if is_pdf:
            with _pdf(path, dpi, limits) as opened:
                yield opened
        else:
            with _raster(file, limits) as opened:
                yield opened


# Bytes a sample of each Pillow mode takes, per pixel, as decoded.
_MODE_BYTES = {"1": 1, "L": 1, "P": 1, "LA": 2, "La": 2, "PA": 2, "RGB": 3, "YCbCr": 3, "LAB": 3,
               "HSV": 3, "RGBA": 4, "RGBa": 4, "RGBX": 4, "CMYK": 4, "I": 4, "F": 4}


def _raster_memory(image) -> int:
    """What decoding the frame takes: Pillow's whole decoded image, and the array made of it."""
    cols, rows = image.size
    return rows * cols * (_MODE_BYTES.get(image.mode, 2) + 3)


@contextlib.contextmanager
def _raster(file, limits: Limits) -> Iterator[tuple[int, Callable[[int], object]]]:
    from PIL import Image

    with Image.open(file) as image:

        def page(number: int, keep: bool = True) -> object:
            if getattr(image, "n_frames", 1) > 1:
                image.seek(number - 1)
            cols, rows = image.size
            check_page_limits(rows, cols, _raster_memory(image), limits)
            if keep:
                return image.copy()  # decodes this frame; the copy outlives the file
            image.load()
            return image

        yield getattr(image, "n_frames", 1), page


@contextlib.contextmanager
def _pdf(path: Path, dpi: int, limits: Limits) -> Iterator[tuple[int, Callable[[int], object]]]:
    from PIL import Image

    _fitz()  # the package's hint, before any child is started
    from ._pdf_child import LocalRenderer, Renderer

    renderer = LocalRenderer(path, limits) if limits.timeout is None else Renderer(path, limits)
    with renderer:

        def page(number: int, keep: bool = True) -> object:
            cols, rows, samples = renderer.render(number, dpi)
            return Image.frombytes("RGB", (cols, rows), samples)

        yield renderer.pages, page


def _fitz():
    try:
        import fitz
    except ImportError as error:
        raise ImportError(PDF_PACKAGE_HINT) from error
    return fitz
