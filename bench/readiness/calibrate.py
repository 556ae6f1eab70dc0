"""Chooses the verdict's thresholds from the training pages.

Each threshold acts on one measure as the library's verdict does (a measure on the wrong side of its
threshold gives its reason; a lower limit of 0 judges nothing; the text measures judge only a page
with text); the verdict is retake when any reason holds, document and text cut-off included. The
measures are taken once (with min_margin_px 0, so the cut-off edges are the text measures' own)
and the verdict is replayed on them for every candidate; the library then runs again with the
chosen values and the figures come from its own verdict. The search is a
coordinate descent over the thresholds: for each in turn, among the values the measure takes on the
training pages, the one that catches the most bad pages minus FALSE_ALARM_WEIGHT times the good
pages it sends back, with heavy penalties for a clean page sent back and for false alarms beyond
MAX_FALSE_ALARMS of the good pages (beyond those of the cut-off flags, which no threshold
governs). A page is bad when the engine's character accuracy is below
0.90. The descent starts with every reason off and stops when a round changes nothing.
"""

import numpy as np

FALSE_ALARM_WEIGHT = 1.5  # a good page sent back costs as much as 1.5 bad pages let through
MAX_FALSE_ALARMS = 0.08   # share of the good training pages the verdict may send back

# Threshold -> (measure, direction): "min" gives the reason when the measure is below the
# threshold, "max" when above.
RULES = {
    "min_text_height_px": ("text_height_px", "min"),
    "min_sharpness": ("sharpness", "min"),
    "min_directional_sharpness": ("directional_sharpness", "min"),
    "max_skew_degrees": ("abs_skew_degrees", "max"),
    "min_contrast": ("contrast", "min"),
    "min_contrast_to_noise": ("contrast_to_noise", "min"),
    "max_speck_density": ("speck_density", "max"),
    "min_paper_level": ("paper_level", "min"),
    "max_dark_fraction": ("dark_fraction", "max"),
    "max_lighting_spread": ("lighting_spread", "max"),
    "max_glare_fraction": ("glare_fraction", "max"),
    "max_dark_border_fraction": ("dark_border_fraction", "max"),
    "min_margin_px": ("min_margin_px", "min"),
    "max_skew_spread_degrees": ("skew_spread_degrees", "max"),
    # The fitted prediction of the accuracy (fit_model.py), the table's "expected_accuracy".
    "min_expected_accuracy": ("expected_accuracy", "min"),
}
# The thresholds chosen from physical reasoning before any calibration, kept for comparison.
REASONED = {
    "min_text_height_px": 8.0, "min_sharpness": 4.0, "min_directional_sharpness": 0.65,
    "max_skew_degrees": 1.5, "min_contrast": 40.0, "min_contrast_to_noise": 4.0,
    "max_speck_density": 1000.0, "min_paper_level": 100.0, "max_dark_fraction": 0.1,
    "max_lighting_spread": 0.3, "max_glare_fraction": 0.02, "min_margin_px": 1.0,
    "max_dark_border_fraction": 0.25, "max_skew_spread_degrees": 3.0,
    "min_expected_accuracy": 0.5,
}

# The range each threshold may take. Every reason stays on: the lenient end of the lighting
# spread is a shadow that takes the paper 60 % of the way to the ink, that of the margin ink
# touching the edge, that of the glare 8 % of the page (a highlight over the text hides about a
# tenth of it, which no reading survives).
LIMITS = {
    "min_text_height_px": (0.0, 100.0),
    "min_sharpness": (0.0, 1000.0),
    "min_directional_sharpness": (0.0, 1.0),
    "max_skew_degrees": (0.0, 90.0),
    "min_contrast": (0.0, 255.0),
    "min_contrast_to_noise": (0.0, 1000.0),
    "max_speck_density": (0.0, 1e9),
    "min_paper_level": (0.0, 255.0),
    "max_dark_fraction": (0.0, 1.0),
    "max_lighting_spread": (0.0, 0.6),
    "max_glare_fraction": (0.0, 0.08),
    "max_dark_border_fraction": (0.0, 1.0),
    "min_margin_px": (1.0, 1000.0),
    "max_skew_spread_degrees": (0.0, 90.0),
    # At least 0.5: no page is ready with a predicted accuracy below it.
    "min_expected_accuracy": (0.5, 1.0),
}
TEXT_RULES = {"min_text_height_px", "min_sharpness", "min_directional_sharpness",
              "max_skew_degrees", "min_margin_px", "max_skew_spread_degrees"}


