"""The second readiness corpus: GNU manual prose on B6 pages, captured by scanner or phone with
faults at graded levels, alone and two or three at once.

Every page is made from its recipe (seed included) alone, so the corpus is the same on every run
and machine with the same fonts and manuals. The recipe's family names its fault and level the
fault's size, mildest first; "combo2" and "combo3" put two or three faults of other families on
one page, each at one of its three mildest levels.
"""

import zlib

import numpy as np

import faults
import typeset
import warp

SEED = 31

# Each family's levels, mildest first.
FAMILIES = {
    "clean": [0],
    "perspective_deg": [6, 12, 18, 26, 35],      # camera tilt out of square-on
    "curl_lift": [0.04, 0.08, 0.12, 0.17, 0.23],  # page lift at the spine (share of the distance)
    "glare_wash": [0.5, 0.65, 0.8, 0.9, 0.97],    # share of the way to white at the spot's centre
    "noise_before_jpeg": [12, 24, 38, 55, 75],     # sensor noise sigma, then JPEG at 45-80
    "noise_after_jpeg": [10, 20, 32, 48, 68],     # JPEG at 55-85, then noise sigma
    "dark_border_mm": [4, 8, 13, 19, 26],         # widest band
    "faint_uneven": [0.08, 0.15, 0.25, 0.38, 0.55],  # light falloff over print of 40-90 levels
    "defocus_mm": [0.12, 0.22, 0.32, 0.45, 0.6],   # radius of the circle of confusion
    "combo2": [2],
    "combo3": [3],
}
UNITS = {"perspective_deg": "°", "curl_lift": "lift", "glare_wash": "strength",
         "noise_before_jpeg": "σ", "noise_after_jpeg": "σ", "dark_border_mm": "mm",
         "faint_uneven": "depth", "defocus_mm": "mm", "combo2": "faults", "combo3": "faults"}
SINGLE = [f for f in FAMILIES if f not in ("clean", "combo2", "combo3")]
PHONE = ("perspective_deg", "curl_lift")

DPIS = [150, 200, 300]
LAYOUTS = ["justified", "numbered", "sidebar", "letter"]
PAPERS = ["white", "cream", "recycled"]


def seed_of(name):
    return [SEED, zlib.adler32(name.encode())]


def recipe(name, family, level, **over):
    """A page's recipe: its seed from its name, the page drawn from the seed."""
    rng = np.random.default_rng(seed_of(name) + [0])
    r = {
        "id": name, "seed": seed_of(name), "family": family, "level": level,
        "dpi": int(rng.choice(DPIS, p=[0.35, 0.35, 0.3])),
        "layout": str(rng.choice(LAYOUTS)),
        "face": str(rng.choice(list(typeset.FACES))),
        "pt": float(rng.choice([9, 9.5, 10, 10.5, 11, 12, 13])),
        "paper": str(rng.choice(PAPERS, p=[0.4, 0.3, 0.3])),
        "colour": str(rng.choice(["gray", "rgb"], p=[0.5, 0.5])),
    }
    r.update(over)
    return r


