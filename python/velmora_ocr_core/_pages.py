"""open_pages: every page of an image file; PDF pages at their own resolution or a given one.

A PDF page is read through PyMuPDF as the velmora-ocr tool reads it through libqpdf: a page that
is one image and nothing else visible (a scanned page, with or without an invisible text layer)
gives that image's own pixels, decoded without resampling and turned as the page shows it; a
page with images and other content is rendered at the resolution of its largest image (72 to
600 dpi); a page of text and vector graphics at 300 dpi. A dpi given renders every page at it.
Each page image says how it was obtained in ``image.info``: ``"velmora_source"`` is ``"image"``
or ``"rendered"`` and ``"dpi"`` the resolution (the image's own, or the rendering's). PDF pages
are read (what they draw, their own image or their rendering) by PyMuPDF in a child process
under the Limits (see _pdf_child); a page's own image is decoded once its size is within them.
"""

from __future__ import annotations

import contextlib
import os
import stat
from collections.abc import Iterator
from typing import Callable, Optional, Union

from ._budget import CHECK_BYTES_PER_PIXEL
from ._pdf_child import Limits, check_page_limits

PDF_MAGIC = b"%PDF-"
# The formats the velmora-ocr tool reads, by their first bytes (as the tool tells them apart).
RASTER_MAGIC = (b"\x89PNG", b"\xff\xd8\xff", b"II*\x00", b"MM\x00*", b"II+\x00", b"MM\x00+",
                b"BM") + tuple(b"P%d" % n for n in range(1, 8))
NOT_AN_IMAGE = "not a PNG, JPEG, TIFF, PDF, WebP, BMP or PNM image (unsupported or corrupt file)"


class CorruptImageError(OSError):
    """A file whose header or pixels cannot be decoded; the message is the velmora-ocr tool's
    ("corrupt JPEG (pixels: damaged data)")."""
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


def open_pages(path: Path, dpi: Optional[int] = None,
               limits: Limits = DEFAULT_LIMITS) -> Iterator[tuple[int, object]]:
    """Yields ``(page_number, image)`` for every page of the file at ``path``, from 1.

    The file's kind comes from its first bytes, not its name, as the velmora-ocr tool tells
    them apart; other files raise ValueError. Raster files (PNG, JPEG, TIFF with all its pages,
    BMP, Netpbm, WebP) are read by Pillow and give Pillow images in
    their own mode (pass them to detect_defects or analyze as they are). PDF pages are read by
    PyMuPDF (Debian's python3-fitz), which is needed only for PDF: without it a PDF raises
    ImportError naming the package. With ``dpi`` None each PDF page is read at its own
    resolution (see the module's text); a number renders every page at that many dots per inch.

    Each image is fully decoded before it is yielded, so a damaged page raises
    CorruptImageError, with the tool's words, when it is reached, after the good pages before it.
    Only regular files are opened (a FIFO or device raises ValueError without being read); each
    page is held to ``limits`` from its header before it is decoded (ValueError), and PDF pages
    that are rendered are rendered in a child process under them (see Limits).
    """
    with document(path, dpi, limits) as (count, page):
        for number in range(1, count + 1):
            yield number, page(number)


@contextlib.contextmanager
def document(path: Path, dpi: Optional[int] = None,
             limits: Limits = DEFAULT_LIMITS) -> Iterator[tuple[int, Callable[[int], object]]]:
    """The file opened once: its page count and a function that decodes page N (from 1).

    page(N) gives an image of its own; page(N, keep=False) may give the file's own image,
    valid only until the next call and while the file is open (no copy of the pixels).
    """
    if dpi is not None and (isinstance(dpi, bool) or not isinstance(dpi, int) or dpi < 1):
        raise ValueError(f"dpi must be a positive integer or None, got {dpi!r}")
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
            with _raster(file, head, limits) as opened:
                yield opened


# Bytes a sample of each Pillow mode takes, per pixel, as decoded.
_MODE_BYTES = {"1": 1, "L": 1, "P": 1, "LA": 2, "La": 2, "PA": 2, "RGB": 3, "YCbCr": 3, "LAB": 3,
               "HSV": 3, "RGBA": 4, "RGBa": 4, "RGBX": 4, "CMYK": 4, "I": 4, "F": 4}


