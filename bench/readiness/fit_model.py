"""Fits the prediction of the character accuracy that the verdict's score is, and writes its
constants for the library (src/assess/fitted_presets.cpp).

The model is additive in the square root of the error: z = an intercept (at least 1: a page
without a fault reads perfectly) plus one shape function per input, monotone and piecewise
linear through a few knots, 0 at its good end and constant beyond its first and last knot; z is
clamped to [0, 1] and the predicted accuracy is 1 - (1 - z)^2. So two faults that each leave
an error e compound to more than 2e (their roots add), which fits mixtures of faults better
than adding the accuracies (held-out AUC 0.91 against 0.89 on the first corpus). Each shape is a sum of
ramps between consecutive knots, r_k(x) = clamp((knot[k+1] - x) / (knot[k+1] - knot[k]), 0, 1)
for an input that is better high (mirrored for one better low), with a weight w_k >= 0: so the
shape can only fall towards the bad end. The weights and the intercept are a least-squares fit
with bounds (scipy's lsq_linear) to 1 - sqrt(1 - accuracy) on the training pages; pages the
model already predicts at 0 or below and the engine reads at almost nothing are left out of the
next round, since the clamp makes their residual moot. The knots are quantiles of the input over
the training pages, rounded to 3 significant digits.

The inputs are read from an assessment exactly as src/assess/judge.cpp reads them (INPUTS, in
the order of the library's sum), and predict() sums in float32 in that order, as the library
does, so the replayed score is the library's.
"""

import math

import numpy as np

# (input, direction, applies): direction +1 for a measure better high, -1 for one better low;
# applies "text" (a page with text), "ink" (a measured contrast) or "all". The order is the
# library's ModelInput order.
INPUTS = [
    ("text_height_px", +1, "text"),
    ("sharpness", +1, "text"),
    ("directional_sharpness", +1, "text"),
    ("abs_skew_degrees", -1, "text"),
    ("skew_spread_degrees", -1, "text"),
    ("contrast", +1, "ink"),
    ("contrast_to_noise", +1, "ink"),
    ("noise_sigma", -1, "all"),
    ("speck_density", -1, "all"),
    ("paper_level", +1, "all"),
    ("dark_fraction", -1, "all"),
    ("dark_border", -1, "all"),
    ("lighting_spread", -1, "all"),
    ("glare_fraction", -1, "all"),
    ("text_cutoff", -1, "all"),
    ("document_cutoff", -1, "all"),
    ("ink_flip_fraction", -1, "text"),
    ("binarized_noise", -1, "text"),
    ("merged_ink_fraction", -1, "text"),
    ("tile_contrast_low", +1, "ink"),
    ("tile_contrast_to_noise_low", +1, "ink"),
    ("faint_text_share", -1, "text"),
]
NAMES = [name for name, _, _ in INPUTS]
ENUM = {name: "input_" + name for name in NAMES}
QUANTILES = (0.0, 0.05, 0.2, 0.4, 0.6, 0.8, 0.95, 1.0)
MAX_WEIGHT = 1.5  # no single segment may take more than the whole accuracy and a half


def inputs_of(a):
    """(values, applies) of one assessment dict, as the library computes them."""
    has_text = a["text_components"] > 0
    # The library also judges the contrast of a text-less page with ink over 0.5 % of it; the
    # share is not in the assessment, so such a page is taken as without ink (the corpus has
    # none).
    has_ink = has_text and a["contrast"] > 0
    v = {
        "text_height_px": a["text_height_px"], "sharpness": a["sharpness"],
        "directional_sharpness": a["directional_sharpness"],
        "abs_skew_degrees": abs(a["skew_degrees"]),
        "skew_spread_degrees": a["skew_spread_degrees"], "contrast": a["contrast"],
        "contrast_to_noise": a["contrast_to_noise"], "noise_sigma": a["noise_sigma"],
        "speck_density": a["speck_density"], "paper_level": a["paper_level"],
        "dark_fraction": a["dark_fraction"],
        "dark_border": max(a["dark_border_left"], a["dark_border_top"], a["dark_border_right"],
                           a["dark_border_bottom"]),
        "lighting_spread": a["lighting_spread"], "glare_fraction": a["glare_fraction"],
        "text_cutoff": 1.0 if a["text_cutoff_edges"] else 0.0,
        "document_cutoff": 1.0 if a["document_cutoff_edges"] else 0.0,
        "ink_flip_fraction": a["ink_flip_fraction"], "binarized_noise": a["binarized_noise"],
        "merged_ink_fraction": a["merged_ink_fraction"],
        "tile_contrast_low": a["tile_contrast_low"],
        "tile_contrast_to_noise_low": a["tile_contrast_to_noise_low"],
        "faint_text_share": a["faint_text_share"],
    }
    ok = {"text": has_text, "ink": has_ink, "all": True}
    return [float(v[n]) for n in NAMES], [ok[w] for _, _, w in INPUTS]