def recipes(per_level=14, clean_per_dpi=15, per_combo=70):
    out = []
    for dpi in DPIS:
        for k in range(clean_per_dpi):
            out.append(recipe(f"c2-clean-{dpi}-{k}", "clean", 0, dpi=dpi,
                              paper=PAPERS[k % 3], colour=["gray", "rgb"][(k // 3) % 2]))
    for fam in SINGLE:
        for li, lev in enumerate(FAMILIES[fam]):
            for k in range(per_level):
                out.append(recipe(f"c2-{fam}-{li}-{k}", fam, lev))
    for fam in ("combo2", "combo3"):
        for k in range(per_combo):
            out.append(recipe(f"c2-{fam}-{k}", fam, FAMILIES[fam][0]))
    return out


def faults_of(r, rng):
    """The faults of the page as {family: level}: its own, or for a combination two or three
    families (never both noise orders) each at one of its three mildest levels."""
    fam = r["family"]
    if fam == "clean":
        return {}
    if fam in ("combo2", "combo3"):
        chosen = []
        for f in rng.permutation(SINGLE):
            if len(chosen) == r["level"]:
                break
            if f.startswith("noise") and any(c.startswith("noise") for c in chosen):
                continue
            chosen.append(str(f))
        return {f: FAMILIES[f][int(rng.integers(0, 3))] for f in chosen}
    return {fam: r["level"]}


PAPER_RGB = {"white": (255.0, 255.0, 255.0), "cream": (243.0, 235.0, 214.0)}
INK_RGB = {"white": (12.0, 12.0, 14.0), "cream": (38.0, 32.0, 44.0), "recycled": (48.0, 48.0, 52.0)}


def make_page(r):
    """The page's picture (uint8, gray (rows, cols) or RGB (rows, cols, 3)), its truths, and
    what was done to it: {"faults": {...}, "words": n, "words_cut": n} (a word is cut when a
    corner of its box lies outside the picture)."""
    rng = np.random.default_rng(list(r["seed"]) + [2])
    steps = faults_of(r, rng)
    dpi = r["dpi"]
    cover, truths, boxes = typeset.draw(r, dpi)
    rows, cols = cover.shape
    cover3 = cover[..., None]

    # paper and ink
    if r["paper"] == "recycled":
        g = float(rng.uniform(214, 228))
        paper = np.full((rows, cols, 3), g, np.float32)
        paper += (faults.low_frequency((rows, cols), rng, 30)[..., None] - 0.5) * 8
        paper *= np.array([1.0, 0.995, 0.975], np.float32)
    else:
        paper = np.broadcast_to(np.array(PAPER_RGB[r["paper"]], np.float32), (rows, cols, 3))
    ink = np.array(INK_RGB[r["paper"]], np.float32)
    if "faint_uneven" in steps:
        contrast = float(rng.uniform(40, 90))
        ink = paper.mean(axis=(0, 1)) - contrast
    img = paper * (1 - cover3) + ink * cover3
    scanned = not any(f in steps for f in PHONE)
    if r["paper"] != "white" and scanned:
        img = faults.defocus(img, 0.04, dpi)  # the scanner's optics

    # the page bent and photographed
    corners = warp.box_corners(boxes)
    if not scanned:
        page_size = (cols, rows)
        frame = (int(round(rows * 1.12 * 0.75)), int(round(rows * 1.12)))
        tilt = steps.get("perspective_deg", float(rng.uniform(2, 5)))
        a = rng.uniform(0, 2 * np.pi)
        pitch, yaw, roll = tilt * np.cos(a), tilt * np.sin(a), float(rng.uniform(-3, 3))
        curl = None
        if "curl_lift" in steps:
            curl = warp.SpineCurl(page_size, steps["curl_lift"], str(rng.choice(["left", "right"])))
            img = img * curl.shade(rows, cols, 1.6 * steps["curl_lift"])[..., None]

        def step_for(fill):
            cam = warp.Projective(warp.camera_homography(page_size, frame, pitch, yaw, roll, fill))
            return warp.Chain(curl, cam) if curl else cam

        geo, _ = warp.fit_in_frame(step_for, page_size, frame)
        shot, inside = warp.warp_image(img, geo, (frame[1], frame[0]))
        bg = faults.desk((frame[1], frame[0]), rng, True)
        img = np.where(inside[..., None], shot, bg)
        corners = geo.forward(corners)
        img = faults.light_falloff(img, float(rng.uniform(0.08, 0.2)), rng)
        img = faults.defocus(img, 0.05, dpi)
        rows, cols = img.shape[:2]

    if "defocus_mm" in steps:
        img = faults.defocus(img, steps["defocus_mm"], dpi)
    if "faint_uneven" in steps:
        img = faults.light_falloff(img, steps["faint_uneven"], rng)
    if "glare_wash" in steps:
        # over a point of the text, in the picture
        pts = corners.reshape(-1, 2)
        lo, hi = pts.min(axis=0), pts.max(axis=0)
        centre = lo + rng.uniform(0.15, 0.85, 2) * (hi - lo)
        img = faults.wash(img, centre, float(rng.uniform(14, 32)), steps["glare_wash"], dpi,
                          float(rng.uniform(0.6, 1.6)), float(rng.uniform(0, np.pi)))
    if "dark_border_mm" in steps:
        w = steps["dark_border_mm"]
        n = int(rng.integers(1, 5))
        edges = rng.permutation(4)[:n]
        widths = [float(rng.uniform(0.4, 1.0) * w) if e in edges else 0.0 for e in range(4)]
        img = faults.dark_bands(img, widths, float(rng.uniform(10, 60)), dpi, rng)

    sigma = 0.0 if r["paper"] == "white" and scanned else float(rng.uniform(1.0, 2.5))
    if not scanned:
        sigma = float(rng.uniform(2.0, 4.0))
    pre = np.hypot(sigma, steps.get("noise_before_jpeg", 0.0))
    if pre > 0:
        img = faults.sensor_noise(img, pre, rng)
    if "noise_before_jpeg" in steps:
        img = faults.jpeg(img, int(rng.integers(45, 81)))
    if "noise_after_jpeg" in steps:
        img = faults.jpeg(img, int(rng.integers(55, 86)))
        img = faults.sensor_noise(img, steps["noise_after_jpeg"], rng)
    if not scanned and not any(f.startswith("noise") for f in steps):
        img = faults.jpeg(img, int(rng.integers(85, 93)))

    if r["colour"] == "gray":
        img = img @ np.array([0.299, 0.587, 0.114], np.float32)
    out = np.clip(np.rint(img), 0, 255).astype(np.uint8)
    rows, cols = out.shape[:2]
    inside = ((corners[..., 0] >= 0) & (corners[..., 0] <= cols) & (corners[..., 1] >= 0)
              & (corners[..., 1] <= rows)).all(axis=1)
    info = {"faults": steps, "words": int(len(corners)), "words_cut": int(np.sum(~inside))}
    return np.ascontiguousarray(out), truths, info
