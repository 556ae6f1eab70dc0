"""open_pages: every page of an image file; PDF pages at their own resolution or a given one.

A PDF page is read through PyMuPDF as the velmora-ocr tool reads it through libqpdf: a page that
is one image and nothing else visible (a scanned page, with or without an invisible text layer)
gives that image's own pixels, decoded without resampling and turned as the page shows it; a
page with images and other content is rendered at the resolution of its largest image (72 to
600 dpi); a page of text and vector graphics at 300 dpi. A dpi given renders every page at it.
Each page image says how it was obtained in ``image.info``: ``"velmora_source"`` is ``"image"``
or ``"rendered"`` and ``"dpi"`` the resolution (the image's own, or the rendering's).
"""

from __future__ import annotations

import contextlib
import math
import os
from collections.abc import Iterator
from typing import Callable, Optional, Union

PDF_MAGIC = b"%PDF-"
# The formats the velmora-ocr tool reads, by their first bytes (as the tool tells them apart).
RASTER_MAGIC = (b"\x89PNG", b"\xff\xd8\xff", b"II*\x00", b"MM\x00*", b"II+\x00", b"MM\x00+",
                b"BM") + tuple(b"P%d" % n for n in range(1, 8))
NOT_AN_IMAGE = "not a PNG, JPEG, TIFF, PDF, WebP, BMP or PNM image (unsupported or corrupt file)"
# PDF pages as the tool reads them: text pages at TEXT_DPI, mixed pages at their largest image's
# resolution within these bounds.
TEXT_DPI = 300
MIN_IMAGE_DPI = 72
MAX_IMAGE_DPI = 600


class CorruptImageError(OSError):
    """A file whose header or pixels cannot be decoded; the message is the velmora-ocr tool's
    ("corrupt JPEG (pixels: damaged data)")."""
PDF_PACKAGE_HINT = (
    "reading PDF files needs PyMuPDF (the module fitz): on Debian install python3-fitz, "
    "elsewhere pip install PyMuPDF"
)

Path = Union[str, os.PathLike]


def open_pages(path: Path, dpi: Optional[int] = None) -> Iterator[tuple[int, object]]:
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
    """
    with document(path, dpi) as (count, page):
        for number in range(1, count + 1):
            yield number, page(number)


@contextlib.contextmanager
def document(path: Path, dpi: Optional[int] = None
             ) -> Iterator[tuple[int, Callable[[int], object]]]:
    """The file opened once: its page count and a function that decodes page N (from 1).

    page(N) gives an image of its own; page(N, keep=False) may give the file's own image,
    valid only until the next call and while the file is open (no copy of the pixels).
    """
    if dpi is not None and (isinstance(dpi, bool) or not isinstance(dpi, int) or dpi < 1):
        raise ValueError(f"dpi must be a positive integer or None, got {dpi!r}")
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
def _raster(path: Path, dpi: Optional[int]) -> Iterator[tuple[int, Callable[[int], object]]]:
    from PIL import Image, UnidentifiedImageError

    with open(path, "rb") as file:
        name = _format_name(file.read(12))
    try:
        opened = Image.open(path)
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
                if keep:
                    return image.copy()  # decodes this frame; the copy outlives the file
                image.load()
                return image
            except (OSError, SyntaxError, ValueError, EOFError) as error:
                raise CorruptImageError(f"corrupt {name} ({where}: damaged data)") from error

        yield frames, page


@contextlib.contextmanager
def _pdf(path: Path, dpi: Optional[int]) -> Iterator[tuple[int, Callable[[int], object]]]:
    fitz = _fitz()
    try:
        opened = fitz.open(os.fspath(path))
    except RuntimeError as error:
        raise CorruptImageError("corrupt PDF (cannot read its header)") from error
    with opened as pdf:

        def page(number: int, keep: bool = True) -> object:
            try:
                return _pdf_page(fitz, pdf, pdf.load_page(number - 1), dpi)
            except RuntimeError as error:
                raise CorruptImageError(f"corrupt PDF (page {number}: damaged data)") from error

        yield pdf.page_count, page


def _rendered(fitz, page, dpi: float) -> object:
    from PIL import Image

    zoom = dpi / 72  # a matrix, since get_pixmap's dpi takes whole numbers only
    pixmap = page.get_pixmap(matrix=fitz.Matrix(zoom, zoom), colorspace=fitz.csRGB, alpha=False)
    image = Image.frombytes("RGB", (pixmap.width, pixmap.height), pixmap.samples)
    image.info.update(velmora_source="rendered", dpi=(dpi, dpi))
    return image


def _axis(x: float, y: float, scale: float) -> tuple[int, int]:
    """The direction (x, y) as signs along the page's axes, (0, 0) when it is not along one."""
    tiny = 1e-9 * scale
    sx = 0 if abs(x) <= tiny else (1 if x > 0 else -1)
    sy = 0 if abs(y) <= tiny else (1 if y > 0 else -1)
    return (sx, sy) if (sx == 0) != (sy == 0) else (0, 0)


