#!/usr/bin/env python3
"""Hostile image files at small scale, for the tool's end-to-end tests and as fuzz seeds.

    hostile_files.py OUTDIR [NAME...]

writes each named file (all of them by default) into OUTDIR:

  many-pages.tif      10,001 pages of 1 x 1 gray (a page count libvips clamps to 1 from
                      10,000 on); the last page is black, the others white
  pages-N.tif         N pages of 8 x 8 (N = 1000, 4000, 10000; for the benchmark only, when named)
  pages-N.pdf         N one-inch pages (the same N, also when named only)
  truncated-eoi.jpg   a baseline JPEG whose scan stops halfway, then an EOI marker
  progressive.jpg     a progressive 1600 x 1600 RGB JPEG (its decoder holds every coefficient)
  baseline.jpg        the same picture, baseline
  truncated-iend.png  a PNG whose image data stops halfway, then an IEND chunk
  deep-state.pdf      a one-inch page of 2,000,000 q operators (a few kB of Deflate): each
                      saves the graphics state, so rendering it takes gigabytes
  nested-forms.pdf    forms nested eight deep, each drawing the next ten times: 10^8 fills
  locked.pdf          a page behind a user password (RC4, 40 bits)
  blank.pdf           a good one-inch white page

JPEG files need Pillow; the rest is written with the standard library alone.
"""
from __future__ import annotations

import hashlib
import io
import os
import struct
import sys
import zlib


def tiff(pages: int, side: int = 1, last_black: bool = True) -> bytes:
    """A little-endian TIFF of `pages` directories, each side x side 8-bit gray, uncompressed."""
    out = bytearray(b"II*\x00" + struct.pack("<I", 8))
    entries = 8
    ifd_size = 2 + entries * 12 + 4
    for page in range(pages):
        ifd_at = len(out)
        data_at = ifd_at + ifd_size
        value = 0 if (last_black and page == pages - 1) else 255
        next_at = data_at + side * side if page + 1 < pages else 0

        def entry(tag, kind, count, number):
            return struct.pack("<HHII", tag, kind, count, number)

        ifd = struct.pack("<H", entries)
        ifd += entry(256, 3, 1, side)  # width
        ifd += entry(257, 3, 1, side)  # length
        ifd += entry(258, 3, 1, 8)  # bits per sample
        ifd += entry(259, 3, 1, 1)  # no compression
        ifd += entry(262, 3, 1, 1)  # min-is-black
        ifd += entry(273, 4, 1, data_at)  # strip offset
        ifd += entry(278, 3, 1, side)  # rows per strip
        ifd += entry(279, 4, 1, side * side)  # strip bytes
        ifd += struct.pack("<I", next_at)
        out += ifd + bytes([value]) * (side * side)
    return bytes(out)


def _chunk(kind: bytes, data: bytes) -> bytes:
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def truncated_png(side: int = 256) -> bytes:
    rows = b"".join(b"\x00" + bytes((x * 7 + y) & 255 for x in range(side)) for y in range(side))
    data = zlib.compress(rows, 1)
    head = _chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 0, 0, 0, 0))
    return b"\x89PNG\r\n\x1a\n" + head + _chunk(b"IDAT", data[: len(data) // 2]) + _chunk(b"IEND", b"")


def _picture(side: int):
    from PIL import Image

    image = Image.new("RGB", (side, side), "white")
    pixels = image.load()
    for y in range(0, side, 3):
        for x in range(side):
            pixels[x, y] = ((x * 5) & 255, (y * 3) & 255, ((x ^ y) * 7) & 255)
    return image


def jpeg(side: int, progressive: bool) -> bytes:
    buffer = io.BytesIO()
    _picture(side).save(buffer, "JPEG", quality=90, progressive=progressive)
    return buffer.getvalue()


def truncated_jpeg() -> bytes:
    """The scan cut halfway and an EOI marker after it: a whole file by its markers."""
    whole = jpeg(256, False)
    scan = whole.index(b"\xff\xda")
    cut = scan + (len(whole) - scan) // 2
    return whole[:cut] + b"\xff\xd9"


def pdf(objects: list[bytes], trailer: bytes = b"") -> bytes:
    """A PDF of the objects (numbered from 1, the first the catalog) with its xref table."""
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for at in offsets:
        out += b"%010d 00000 n \n" % at
    out += b"trailer\n<< /Size %d /Root 1 0 R %s>>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, trailer, xref)
    return bytes(out)


def _stream(content: bytes, extra: bytes = b"", deflate: bool = False) -> bytes:
    if deflate:
        content = zlib.compress(content, 9)
        extra += b" /Filter /FlateDecode"
    return b"<< /Length %d%s >>\nstream\n" % (len(content), extra) + content + b"\nendstream"


def _page(resources: bytes, contents: int = 4, size: int = 72) -> bytes:
    return (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents %d 0 R "
            b"/Resources %s >>" % (size, size, contents, resources))


def blank_pdf() -> bytes:
    return pdf([b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                _page(b"<< >>"), _stream(b"1 g 0 0 72 72 re f\n")])


def pages_pdf(pages: int) -> bytes:
    """`pages` one-inch pages sharing one content stream (a black square on white)."""
    kids = b" ".join(b"%d 0 R" % (4 + n) for n in range(pages))
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % pages,
               _stream(b"1 g 0 0 72 72 re f 0 g 18 18 36 36 re f\n")]
    page = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] /Contents 3 0 R "
            b"/Resources << >> >>")
    return pdf(objects + [page] * pages)


