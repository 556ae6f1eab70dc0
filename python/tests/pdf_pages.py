"""One-page PDF files that draw an image as a scanner or an office program would: the image's
dictionary and encoded data as given, placed by a content stream, optionally with text (the
same fixtures as the tool's tests/tools/pdf_fixture.h)."""

from __future__ import annotations

import io
import zlib
from pathlib import Path

import numpy as np
from PIL import Image


def pdf_bytes(content: bytes, image_dict: bytes, image_data: bytes, width: float = 612,
              height: float = 792, rotate: int = 0) -> bytes:
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %.4f %.4f] /Rotate %d /Contents 4 0 R "
        b"/Resources << /XObject << /Im0 5 0 R >> /Font << /F1 6 0 R >> >> >>"
        % (width, height, rotate),
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /Type /XObject /Subtype /Image " + image_dict + b" /Length %d >>\nstream\n"
        % len(image_data) + image_data + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for at in offsets:
        out += b"%010d 00000 n \n" % at
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def write(path: Path, content: str, image_dict: str, image_data: bytes, width: float = 612,
          height: float = 792, rotate: int = 0) -> Path:
    path.write_bytes(pdf_bytes(content.encode(), image_dict.encode(), image_data, width, height,
                               rotate))
    return path


def gray_dict(rows: int, cols: int) -> str:
    return (f"/Width {cols} /Height {rows} /ColorSpace /DeviceGray /BitsPerComponent 8 "
            "/Filter /FlateDecode")


def flate(pixels: np.ndarray) -> bytes:
    return zlib.compress(np.ascontiguousarray(pixels).tobytes())


def g4(bilevel: np.ndarray, tmp: Path) -> bytes:
    """The CCITT G4 data of a page of 0 and 255, as libtiff (through Pillow) encodes it."""
    Image.fromarray(bilevel).convert("1").save(tmp, compression="group4")
    from PIL import TiffImagePlugin  # noqa: F401  (the tags below)

    with Image.open(tmp) as image:
        offset = image.tag_v2[273][0]
        size = image.tag_v2[279][0]
    return tmp.read_bytes()[offset:offset + size]


def jpeg(pixels: np.ndarray) -> bytes:
    out = io.BytesIO()
    Image.fromarray(pixels).save(out, format="JPEG", quality=90)
    return out.getvalue()