def _raster_memory(image) -> int:
    """What decoding the frame takes: Pillow's whole decoded image, and the array made of it."""
    cols, rows = image.size
    return rows * cols * (_MODE_BYTES.get(image.mode, 2) + 3)


# The format names of the tool's messages, by first bytes.
def _format_name(head: bytes) -> str:
    if head.startswith(b"\x89PNG"):
        return "PNG"
    if head.startswith(b"\xff\xd8\xff"):
        return "JPEG"
    if head[:4] in (b"II*\x00", b"MM\x00*", b"II+\x00", b"MM\x00+"):
        return "TIFF"
    if head[:4] == b"RIFF":
        return "WebP"
    if head.startswith(b"BM"):
        return "BMP"
    return "PNM"


@contextlib.contextmanager
def _raster(file, head: bytes, limits: Limits) -> Iterator[tuple[int, Callable[[int], object]]]:
    from PIL import Image, UnidentifiedImageError

    name = _format_name(head)
    try:
        opened = Image.open(file)
    except (UnidentifiedImageError, SyntaxError, ValueError, OSError) as error:
        if isinstance(error, OSError) and error.errno is not None:
            raise  # the file itself cannot be read (permissions, I/O)
        raise CorruptImageError(f"corrupt {name} (cannot read its header)") from error
    with opened as image:
        frames = getattr(image, "n_frames", 1)

        def page(number: int, keep: bool = True) -> object:
            # The tool's words: the page of a multi-page format, else the pixels.
            where = f"page {number}" if name in ("TIFF", "WebP") and frames > 1 else "pixels"
            try:
                if frames > 1:
                    image.seek(number - 1)
            except (OSError, SyntaxError, ValueError, EOFError) as error:
                raise CorruptImageError(f"corrupt {name} ({where}: damaged data)") from error
            cols, rows = image.size
            check_page_limits(rows, cols, _raster_memory(image), limits)
            try:
                if keep:
                    return image.copy()  # decodes this frame; the copy outlives the file
                image.load()
                return image
            except (OSError, SyntaxError, ValueError, EOFError) as error:
                raise CorruptImageError(f"corrupt {name} ({where}: damaged data)") from error

        def need(number: int) -> int:
            # What page(number) and its checking take, from the frame's header alone (0 when
            # it cannot be reached: page() then gives the reason).
            try:
                if frames > 1:
                    image.seek(number - 1)
            except (OSError, SyntaxError, ValueError, EOFError):
                return 0
            cols, rows = image.size
            return _raster_memory(image) + rows * cols * CHECK_BYTES_PER_PIXEL

        page.need = need
        yield frames, page


@contextlib.contextmanager
def _pdf(path: Path, dpi: Optional[int],
         limits: Limits) -> Iterator[tuple[int, Callable[[int], object]]]:
    from PIL import Image

    _fitz()  # the package's hint, before any child is started
    from ._pdf_child import LocalRenderer, Renderer

    renderer = LocalRenderer(path, limits) if limits.timeout is None else Renderer(path, limits)
    with renderer:

        def page(number: int, keep: bool = True) -> object:
            # What the page draws is read by the renderer too (in its child process): MuPDF's
            # view of a hostile page can take as long as drawing it.
            info, samples = renderer.read(number, dpi)
            mode = "L" if info["channels"] == 1 else "RGB"
            image = Image.frombytes(mode, (info["cols"], info["rows"]), samples)
            image.info.update(velmora_source=info["source"], dpi=(info["dpi"], info["dpi"]))
            return image

        def need(number: int) -> int:
            # The page's size is known only to the child that reads it (held there to the
            # limits): an A4 page at the dpi asked for, or at 300, as its samples come back and
            # are checked here.
            scale = (dpi or 300) / 72
            pixels = int(595 * scale) * int(842 * scale)
            return pixels * (9 + CHECK_BYTES_PER_PIXEL)

        page.need = need
        yield renderer.pages, page


def _fitz():
    try:
        import fitz
    except ImportError as error:
        raise ImportError(PDF_PACKAGE_HINT) from error
    return fitz