def measure_table(assessments):
    """The measures the rules read, as arrays over the pages."""
    def col(key, f=float):
        return np.array([f(a[key]) for a in assessments], dtype=np.float64)
    t = {k: col(k) for k in ("text_components", "text_height_px", "sharpness",
                             "directional_sharpness", "contrast", "contrast_to_noise",
                             "speck_density", "paper_level", "dark_fraction",
                             "lighting_spread", "glare_fraction", "skew_spread_degrees")}
    t["abs_skew_degrees"] = np.abs(col("skew_degrees"))
    # The widest dark band at any edge, as the verdict judges it.
    t["dark_border_fraction"] = np.array(
        [max(a["dark_border_left"], a["dark_border_top"], a["dark_border_right"],
             a["dark_border_bottom"]) for a in assessments], dtype=np.float64)
    margins = np.array([[a["margin_left"], a["margin_top"], a["margin_right"],
                         a["margin_bottom"]] for a in assessments], dtype=np.float64)
    margins[margins < 0] = np.inf
    t["min_margin_px"] = margins.min(axis=1)
    t["document_cutoff"] = col("document_cutoff_edges") != 0
    # The edges where the text measures saw ink run off (measured with min_margin_px 0, so no
    # margin bit is in them).
    t["text_cutoff"] = col("text_cutoff_edges") != 0
    return t


def fires(table, field, value):
    """Pages whose measure is on the wrong side of value for threshold field, as the library
    judges: a lower limit of 0 judges nothing."""
    measure, direction = RULES[field]
    m = table[measure]
    if direction == "min":
        hit = (m < value) if value > 0 else np.zeros(m.shape, bool)
    else:
        hit = m > value
    if field in TEXT_RULES:
        hit &= table["text_components"] > 0
    return hit


def verdict(table, settings):
    """Retake (True) per page under settings, and the reasons' threshold fields per page."""
    retake = table["document_cutoff"] | table["text_cutoff"]
    for f, v in settings.items():
        if f in RULES:
            retake |= fires(table, f, v)
    return retake


def calibrate(table, bad, clean, rounds=8, weight=None, limits=None):
    """Thresholds from the training pages (table of measures, bad and clean masks).

    Starts with every threshold at its lenient end (no reason but the cut-off flags) and adds
    strictness one threshold at a time while the objective grows."""
    weight = FALSE_ALARM_WEIGHT if weight is None else weight
    limits = LIMITS if limits is None else limits
    good = ~bad
    settings = {f: (limits[f][0] if RULES[f][1] == "min" else limits[f][1]) for f in RULES}
    n_good = max(1, int(good.sum()))
    # The cut-off flags have no threshold: the budget is for the false alarms the thresholds add.
    flagged = int(np.sum((table["document_cutoff"] | table["text_cutoff"]) & good))
    budget = MAX_FALSE_ALARMS * n_good + flagged

    def objective(retake):
        fa = int(np.sum(retake & good))
        over = max(0.0, fa - budget)
        return (float(np.sum(retake & bad)) - weight * fa
                - 1000.0 * float(np.sum(retake & clean)) - 100.0 * over)

    for _ in range(rounds):
        changed = False
        for f in RULES:
            others = dict(settings)
            del others[f]
            base = verdict(table, others)
            m = table[RULES[f][0]]
            vals = np.unique(m[np.isfinite(m)])
            if vals.size > 400:
                vals = np.unique(np.quantile(vals, np.linspace(0, 1, 401)))
            # Thresholds halfway between measured values.
            mids = (vals[1:] + vals[:-1]) / 2 if vals.size > 1 else vals
            lo, hi = limits[f]
            mids = mids[(mids >= lo) & (mids <= hi)]
            # From the most lenient value to the strictest: among equal objectives the most
            # lenient one is kept (fewer false alarms on pages the training set did not have).
            mids = np.sort(mids) if RULES[f][1] == "min" else -np.sort(-mids)
            never = lo if RULES[f][1] == "min" else hi
            cands = np.concatenate([[never], mids])
            best_v, best_o = settings[f], objective(base | fires(table, f, settings[f]))
            for v in cands:
                o = objective(base | fires(table, f, v))
                if o > best_o + 1e-9:
                    best_v, best_o = float(v), o
            if best_v != settings[f]:
                settings[f] = best_v
                changed = True
        if not changed:
            break
    return settings


def cutoff_near_text(assessments):
    """The document cut-off flag counted only on an edge that ink comes within one text height
    of (a proposal: the flag as given also fires where only paper margin runs off)."""
    out = []
    for a in assessments:
        margins = (a["margin_left"], a["margin_top"], a["margin_right"], a["margin_bottom"])
        near = any(a["document_cutoff_edges"] >> e & 1 and 0 <= margins[e] < a["text_height_px"]
                   for e in range(4))
        out.append(near)
    return np.array(out, dtype=bool)


