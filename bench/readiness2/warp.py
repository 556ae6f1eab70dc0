"""Geometry of a phone capture: a page bent near its spine, seen by a tilted pinhole camera.

Points are (x, y) pixel coordinates, x to the right and y down, in arrays of shape (..., 2).
A geometric step is an object with forward(points) (page to picture) and inverse(points)
(picture to page); the picture is resampled by following every picture pixel back to the page
(bilinear), so the text's words can be followed forward through the same maps.
"""

import numpy as np
from scipy import ndimage


def homography_from_points(src, dst):
    """The 3 x 3 projective map H (H[2, 2] = 1) taking the four or more src points to dst, by
    the direct linear transform on Hartley-normalised points (least squares beyond four)."""
    src, dst = np.asarray(src, np.float64), np.asarray(dst, np.float64)

    def normaliser(p):
        c = p.mean(axis=0)
        d = np.sqrt(((p - c) ** 2).sum(axis=1)).mean()
        s = np.sqrt(2) / d
        return np.array([[s, 0, -s * c[0]], [0, s, -s * c[1]], [0, 0, 1]])

    ts, td = normaliser(src), normaliser(dst)
    a = apply(ts, src)
    b = apply(td, dst)
    rows = []
    for (x, y), (u, v) in zip(a, b):
        rows.append([-x, -y, -1, 0, 0, 0, u * x, u * y, u])
        rows.append([0, 0, 0, -x, -y, -1, v * x, v * y, v])
    _, _, vt = np.linalg.svd(np.array(rows))
    h = np.linalg.inv(td) @ vt[-1].reshape(3, 3) @ ts
    return h / h[2, 2]


def apply(h, pts):
    """The points mapped by the projective matrix h."""
    pts = np.asarray(pts, np.float64)
    q = pts @ h[:, :2].T + h[:, 2]
    return q[..., :2] / q[..., 2:3]


class Projective:
    """A plane seen through a projective map."""

    def __init__(self, h):
        self.h = np.asarray(h, np.float64)
        self.h_inv = np.linalg.inv(self.h)

    def forward(self, pts):
        return apply(self.h, pts)

    def inverse(self, pts):
        return apply(self.h_inv, pts)


def camera_homography(page_size, frame_size, pitch_deg, yaw_deg, roll_deg, fill, offset=(0, 0)):
    """The map of a flat page (cols, rows) into a camera frame (cols, rows) taken by a pinhole
    camera of a typical phone's field of view (focal length 1.1 x the frame's longer side)
    tilted by pitch (about the page's horizontal axis), yaw (vertical axis) and roll, from the
    distance at which the page's height would fill the share fill of the frame when seen
    square on; offset moves the page by a share of the frame."""
    pw, ph = page_size
    fw, fh = frame_size
    f = 1.1 * max(fw, fh)
    z0 = f * ph / (fill * fh)
    p, y, r = np.deg2rad([pitch_deg, yaw_deg, roll_deg])
    rx = np.array([[1, 0, 0], [0, np.cos(p), -np.sin(p)], [0, np.sin(p), np.cos(p)]])
    ry = np.array([[np.cos(y), 0, np.sin(y)], [0, 1, 0], [-np.sin(y), 0, np.cos(y)]])
    rz = np.array([[np.cos(r), -np.sin(r), 0], [np.sin(r), np.cos(r), 0], [0, 0, 1]])
    rot = rz @ ry @ rx
    k = np.array([[f, 0, fw / 2 + offset[0] * fw], [0, f, fh / 2 + offset[1] * fh], [0, 0, 1]])
    centre = np.array([[1, 0, -pw / 2], [0, 1, -ph / 2], [0, 0, 1]])
    # a page point (X, Y, 0) lands at K (r1 X + r2 Y + t), t = (0, 0, z0)
    h = k @ np.column_stack([rot[:, 0], rot[:, 1], [0, 0, z0]]) @ centre
    return h / h[2, 2]


