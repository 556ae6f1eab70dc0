"""The phone-capture geometry: known projective maps recovered and applied, the camera's
keystone, the spine curl and its inverse, and words followed through a warp to where their ink
lands."""

import numpy as np
import pytest
from scipy import ndimage

import typeset
import warp

KNOWN = np.array([[0.9, 0.12, 14.0], [-0.05, 1.1, 17.0], [2e-4, -3e-4, 1.0]])


def test_four_points_give_the_map_back_and_other_points_follow():
    src = np.array([[0, 0], [400, 0], [400, 300], [0, 300]], float)
    h = warp.homography_from_points(src, warp.apply(KNOWN, src))
    np.testing.assert_allclose(h, KNOWN, rtol=1e-8, atol=1e-10)
    others = np.array([[123.0, 45.0], [399.0, 1.0], [-50.0, 500.0]])
    np.testing.assert_allclose(warp.apply(h, others), warp.apply(KNOWN, others), atol=1e-7)
    p = warp.Projective(KNOWN)
    np.testing.assert_allclose(p.inverse(p.forward(others)), others, atol=1e-9)


def test_square_on_camera_only_scales_and_a_tilt_makes_a_keystone():
    page, frame = (700, 1000), (900, 1200)
    flat = warp.Projective(warp.camera_homography(page, frame, 0, 0, 0, fill=0.8))
    corners = np.array([[0, 0], [700, 0], [700, 1000], [0, 1000]], float)
    q = flat.forward(corners)
    np.testing.assert_allclose(flat.forward([[350.0, 500.0]]), [[450.0, 600.0]], atol=1e-9)
    assert q[3, 1] - q[0, 1] == pytest.approx(0.8 * 1200)  # the page's height fills 80 %
    assert q[1, 0] - q[0, 0] == pytest.approx(0.8 * 1200 * 0.7)  # and keeps its proportions
    tilted = warp.Projective(warp.camera_homography(page, frame, 20, 0, 0, fill=0.8))
    t = tilted.forward(corners)
    top, bottom = t[1, 0] - t[0, 0], t[2, 0] - t[3, 0]
    assert abs(top - bottom) > 0.05 * max(top, bottom)  # one edge nearer the camera
    # straight lines stay straight: three points of a page line stay collinear
    a, b, c = tilted.forward(np.array([[0.0, 300.0], [350.0, 300.0], [700.0, 300.0]]))
    assert abs(np.cross(b - a, c - a)) < 1e-6 * np.linalg.norm(c - a) ** 2


def test_spine_curl_bows_lines_near_the_spine_only_and_inverts():
    curl = warp.SpineCurl((600, 800), 0.15, "left")
    xs = np.linspace(0, 600, 13)
    line = curl.forward(np.stack([xs, np.full_like(xs, 100.0)], -1))
    # a line above the centre rises towards the spine, and is straight at the far edge
    assert line[0, 1] < line[6, 1] - 20 and abs(line[-1, 1] - 100.0) < 1e-9
    assert np.all(np.diff(line[:, 1]) >= 0)
    centre = curl.forward(np.array([[0.0, 400.0], [300.0, 400.0]]))
    np.testing.assert_allclose(centre[:, 1], 400.0)  # the centre line stays straight
    pts = np.random.default_rng(1).uniform([0, 0], [600, 800], (200, 2))
    np.testing.assert_allclose(curl.inverse(curl.forward(pts)), pts, atol=0.02)
    none = warp.SpineCurl((600, 800), 0.0, "right")
    np.testing.assert_allclose(none.forward(pts), pts)


@pytest.mark.parametrize("step", [
    warp.Projective(KNOWN),
    warp.Chain(warp.SpineCurl((160, 120), 0.2, "right"),
               warp.Projective(warp.camera_homography((160, 120), (200, 180), 15, -10, 4,
                                                      fill=0.6))),
], ids=["homography", "curl then camera"])
def test_a_dot_lands_where_its_point_is_mapped(step):
    img = np.zeros((120, 160), np.float32)
    img[40:43, 100:103] = 255.0  # a dot centred on (101.5, 41.5)
    out, inside = warp.warp_image(img, step, (180, 200), block_rows=37)
    cy, cx = np.array(ndimage.center_of_mass(out)) + 0.5  # pixel i spans [i, i + 1)
    np.testing.assert_allclose([cx, cy], step.forward(np.array([101.5, 41.5])), atol=0.35)
    # the page's own area is the inside of its mapped outline (the page is all in the frame)
    t = np.linspace(0, 1, 50, endpoint=False)[:, None]
    edge = [[0, 0] + t * [160, 0], [160, 0] + t * [0, 120], [160, 120] - t * [160, 0],
            [0, 120] - t * [0, 120]]
    outline = step.forward(np.concatenate(edge))
    assert outline.min() > 0 and np.all(outline.max(0) < [200, 180])
    x, y = outline[:, 0], outline[:, 1]
    area = 0.5 * abs(np.dot(x, np.roll(y, -1)) - np.dot(y, np.roll(x, -1)))
    assert inside.sum() == pytest.approx(area, rel=0.03)


def test_words_are_followed_through_the_warp_to_their_ink():
    recipe = {"layout": "numbered", "face": "FreeSans", "pt": 11, "seed": [3, 4]}
    cover, _, boxes = typeset.draw(recipe, 72)
    rows, cols = cover.shape
    step = warp.Chain(warp.SpineCurl((cols, rows), 0.15, "left"),
                      warp.Projective(warp.camera_homography((cols, rows), (cols + 80, rows + 60),
                                                             18, 12, -3, fill=0.85)))
    out, _ = warp.warp_image(cover, step, (rows + 60, cols + 80))
    quads = step.forward(warp.box_corners(boxes))
    # rasterise every mapped word quad (convex) and grow it by a pixel
    yy, xx = np.mgrid[0:rows + 60, 0:cols + 80] + 0.5
    covered = np.zeros(out.shape, bool)
    for q in quads:
        lo, hi = np.floor(q.min(0)).astype(int), np.ceil(q.max(0)).astype(int) + 1
        sx, sy = xx[lo[1]:hi[1], lo[0]:hi[0]], yy[lo[1]:hi[1], lo[0]:hi[0]]
        ok = np.ones(sx.shape, bool)
        for k in range(4):
            a, b = q[k], q[(k + 1) % 4]
            ok &= (b[0] - a[0]) * (sy - a[1]) - (b[1] - a[1]) * (sx - a[0]) >= 0
        covered[lo[1]:hi[1], lo[0]:hi[0]] |= ok
    covered = ndimage.binary_dilation(covered, iterations=1)
    ink = out > 0.5
    assert ink.sum() > 1000
    assert (ink & covered).sum() > 0.98 * ink.sum()
    # and a word's own quad holds ink: no word is mapped off its text
    centres = quads.mean(axis=1)
    hit = ndimage.maximum_filter(out, size=3)[centres[:, 1].astype(int), centres[:, 0].astype(int)]
    assert np.mean(hit > 0.2) > 0.9
