"""PDF pages at their own resolution, as the velmora-ocr tool reads them: a scanned page's one
image at its pixels whatever its codec and placement, other pages rendered at their largest
image's resolution or at 300 dpi, a dpi given forcing every page."""

from __future__ import annotations

import numpy as np
import pytest

import fixture_images as images
import pdf_pages as pdf
from velmora_ocr_core import open_pages, to_array

fitz = pytest.importorskip("fitz")

PAGE = images.page()  # 240 x 320 gray
ROWS, COLS = PAGE.shape
BLACK_WHITE = np.where(PAGE < 128, 0, 255).astype(np.uint8)
AT_96 = f"{COLS * 0.75} 0 0 {ROWS * 0.75} 0 0 cm"  # 96 pixels per inch


def read(path, dpi=None):
    ((number, image),) = list(open_pages(path, dpi=dpi))
    return image


def scan(tmp_path, name, image_dict, data):
    return pdf.write(tmp_path / name, f"q {AT_96} /Im0 Do Q", image_dict, data,
                     COLS * 0.75, ROWS * 0.75)


def codec_cases(tmp_path):
    colour = np.dstack([PAGE, 255 - PAGE, PAGE // 2])
    g4 = pdf.g4(255 - BLACK_WHITE, tmp_path / "g4.tif")  # Pillow writes 0 bits for black
    size = f"/Width {COLS} /Height {ROWS} "
    jpeg = pdf.jpeg(PAGE)
    bits = np.packbits(PAGE < 128, axis=1).tobytes()
    return [
        ("flate-gray", pdf.gray_dict(ROWS, COLS), pdf.flate(PAGE), PAGE),
        ("flate-rgb", size + "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode",
         pdf.flate(colour), colour),
        ("1-bit-decode-inverted", size + "/ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]",
         bits, BLACK_WHITE),
        ("ccitt-g4", size + "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode "
         f"/DecodeParms << /K -1 /Columns {COLS} >>", g4, BLACK_WHITE),
        ("ccitt-g4-mask", size + "/ImageMask true /Filter /CCITTFaxDecode "
         f"/DecodeParms << /K -1 /Columns {COLS} >>", g4, BLACK_WHITE),
        ("jpeg", size + "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode", jpeg,
         None),
    ]


def test_a_scan_is_read_at_its_own_pixels_whatever_its_codec(tmp_path):
    for name, image_dict, data, expected in codec_cases(tmp_path):
        path = scan(tmp_path, name + ".pdf", image_dict, data)
        image = read(path)
        assert image.info["velmora_source"] == "image", name
        assert image.info["dpi"] == pytest.approx((96, 96)), name
        pixels = to_array(image)
        if expected is None:  # JPEG: the decoder's pixels, at the JPEG's size
            assert pixels.shape == PAGE.shape and np.abs(pixels.astype(int) - PAGE).mean() < 3
        else:
            np.testing.assert_array_equal(pixels, expected, err_msg=name)
        rendered = read(path, dpi=96)
        assert rendered.info["velmora_source"] == "rendered"
        assert rendered.size == image.size, name


@pytest.mark.parametrize("placement, width, height, rotate, turned", [
    pytest.param("120 0 0 90 0 0 cm", 120, 90, 0, False, id="upright"),
    pytest.param("120 0 0 90 0 0 cm", 120, 90, 90, True, id="page-turned-90"),
    pytest.param("120 0 0 90 0 0 cm", 120, 90, 180, False, id="page-turned-180"),
    pytest.param("120 0 0 90 0 0 cm", 120, 90, 270, True, id="page-turned-270"),
    pytest.param("120 0 0 -90 0 90 cm", 120, 90, 0, False, id="mirrored-top-to-bottom"),
    pytest.param("-120 0 0 90 120 0 cm", 120, 90, 0, False, id="mirrored-left-to-right"),
    pytest.param("0 120 -90 0 90 0 cm", 90, 120, 0, True, id="image-turned"),
    pytest.param("0 -120 90 0 0 120 cm", 90, 120, 90, False, id="image-and-page-turned"),
])
def test_turned_scans_are_shown_as_the_renderer_shows_them(tmp_path, placement, width, height,
                                                           rotate, turned):
    part = PAGE[30:150, 20:180].copy()  # 120 x 160, without symmetry
    part[0, 0] = 0
    path = pdf.write(tmp_path / "turned.pdf", f"q {placement} /Im0 Do Q", pdf.gray_dict(120, 160),
                     pdf.flate(part), width, height, rotate)
    image = read(path)
    assert image.info["velmora_source"] == "image"
    assert image.size == ((120, 160) if turned else (160, 120))
    rendered = to_array(read(path, dpi=96)).mean(axis=2)
    assert np.abs(to_array(image).astype(float) - rendered).mean() < 4


@pytest.mark.parametrize("content, source, dpi, cols", [
    pytest.param(f"q {AT_96} /Im0 Do Q BT 3 Tr /F1 12 Tf 10 10 Td (hidden) Tj ET", "image", 96,
                 COLS, id="invisible-text-layer"),
    pytest.param(f"q {AT_96} /Im0 Do Q BT /F1 12 Tf 10 10 Td (PAID) Tj ET", "rendered", 96, COLS,
                 id="visible-stamp"),
    pytest.param(f"q {AT_96} /Im0 Do Q 0 0 m 100 100 l S", "rendered", 96, COLS, id="drawn-line"),
    pytest.param(f"q {COLS * 0.12} 0 0 {ROWS * 0.12} 0 0 cm /Im0 Do Q 0 0 m 5 5 l S", "rendered",
                 600, 2000, id="capped-at-600"),
    pytest.param(f"q {COLS * 3} 0 0 {ROWS * 3} 0 0 cm /Im0 Do Q 0 0 m 5 5 l S", "rendered", 72,
                 240, id="raised-to-72"),
])
def test_other_pages_are_rendered_at_their_largest_images_resolution(tmp_path, content, source,
                                                                     dpi, cols):
    path = pdf.write(tmp_path / "mixed.pdf", content, pdf.gray_dict(ROWS, COLS), pdf.flate(PAGE),
                     COLS * 0.75, ROWS * 0.75)
    image = read(path)
    assert image.info["velmora_source"] == source
    assert image.info["dpi"][0] == pytest.approx(dpi)
    assert image.size[0] == cols


def test_a_dpi_given_renders_every_page(tmp_path):
    path = scan(tmp_path, "scan.pdf", pdf.gray_dict(ROWS, COLS), pdf.flate(PAGE))
    image = read(path, dpi=300)
    assert (image.info["velmora_source"], image.size) == ("rendered", (1000, 750))


def test_a_scans_image_is_held_to_the_limits_before_it_is_decoded(tmp_path):
    from velmora_ocr_core import Limits

    # A few bytes of Flate data that claim 20,000 x 16,000 samples: refused from the size.
    claims = scan(tmp_path, "claims.pdf", pdf.gray_dict(16000, 20000), pdf.flate(PAGE))
    with pytest.raises(ValueError, match=r"image of 20000 x 16000 pixels is over the limit of "
                                         r"300000000 pixels \(--max-pixels\)"):
        read(claims)
    path = scan(tmp_path, "scan.pdf", pdf.gray_dict(ROWS, COLS), pdf.flate(PAGE))
    small = Limits(max_pixels=ROWS * COLS - 1)
    with pytest.raises(ValueError, match=f"image of {COLS} x {ROWS} pixels is over the limit"):
        list(open_pages(path, limits=small))
    # Rendered pages come from the child at the page's own resolution, within the same limits.
    ((_, image),) = list(open_pages(path, limits=Limits(max_pixels=ROWS * COLS)))
    assert image.info["velmora_source"] == "image"
    ((_, rendered),) = list(open_pages(path, dpi=48, limits=Limits(max_pixels=ROWS * COLS)))
    assert (rendered.info["velmora_source"], rendered.size) == ("rendered", (COLS // 2, ROWS // 2))