def table(assessments):
    """X (pages x inputs, float64) and the applies mask of the assessments."""
    rows = [inputs_of(a) for a in assessments]
    x = np.array([r[0] for r in rows], dtype=np.float64)
    ok = np.array([r[1] for r in rows], dtype=bool)
    return x, ok


def round3(v):
    if v == 0 or not math.isfinite(v):
        return float(v)
    e = math.floor(math.log10(abs(v))) - 2
    return float(round(v / 10.0 ** e) * 10.0 ** e)


def knots_of(values, direction):
    """Increasing knots from the quantiles of the values (at least two, else None)."""
    if values.size == 0:
        return None
    if set(np.unique(values)) <= {0.0, 1.0}:
        return [0.0, 1.0]  # a flag
    ks = sorted({round3(float(q)) for q in np.quantile(values, QUANTILES)})
    return ks if len(ks) >= 2 else None


def ramps(x, knots, direction):
    """The columns r_k for the segments of knots, each 0 at the good end, 1 past its own
    segment towards the bad end."""
    x = np.asarray(x, dtype=np.float64)
    cols = []
    for k in range(len(knots) - 1):
        lo, hi = knots[k], knots[k + 1]
        if direction > 0:
            cols.append(np.clip((hi - x) / (hi - lo), 0.0, 1.0))
        else:
            cols.append(np.clip((x - lo) / (hi - lo), 0.0, 1.0))
    return cols


def fit(x, ok, accuracy, rounds=4):
    """The model fitted to accuracy on the pages of x: {"intercept", "shapes": [{"input",
    "knots", "values"}]}."""
    from scipy.optimize import lsq_linear

    accuracy = np.clip(np.asarray(accuracy, dtype=np.float64), 0.0, 1.0)
    target = 1.0 - np.sqrt(1.0 - accuracy)
    cols, owners, segs = [], [], {}
    for i, (name, direction, _) in enumerate(INPUTS):
        knots = knots_of(x[ok[:, i], i], direction)
        if knots is None:
            continue
        segs[i] = knots
        for c in ramps(x[:, i], knots, direction):
            cols.append(np.where(ok[:, i], c, 0.0))
            owners.append(i)
    a = np.column_stack([np.ones(len(accuracy))] + [-c for c in cols])
    # The intercept at least 1: a page without a penalty is predicted to read perfectly.
    lower = np.array([1.0] + [0.0] * len(cols))
    upper = np.array([1.25] + [MAX_WEIGHT] * len(cols))
    keep = np.ones(len(accuracy), dtype=bool)
    for _ in range(rounds):
        sol = lsq_linear(a[keep], target[keep], bounds=(lower, upper), method="bvls")
        pred = a @ sol.x
        new_keep = ~((pred <= 0.0) & (accuracy <= 0.02))
        if np.array_equal(new_keep, keep):
            break
        keep = new_keep
    w = sol.x
    shapes = []
    for i, knots in segs.items():
        direction = INPUTS[i][1]
        ws = [float(w[1 + j]) for j, o in enumerate(owners) if o == i]
        if max(ws) <= 1e-6:
            continue
        # The value at each knot: minus the weights of the segments between it and the good end.
        values = []
        for k in range(len(knots)):
            if direction > 0:
                values.append(-sum(ws[k:]))
            else:
                values.append(-sum(ws[:k]))
        shapes.append({"input": NAMES[i], "knots": knots,
                       "values": [float(np.float32(round(v, 4))) for v in values]})
    return {"intercept": float(np.float32(round(float(w[0]), 4))), "shapes": shapes}


def _shape_value(shape, x):
    """The library's shape_value in float32."""
    f = np.float32
    kn = [f(k) for k in shape["knots"]]
    va = [f(v) for v in shape["values"]]
    x = f(x)
    if x != x:
        return min(va[0], va[-1])
    if x <= kn[0]:
        return va[0]
    if x >= kn[-1]:
        return va[-1]
    k = 0
    while x > kn[k + 1]:
        k += 1
    t = f((x - kn[k]) / f(kn[k + 1] - kn[k]))
    return f(va[k] + f(t * f(va[k + 1] - va[k])))


def predict(model, assessment):
    """(predicted accuracy, {input: penalty}) of one assessment, as the library computes it."""
    values, applies = inputs_of(assessment)
    total = np.float32(model["intercept"])
    penalty = {}
    for shape in model["shapes"]:
        i = NAMES.index(shape["input"])
        if not applies[i]:
            continue
        v = _shape_value(shape, values[i])
        penalty[shape["input"]] = float(-v)
        total = np.float32(total + v)
    z = min(np.float32(1.0), max(np.float32(0.0), total))
    t = np.float32(np.float32(1.0) - z)
    return float(np.float32(np.float32(1.0) - np.float32(t * t))), penalty