# The band of each graded measure as the library graded it before its score became the fitted
# prediction (fit_model.py): the ratio at which its factor reaches 1. Kept to replay that score.
BANDS = {
    "min_text_height_px": 1.5, "min_sharpness": 2.0, "min_directional_sharpness": 2.0,
    "max_skew_degrees": 2.0, "min_contrast": 1.5, "min_contrast_to_noise": 1.5,
    "max_speck_density": 20.0, "min_paper_level": 1.5, "max_dark_fraction": 1.5,
    "max_lighting_spread": 3.0, "max_glare_fraction": 6.0, "max_dark_border_fraction": 1.5,
}
BAND_GRID = (1.5, 2.0, 3.0, 4.0, 6.0, 10.0, 20.0)


def soft_factor(ratio, band=1.5):
    """The library's grading of a measure: ratio = measure / lower limit (or upper limit /
    measure); 1 from band on, falling to 0.5 at the limit, then 0.5 ratio² below it."""
    ratio = np.asarray(ratio, dtype=np.float64)
    inside = 1.0 - 0.5 * ((band - ratio) / (band - 1.0)) ** 2
    return np.where(ratio >= band, 1.0, np.where(ratio >= 1.0, inside, 0.5 * ratio ** 2))


def score(table, settings, bands=None):
    """The readiness score as the library makes it: the product of the graded measures (each
    with its band, BANDS when none are given), halved for each cut-off flag."""
    bands = BANDS if bands is None else bands
    s = np.ones(table["contrast"].shape)
    text = table["text_components"] > 0
    for f, (measure, direction) in RULES.items():
        if f not in bands:
            continue
        v = settings[f]
        m = table[measure]
        band = bands[f]
        if f == "min_directional_sharpness" and v > 0:
            band = min(band, 1.0 / v)  # the measure is at most 1
        if direction == "min":
            if not v > 0:
                continue
            fac = soft_factor(np.maximum(m, 0.0) / v, band)
        else:
            if not v < 3.0e38:
                continue
            with np.errstate(divide="ignore"):
                fac = np.where(m > 0, soft_factor(v / np.where(m > 0, m, 1.0), band), 1.0)
        if f in TEXT_RULES:
            fac = np.where(text, fac, 1.0)
        s *= fac
    cut = table["text_cutoff"] | fires(table, "min_margin_px", settings["min_margin_px"])
    s *= np.where(cut, 0.5, 1.0)
    s *= np.where(table["document_cutoff"], 0.5, 1.0)
    return s


def fit_bands(table, settings, accuracy, rounds=3):
    """The band of every graded measure, from BAND_GRID, that makes the score's rank correlation
    with the engine's accuracy on the given (training) pages highest: a coordinate descent from
    1.5 everywhere; among equal correlations the narrower band."""
    from scipy import stats

    def rho(b):
        return float(stats.spearmanr(score(table, settings, b), accuracy).correlation)

    bands = {f: BAND_GRID[0] for f in BANDS}
    best = rho(bands)
    for _ in range(rounds):
        changed = False
        for f in BANDS:
            for band in BAND_GRID:
                trial = dict(bands, **{f: band})
                r = rho(trial)
                if r > best + 1e-6:
                    best, bands, changed = r, trial, True
        if not changed:
            break
    return bands


def settle_unused(table, good, settings, slack=1.25, limits=None):
    """A threshold the descent left at its lenient end (no gain on the corpus) is set just
    beyond the worst value any good page shows, slack times further out, so its reason stays
    for pages far worse than any the corpus has. Exactly lenient limits stay where they are."""
    limits = LIMITS if limits is None else limits
    out = dict(settings)
    for f, (measure, direction) in RULES.items():
        lo, hi = limits[f]
        if f == "min_margin_px":
            continue  # 0 px: the cut edges come from the text measures alone
        m = table[measure][good & np.isfinite(table[measure])]
        if f in TEXT_RULES:
            m = table[measure][good & (table["text_components"] > 0)]
        if m.size == 0:
            continue
        if direction == "min" and settings[f] == lo:
            out[f] = max(lo, float(m.min()) / slack)
        elif direction == "max" and settings[f] == hi:
            out[f] = min(hi, float(m.max()) * slack)
    return out


def readable(settings, digits=2, limits=None):
    """Each threshold rounded to `digits` significant digits towards its lenient side."""
    out = {}
    for f, v in settings.items():
        if v == 0 or not np.isfinite(v):
            out[f] = float(v)
            continue
        e = np.floor(np.log10(abs(v))) - (digits - 1)
        q = 10.0 ** e
        r = np.floor(v / q) * q if RULES[f][1] == "min" else np.ceil(v / q) * q
        lo, hi = (LIMITS if limits is None else limits)[f]
        out[f] = float(min(hi, max(lo, round(r, 10))))
    return out