def deep_state_pdf(saves: int = 2_000_000) -> bytes:
    return pdf([b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                _page(b"<< >>"), _stream(b"q " * saves + b"0 g 0 0 36 36 re f\n", deflate=True)])


def nested_forms_pdf(depth: int = 8, fan: int = 10) -> bytes:
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               _page(b"<< /XObject << /F 5 0 R >> >>"), _stream(b"/F Do\n")]
    for level in range(depth):
        number = 5 + level
        if level + 1 < depth:
            body = b"/F Do " * fan
            resources = b" /Resources << /XObject << /F %d 0 R >> >>" % (number + 1)
        else:
            body, resources = b"0.5 g 0 0 72 72 re f", b""
        objects.append(_stream(body, b" /Type /XObject /Subtype /Form /BBox [0 0 72 72]" +
                               resources))
    return pdf(objects)


def _rc4(key: bytes, data: bytes) -> bytes:
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 255
        s[i], s[j] = s[j], s[i]
    out = bytearray()
    i = j = 0
    for byte in data:
        i = (i + 1) & 255
        j = (j + s[i]) & 255
        s[i], s[j] = s[j], s[i]
        out.append(byte ^ s[(s[i] + s[j]) & 255])
    return bytes(out)


def locked_pdf(user: bytes = b"secret", owner: bytes = b"owner") -> bytes:
    """Standard security handler, revision 2 (40-bit RC4): opening needs the user password."""
    pad = bytes.fromhex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A")
    file_id = b"0123456789abcdef"
    permissions = -4
    o = _rc4(hashlib.md5((owner + pad)[:32]).digest()[:5], (user + pad)[:32])
    key = hashlib.md5((user + pad)[:32] + o + struct.pack("<i", permissions) + file_id).digest()[:5]
    u = _rc4(key, pad)

    def hexed(data: bytes) -> bytes:
        return b"<" + data.hex().encode() + b">"

    def object_key(number: int) -> bytes:
        return hashlib.md5(key + struct.pack("<I", number)[:3] + b"\x00\x00").digest()[:10]

    content = _rc4(object_key(4), b"0 g 0 0 36 36 re f\n")
    encrypt = (b"<< /Filter /Standard /V 1 /R 2 /Length 40 /O " + hexed(o) + b" /U " + hexed(u) +
               b" /P %d >>" % permissions)
    return pdf([b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                _page(b"<< >>"), b"<< /Length %d >>\nstream\n" % len(content) + content +
                b"\nendstream", encrypt],
               trailer=b"/Encrypt 5 0 R /ID [" + hexed(file_id) + hexed(file_id) + b"] ")


WRITERS = {
    "many-pages.tif": lambda: tiff(10001),
    "truncated-eoi.jpg": truncated_jpeg,
    "progressive.jpg": lambda: jpeg(1600, True),
    "baseline.jpg": lambda: jpeg(1600, False),
    "truncated-iend.png": truncated_png,
    "deep-state.pdf": deep_state_pdf,
    "nested-forms.pdf": nested_forms_pdf,
    "locked.pdf": locked_pdf,
    "blank.pdf": blank_pdf,
}
ON_REQUEST = {f"pages-{n}.tif": (lambda n=n: tiff(n, 8, False)) for n in (1000, 4000, 10000)}
ON_REQUEST.update({f"pages-{n}.pdf": (lambda n=n: pages_pdf(n)) for n in (1000, 4000, 10000)})


def main(argv: list[str]) -> int:
    if not argv:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    folder, names = argv[0], argv[1:] or list(WRITERS)
    os.makedirs(folder, exist_ok=True)
    for name in names:
        writer = WRITERS.get(name) or ON_REQUEST.get(name)
        if writer is None:
            print(f"hostile_files.py: unknown file {name}", file=sys.stderr)
            return 2
        try:
            data = writer()
        except ImportError:
            print(f"hostile_files.py: {name} needs Pillow, not written", file=sys.stderr)
            continue
        with open(os.path.join(folder, name), "wb") as file:
            file.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