class SpineCurl:
    """A page lifted towards its spine, seen from above its centre: a point at height z appears
    scaled about the page's centre by 1 / (1 - z), the lift falling as the square of the
    distance from the spine edge (lift at the spine, 0 at the opposite edge). Lines bow away
    from the centre line near the spine and the spine side is magnified."""

    def __init__(self, page_size, lift, spine="left"):
        self.w, self.h = page_size
        self.lift = float(lift)
        self.spine = spine
        self.c = np.array([self.w / 2, self.h / 2])
        # x' is monotone in x: its inverse is read off a fine table
        self.tx = np.linspace(-0.25 * self.w, 1.25 * self.w, 6001)
        self.tx2 = self.c[0] + (self.tx - self.c[0]) * self._scale(self.tx)

    def _scale(self, x):
        n = x / self.w if self.spine == "right" else 1 - x / self.w
        n = np.clip(n, 0, None)
        return 1.0 / (1.0 - self.lift * n ** 2)

    def forward(self, pts):
        pts = np.asarray(pts, np.float64)
        m = self._scale(pts[..., 0])[..., None]
        return self.c + (pts - self.c) * m

    def inverse(self, pts):
        pts = np.asarray(pts, np.float64)
        x = np.interp(pts[..., 0], self.tx2, self.tx)
        m = self._scale(x)
        return np.stack([x, self.c[1] + (pts[..., 1] - self.c[1]) / m], axis=-1)

    def shade(self, rows, cols, depth):
        """The light on the page (rows, cols): 1 on the flat part falling by depth at the spine,
        as the lifted part turns away from the light."""
        x = np.arange(cols, dtype=np.float64)
        n = x / self.w if self.spine == "right" else 1 - x / self.w
        return np.broadcast_to((1 - depth * np.clip(n, 0, 1) ** 3)[None, :], (rows, cols))


class Chain:
    """Steps applied in order: forward runs them first to last, inverse last to first."""

    def __init__(self, *steps):
        self.steps = steps

    def forward(self, pts):
        for s in self.steps:
            pts = s.forward(pts)
        return pts

    def inverse(self, pts):
        for s in reversed(self.steps):
            pts = s.inverse(pts)
        return pts


def warp_image(img, step, out_shape, block_rows=256):
    """img (rows, cols[, channels]) resampled into out_shape (rows, cols): each output pixel
    centre followed back by step.inverse and read bilinearly; also the mask of the output
    pixels whose source lies on the page. Done in row blocks to keep memory low."""
    rows, cols = out_shape
    chans = [img] if img.ndim == 2 else [img[..., c] for c in range(img.shape[2])]
    out = np.zeros((rows, cols, len(chans)), np.float32)
    inside = np.zeros((rows, cols), bool)
    xs = np.arange(cols, dtype=np.float64) + 0.5
    ih, iw = img.shape[:2]
    for r0 in range(0, rows, block_rows):
        r1 = min(rows, r0 + block_rows)
        ys = np.arange(r0, r1, dtype=np.float64) + 0.5
        grid = np.stack(np.meshgrid(xs, ys), axis=-1)
        src = step.inverse(grid)
        sx, sy = src[..., 0] - 0.5, src[..., 1] - 0.5
        inside[r0:r1] = (sx >= -0.5) & (sx <= iw - 0.5) & (sy >= -0.5) & (sy <= ih - 0.5)
        for c, ch in enumerate(chans):
            out[r0:r1, :, c] = ndimage.map_coordinates(ch, [sy, sx], order=1, mode="nearest")
    return (out[..., 0] if img.ndim == 2 else out), inside


def box_corners(boxes):
    """(n, 4) boxes (left, top, right, bottom) as (n, 4, 2) corner points."""
    l, t, r, b = (boxes[:, i] for i in range(4))
    return np.stack([np.stack([l, t], -1), np.stack([r, t], -1), np.stack([r, b], -1),
                     np.stack([l, b], -1)], axis=1)


def fit_in_frame(step_for, page_size, frame_size, margin=0.02, tries=12):
    """The step step_for(fill) with the largest fill among 0.95, 0.95 * 0.95, ... whose page
    corners (and edge midpoints) all land inside the frame, margin from its edges."""
    pw, ph = page_size
    fw, fh = frame_size
    probe = np.array([[0, 0], [pw, 0], [pw, ph], [0, ph], [pw / 2, 0], [pw, ph / 2],
                      [pw / 2, ph], [0, ph / 2]], np.float64)
    fill = 0.95
    for _ in range(tries):
        step = step_for(fill)
        q = step.forward(probe)
        if (q[:, 0].min() >= margin * fw and q[:, 0].max() <= (1 - margin) * fw
                and q[:, 1].min() >= margin * fh and q[:, 1].max() <= (1 - margin) * fh):
            return step, fill
        fill *= 0.95
    return step, fill