def _pdf_page(fitz, pdf, page, dpi: Optional[int]) -> object:
    """One page as the tool reads it (see the module's text)."""
    import numpy as np
    from PIL import Image

    if dpi is not None:
        return _rendered(fitz, page, dpi)
    images = [i for i in page.get_image_info(xrefs=True) if i["width"] > 0 and i["height"] > 0]
    if not images:
        return _rendered(fitz, page, TEXT_DPI)

    def area(info) -> float:
        a, b, c, d = info["transform"][:4]
        return abs(a * d - b * c)

    largest = max(images, key=area)
    a, b, c, d = largest["transform"][:4]
    # The transform maps the image's unit square (its first row and column at 0, 0) to the
    # unrotated page, y down; the page's rotation then turns it as shown.
    rotation = page.rotation_matrix
    across = (a * rotation.a + b * rotation.c, a * rotation.b + b * rotation.d)
    down = (c * rotation.a + d * rotation.c, c * rotation.b + d * rotation.d)
    wide, tall = math.hypot(a, b) / 72, math.hypot(c, d) / 72
    own = max(largest["width"] / wide, largest["height"] / tall) if wide and tall else 0
    render_dpi = min(max(own, MIN_IMAGE_DPI), MAX_IMAGE_DPI) if own else TEXT_DPI
    visible_text = any(span["type"] != 3 and span.get("opacity", 1) > 0
                       for span in page.get_texttrace())
    only_image = (len(images) == 1 and largest["xref"] > 0 and not page.get_drawings()
                  and not visible_text)
    scale = abs(a) + abs(b) + abs(c) + abs(d)
    col_axis, row_axis = _axis(*across, scale), _axis(*down, scale)
    aligned = col_axis != (0, 0) and row_axis != (0, 0) and (col_axis[0] == 0) == (row_axis[1] == 0)
    if not (only_image and aligned and own):
        return _rendered(fitz, page, render_dpi)
    pixmap = fitz.Pixmap(pdf, largest["xref"])
    if pixmap.colorspace is None:
        # An image mask: its samples say where the page is painted (black).
        pixels = 255 - np.frombuffer(pixmap.samples, np.uint8).reshape(pixmap.height,
                                                                     pixmap.width)
    elif pixmap.alpha:
        return _rendered(fitz, page, render_dpi)  # a masked image: as it shows over the page
    else:
        if pixmap.colorspace.n not in (1, 3):
            pixmap = fitz.Pixmap(fitz.csRGB, pixmap)
        channels = pixmap.n
        pixels = np.frombuffer(pixmap.samples, np.uint8).reshape(pixmap.height, pixmap.width,
                                                                 channels)
        if channels == 1:
            pixels = pixels[..., 0]
    # Turned and mirrored as the page shows it: columns along col_axis, rows along row_axis.
    if col_axis[0] == 0:
        pixels = np.swapaxes(pixels, 0, 1)  # columns run down the page: rows and columns swap
        col_axis, row_axis = row_axis, col_axis
    if col_axis[0] < 0:
        pixels = pixels[:, ::-1]
    if row_axis[1] < 0:
        pixels = pixels[::-1]
    image = Image.fromarray(np.ascontiguousarray(pixels))
    image.info.update(velmora_source="image", dpi=(own, own))
    return image


def _fitz():
    try:
        import fitz
    except ImportError as error:
        raise ImportError(PDF_PACKAGE_HINT) from error
    return fitz
