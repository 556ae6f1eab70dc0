"""Light, optics and sensor faults on float pictures (rows, cols[, 3]) in gray levels 0..255.

Each takes its size in millimetres at the picture's dpi where it has one, and a numpy Generator
for whatever it draws at random.
"""

import io

import numpy as np
from PIL import Image
from scipy import ndimage


def px(mm, dpi):
    return mm * dpi / 25.4


def _per_pixel(field, img):
    return field[..., None] if img.ndim == 3 else field


def low_frequency(shape, rng, cells):
    """A smooth random field in [0, 1]: a cells x cells grid of uniform values, cubic-spline
    upsampled to shape."""
    rows, cols = shape
    g = rng.random((cells + 3, cells + 3))
    z = ndimage.zoom(g, ((rows + 2) / (cells + 3) * 1.0001, (cols + 2) / (cells + 3) * 1.0001),
                     order=3, mode="reflect")[1:rows + 1, 1:cols + 1]
    z = z[:rows, :cols]
    lo, hi = z.min(), z.max()
    return (z - lo) / (hi - lo + 1e-9)


def defocus(img, radius_mm, dpi):
    """A lens out of focus: convolution with a uniform disc (the circle of confusion)."""
    r = px(radius_mm, dpi)
    if r < 0.3:
        return img
    n = int(np.ceil(r)) + 1
    yy, xx = np.mgrid[-n:n + 1, -n:n + 1]
    # each kernel cell's area inside the disc, by 4 x 4 supersampling
    sub = (np.arange(4) + 0.5) / 4 - 0.5
    cover = np.zeros(yy.shape)
    for dy in sub:
        for dx in sub:
            cover += (xx + dx) ** 2 + (yy + dy) ** 2 <= r * r
    k = cover / cover.sum()
    if img.ndim == 2:
        return ndimage.convolve(img, k, mode="nearest")
    return np.stack([ndimage.convolve(img[..., c], k, mode="nearest") for c in range(3)], -1)


def light_falloff(img, depth, rng):
    """Uneven light: the picture times a field falling from 1 to 1 - depth along a random
    direction (a lamp off to one side), with a soft random variation of a tenth of the depth."""
    rows, cols = img.shape[:2]
    a = rng.uniform(0, 2 * np.pi)
    yy, xx = np.mgrid[0:rows, 0:cols]
    t = (np.cos(a) * (xx / cols - 0.5) + np.sin(a) * (yy / rows - 0.5))
    t = (t - t.min()) / (t.max() - t.min())
    t = t ** rng.uniform(0.8, 1.6)
    field = 1 - depth * (0.9 * t + 0.1 * low_frequency((rows, cols), rng, 3))
    return img * _per_pixel(field.astype(np.float32), img)


def wash(img, centre, radius_mm, strength, dpi, aspect=1.0, angle=0.0):
    """A specular highlight: every pixel pulled towards white by strength x a flat-topped spot
    (exp(-(r / radius)^3)), so ink under it fades to the paper and paper to white; the same over
    white paper, where only the ink changes."""
    rows, cols = img.shape[:2]
    rad = px(radius_mm, dpi)
    yy, xx = np.mgrid[0:rows, 0:cols].astype(np.float32)
    dx, dy = xx - centre[0], yy - centre[1]
    ca, sa = np.cos(angle), np.sin(angle)
    u = (ca * dx + sa * dy) / (rad * aspect)
    v = (-sa * dx + ca * dy) / rad
    spot = strength * np.exp(-np.power(u * u + v * v, 1.5))
    spot = _per_pixel(spot.astype(np.float32), img)
    return img + spot * (255.0 - img)


def dark_bands(img, widths_mm, level, dpi, rng):
    """A scanner's dark borders: at each edge (left, top, right, bottom) with a width > 0 a band
    of that width at gray level level (with a little mottling), its inner edge wavering by up
    to a tenth of the width and fading over 0.6 mm."""
    rows, cols = img.shape[:2]
    out = img.copy()
    soft = max(0.5, px(0.6, dpi))
    for edge, w_mm in enumerate(widths_mm):
        if w_mm <= 0:
            continue
        w = px(w_mm, dpi)
        along = cols if edge in (1, 3) else rows
        waver = (low_frequency((1, along), rng, 6)[0] - 0.5) * 0.2 * w
        depth = np.arange(cols if edge in (0, 2) else rows, dtype=np.float32)
        if edge in (2, 3):
            depth = depth[::-1]
        # 1 inside the band, 0 on the page, with a soft edge
        band = np.clip((w + waver[None, :] - depth[:, None]) / soft + 0.5, 0, 1)
        if edge in (0, 2):
            band = band.T  # (rows, cols)
        shade = level * (0.85 + 0.3 * low_frequency((rows, cols), rng, 5))
        b = _per_pixel(band.astype(np.float32), img)
        out = out * (1 - b) + _per_pixel(shade.astype(np.float32), img) * b
    return out


def sensor_noise(img, sigma, rng):
    """Sensor noise of sigma gray levels on mid-gray, more in the light (photon noise grows with
    the signal): sigma x sqrt(0.4 + 0.6 x level / 255) per pixel and channel."""
    s = sigma * np.sqrt(0.4 + 0.6 * np.clip(img, 0, 255) / 255.0)
    return img + rng.standard_normal(img.shape).astype(np.float32) * s


def jpeg(img, quality):
    """The picture through JPEG at quality (4:2:0 chroma), back as float."""
    a = np.clip(np.rint(img), 0, 255).astype(np.uint8)
    buf = io.BytesIO()
    Image.fromarray(a).save(buf, format="JPEG", quality=int(quality))
    buf.seek(0)
    return np.asarray(Image.open(buf), dtype=np.float32)


def desk(shape, rng, rgb):
    """A background for a phone capture: a desk of mid to dark tone, grained along one axis."""
    rows, cols = shape
    base = rng.uniform(60, 150)
    grain = low_frequency((rows, max(8, cols // 40)), rng, 40)
    grain = ndimage.zoom(grain, (1, cols / grain.shape[1]), order=1)[:, :cols]
    if grain.shape[1] < cols:
        grain = np.pad(grain, ((0, 0), (0, cols - grain.shape[1])), mode="edge")
    tone = base * (0.75 + 0.35 * low_frequency((rows, cols), rng, 4) + 0.15 * grain)
    if rng.random() < 0.5:
        tone = tone.T[:rows, :cols] if tone.shape[0] >= cols and tone.shape[1] >= rows else tone
    tone = tone.astype(np.float32)
    if rgb:
        return tone[..., None] * np.array([1.0, 0.82, 0.62], np.float32)
    return tone
