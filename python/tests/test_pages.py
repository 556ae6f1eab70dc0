"""open_pages reads every page of PNG, JPEG, TIFF and PDF files, by content, numbered from 1."""

from __future__ import annotations

import sys

import numpy as np
import pytest
from PIL import Image

import page_files as files
from velmora_ocr_core import Limits, open_pages, to_array



def test_single_page_files(tmp_path):
    page = files.gray_pages(1)[0]
    png = files.write_png(tmp_path / "page.png", page)
    jpeg = tmp_path / "photo.tif"  # a JPEG under a misleading name: the content decides
    Image.fromarray(np.dstack([page] * 3)).save(jpeg, format="JPEG")
    ((number, image),) = list(open_pages(png))
    assert number == 1
    np.testing.assert_array_equal(to_array(image), page)
    ((number, image),) = list(open_pages(jpeg))
    assert (number, image.mode, image.size) == (1, "RGB", (320, 240))
    assert np.abs(to_array(image)[..., 1].astype(int) - page).mean() < 8  # lossy, but this page


@pytest.mark.parametrize("compression, bilevel", [
    pytest.param("tiff_lzw", False, id="lzw-gray"),
    pytest.param("tiff_adobe_deflate", False, id="deflate-gray"),
    pytest.param("group4", True, id="g4-bilevel"),
])
def test_every_page_of_a_tiff(tmp_path, compression, bilevel):
    pages = files.gray_pages(3)
    if bilevel:
        pages = [np.where(page > 100, 255, 0).astype(np.uint8) for page in pages]
        written = [Image.fromarray(page).convert("1") for page in pages]
        written[0].save(tmp_path / "scan.tif", save_all=True, append_images=written[1:],
                        compression=compression)
        path = tmp_path / "scan.tif"
    else:
        path = files.write_tiff(tmp_path / "scan.tif", pages, compression)
    read = list(open_pages(path))
    assert [number for number, _ in read] == [1, 2, 3]
    for (_, image), page in zip(read, pages):
        np.testing.assert_array_equal(to_array(image), page)


def test_pdf_pages_are_rendered_at_the_dpi(tmp_path):
    pdf = files.write_pdf(tmp_path / "doc.pdf", [(72, 144), (144, 72)])
    read = list(open_pages(pdf, dpi=100))
    assert [(number, image.mode, image.size) for number, image in read] == [
        (1, "RGB", (100, 200)), (2, "RGB", (200, 100))]
    pixels = to_array(read[1][1])
    assert (pixels[:40, :40] == 0).all() and (pixels[60:, 60:] == 255).all()
    assert [image.size for _, image in open_pages(pdf)] == [(300, 600), (600, 300)]


def test_pdf_without_pymupdf_names_the_package(tmp_path, monkeypatch):
    pdf = files.write_pdf(tmp_path / "doc.pdf", [(72, 72)])
    monkeypatch.setitem(sys.modules, "fitz", None)  # import fitz now fails
    with pytest.raises(ImportError, match="python3-fitz"):
        list(open_pages(pdf))


def test_damaged_page_raises_when_reached(tmp_path):
    damaged = files.write_damaged(tmp_path / "cut.png")
    with pytest.raises(OSError):
        list(open_pages(damaged))


def test_damaged_files_are_named_in_the_tools_words(tmp_path):
    from velmora_ocr_core import CorruptImageError

    page = files.gray_pages(1)[0]
    Image.fromarray(np.dstack([page] * 3)).save(tmp_path / "photo.jpg", quality=90)
    jpeg = (tmp_path / "photo.jpg").read_bytes()
    (tmp_path / "cut.jpg").write_bytes(jpeg[: len(jpeg) // 2])
    (tmp_path / "header.png").write_bytes(b"\x89PNG\r\n\x1a\n" + b"\0" * 40)
    cases = [(files.write_damaged(tmp_path / "cut.png"), "corrupt PNG (pixels: damaged data)"),
             (tmp_path / "cut.jpg", "corrupt JPEG (pixels: damaged data)"),
             (tmp_path / "header.png", "corrupt PNG (cannot read its header)")]
    for path, words in cases:
        with pytest.raises(CorruptImageError) as raised:
            list(open_pages(path))
        assert str(raised.value) == words
        assert "truncated" not in str(raised.value)


@pytest.mark.parametrize("dpi", [0, -5, 7.5, True])
def test_bad_dpi(tmp_path, dpi):
    png = files.write_png(tmp_path / "page.png", files.gray_pages(1)[0])
    with pytest.raises(ValueError, match="dpi must be a positive integer"):
        list(open_pages(png, dpi=dpi))


def test_a_huge_pdf_page_is_refused_before_it_is_rendered(tmp_path):
    # 14,400 points at 300 dpi: 60,000 x 60,000 pixels, 10.8 GB as a pixmap.
    pdf = files.write_pdf(tmp_path / "poster.pdf", [(14400, 14400), (72, 72)])
    pages = open_pages(pdf)
    with pytest.raises(ValueError, match=r"image of 60000 x 60000 pixels is over the limit of "
                                         r"300000000 pixels \(--max-pixels\)"):
        next(pages)
    # The child renders on: the next page of a new walk is there.
    assert [image.size for _, image in open_pages(pdf, dpi=10, limits=Limits(timeout=None))] == [
        (2000, 2000), (10, 10)]


def test_only_regular_files_are_opened(tmp_path):
    import os

    os.mkfifo(tmp_path / "pipe.png")
    with pytest.raises(ValueError, match=r"is a FIFO \(named pipe\), not a regular file"):
        list(open_pages(tmp_path / "pipe.png"))
    with pytest.raises(ValueError, match="is a directory"):
        list(open_pages(tmp_path))