def predict_all(model, assessments):
    return np.array([predict(model, a)[0] for a in assessments], dtype=np.float64)


def _c_float(v):
    """A float literal that reads back as the same float32."""
    v = np.float32(v)
    if v == 0:
        v = np.float32(0.0)  # no "-0"
    s = np.format_float_positional(v, unique=True, trim="0")
    return s + "f"


SETTING_ORDER = (
    "min_text_height_px", "min_sharpness", "min_directional_sharpness", "max_skew_degrees",
    "min_contrast", "min_contrast_to_noise", "max_speck_density", "min_paper_level",
    "max_dark_fraction", "max_lighting_spread", "max_glare_fraction", "min_margin_px",
    "max_dark_border_fraction", "max_skew_spread_degrees", "engine", "min_expected_accuracy",
)


def write_cpp(path, presets, command):
    """Writes the presets ([(engine_macro, settings dict, model, provenance)]) to path."""
    out = [
        "// The presets' default thresholds and fitted accuracy models. Written by",
        f"// {command}; do not edit by hand.",
        "#include \"assess/accuracy_model.h\"",
        "",
        "// clang-format off",
        "namespace velmora {",
        "namespace assess {",
        "namespace {",
        "",
    ]
    for macro, settings, model, note in presets:
        tag = macro.split("_")[-1].lower()
        out.append(f"// {note}")
        out.append(f"const ShapeFunction {tag}_shapes[] = {{")
        for s in model["shapes"]:
            n = len(s["knots"])
            ks = ", ".join(_c_float(k) for k in s["knots"])
            vs = ", ".join(_c_float(v) for v in s["values"])
            out.append(f"    {{{ENUM[s['input']]}, {n}, {{{ks}}}, {{{vs}}}}},")
        out.append("};")
        out.append("")
    out.append("const FittedPreset presets[VELMORA_ENGINE_COUNT] = {")
    for macro, settings, model, note in presets:
        tag = macro.split("_")[-1].lower()
        vals = []
        for f in SETTING_ORDER:
            if f == "engine":
                vals.append(macro)
            else:
                vals.append(_c_float(settings[f]))
        out.append("    {{sizeof(VelmoraAssessSettings), " + ", ".join(vals) + "},")
        out.append(f"     {_c_float(model['intercept'])},")
        out.append(f"     static_cast<std::int32_t>(sizeof {tag}_shapes / sizeof {tag}_shapes[0]),")
        out.append(f"     {tag}_shapes}},")
    out.append("};")
    out += [
        "// clang-format on",
        "",
        "}  // namespace",
        "",
        "const FittedPreset& fitted_preset(std::int32_t engine) { return presets[engine]; }",
        "",
        "}  // namespace assess",
        "}  // namespace velmora",
        "",
    ]
    text = "\n".join(out)
    old = None
    try:
        with open(path, encoding="utf-8") as f:
            old = f.read()
    except FileNotFoundError:
        pass
    if old != text:
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    return old != text


def read_cpp(path):
    """The presets written by write_cpp, read back: {engine macro's tag ("tesseract", "deep"):
    (settings dict, model)}."""
    import re

    with open(path, encoding="utf-8") as f:
        text = f.read()
    num = r"-?[\d.]+(?:e-?\d+)?"
    shapes = {}
    for tag, body in re.findall(r"const ShapeFunction (\w+)_shapes\[\] = \{\n(.*?)\n\};", text,
                                re.S):
        rows = []
        for inp, ks, vs in re.findall(r"\{input_(\w+), \d+, \{([^}]*)\}, \{([^}]*)\}\}", body):
            rows.append({"input": inp,
                         "knots": [float(k.rstrip("f")) for k in re.findall(num + "f", ks)],
                         "values": [float(v.rstrip("f")) for v in re.findall(num + "f", vs)]})
        shapes[tag] = rows
    out = {}
    for vals, macro, mea, intercept, tag in re.findall(
            r"\{\{sizeof\(VelmoraAssessSettings\), ([^}]*?), (VELMORA_ENGINE_\w+), (" + num +
            r")f\},\s*(" + num + r")f,\s*static_cast<std::int32_t>\(sizeof (\w+)_shapes", text):
        floats = [float(v.rstrip("f")) for v in vals.split(", ")]
        names = [n for n in SETTING_ORDER if n not in ("engine", "min_expected_accuracy")]
        settings = dict(zip(names, floats), engine=tag, min_expected_accuracy=float(mea))
        out[tag] = (settings, {"intercept": float(intercept), "shapes": shapes[tag]})
    return out
