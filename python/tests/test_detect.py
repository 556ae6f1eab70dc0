"""detect_defects against hand-computed records and against direct calls of the C API."""

from __future__ import annotations

import dataclasses

import numpy as np
import pytest

import fixture_images as images
from velmora_ocr_core import Defect, DefectKind, Mode, detect_defects

NOISE, DARK, BLUR, BRIGHT = 1, 2, 3, 4

# The records of images.page in the all-kinds mode, detector by detector.
PAGE_RECORDS = [(NOISE, 199, 99, 2, 2), (DARK, 40, 40, 20, 20), (BLUR, 0, 0, 320, 240),
                (BRIGHT, 250, 150, 10, 10)]

# (image, mode, expected records as (kind, x, y, width, height)) worked out by hand from the
# detectors' rules; width and height are right - left and bottom - top.
KNOWN = [
    pytest.param(images.noise_pair, Mode.NOISE, [(NOISE, 1, 1, 2, 2), (NOISE, 3, 1, 2, 2)],
                 id="noise-pair"),
    pytest.param(images.dark_square, Mode.DARK, [(DARK, 20, 20, 20, 20)], id="dark-square"),
    pytest.param(images.bright_block, Mode.BRIGHT, [(BRIGHT, 0, 0, 10, 10)], id="bright-block"),
    pytest.param(images.flat, Mode.BLUR, [(BLUR, 0, 0, 60, 40)], id="flat-blurred"),
    pytest.param(images.empty, Mode.BLUR, [(BLUR, 0, 0, 7, 0)], id="empty-blurred"),
    pytest.param(images.page, Mode.ALL, PAGE_RECORDS, id="page-all-kinds"),
    pytest.param(images.page, 1000, PAGE_RECORDS, id="page-int-mode-1000"),
    pytest.param(images.page, 2, [(DARK, 40, 40, 20, 20)], id="page-int-mode-2"),
    pytest.param(images.page, 100, [], id="page-mode-100-runs-nothing"),
    pytest.param(images.textured, Mode.BLUR, [], id="textured-sharp"),
]


def as_tuples(defects: list[Defect]) -> list[tuple[int, int, int, int, int]]:
    return [(int(d.kind), d.x, d.y, d.width, d.height) for d in defects]


@pytest.mark.parametrize("fmt", images.FORMATS)
@pytest.mark.parametrize("make, mode, expected", KNOWN)
def test_known_records(make, mode, expected, fmt):
    defects = detect_defects(images.in_format(make(), fmt), mode)
    assert defects == [Defect(DefectKind(k), x, y, w, h) for k, x, y, w, h in expected]
    assert all(type(d.kind) is DefectKind for d in defects)


MAKERS = [images.noise_pair, images.dark_square, images.bright_block, images.flat, images.empty,
          images.page, images.speckled, images.textured]
MODES = [-1, 0, 1, 2, 3, 4, 5, 100, 101, 2**31 - 1]


@pytest.mark.parametrize("fmt", images.FORMATS)
@pytest.mark.parametrize("make", MAKERS, ids=lambda make: make.__name__)
def test_equals_c_api_in_every_mode(c_api, make, fmt):
    image = images.in_format(make(), fmt)
    for mode in MODES:
        assert as_tuples(detect_defects(image, mode)) == c_api.detect(image, mode), mode


def _views():
    page = images.page()
    rgb = images.in_format(page, "rgb")
    wide = np.zeros(page.shape + (6,), np.uint8)
    wide[..., :4] = images.in_format(page, "rgba")
    return [
        pytest.param(page[::2, ::2], id="gray-every-other-pixel"),
        pytest.param(np.asfortranarray(images.speckled()), id="gray-fortran-order"),
        pytest.param(page.T, id="gray-transposed"),
        pytest.param(rgb[:, ::-1], id="rgb-mirrored"),
        pytest.param(rgb[..., ::-1], id="rgb-channels-reversed"),
        pytest.param(wide[..., :4], id="rgba-from-wider-pixels"),
        pytest.param(np.asfortranarray(images.in_format(images.speckled(), "rgba")),
                     id="rgba-fortran-order"),
    ]


@pytest.mark.parametrize("view", _views())
def test_non_contiguous_input_is_copied(c_api, view):
    assert not view.flags.c_contiguous
    before = view.copy()
    expected = c_api.detect(np.ascontiguousarray(view), Mode.ALL)
    assert expected, "the fixture should show some defect"
    assert as_tuples(detect_defects(view)) == expected
    np.testing.assert_array_equal(view, before)


def test_read_only_input_is_accepted():
    image = images.page()
    image.flags.writeable = False
    assert len(detect_defects(image)) == 4


def test_defects_are_frozen():
    defect = detect_defects(images.noise_pair(), Mode.NOISE)[0]
    with pytest.raises(dataclasses.FrozenInstanceError):
        defect.x = 5
