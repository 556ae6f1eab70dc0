"""Fits each preset engine's prediction of the accuracy and its thresholds on the training pages,
and writes them into the library (src/assess/fitted_presets.cpp).

For each engine whose readings label the corpus: the model (fit_model.fit) on the training
pages' measures and that engine's accuracy, then the thresholds, min_expected_accuracy among
them, by calibrate.calibrate over the measures and the model's prediction.
"""

import os

import numpy as np

import calibrate
import fit_model

MACROS = {"tesseract": "VELMORA_ENGINE_TESSERACT", "deep": "VELMORA_ENGINE_DEEP"}
TARGET = os.path.join("src", "assess", "fitted_presets.cpp")
# The range each engine's thresholds may take. A deep engine reads through glare over a fifth of
# the page and through uneven light that a global binarization fails on (the first corpus's
# glare and uneven-light pages are all good for PP-OCRv4): its calibration may turn those two
# limits as far off as the pages allow.
LIMITS = {
    "tesseract": calibrate.LIMITS,
    "deep": dict(calibrate.LIMITS, max_glare_fraction=(0.0, 1.0), max_lighting_spread=(0.0, 1.0)),
}


def fit_preset(engine, fit_assessments, raw_assessments, accuracy, bad, clean, train):
    """(settings, model) of one engine: fit_assessments are the pages' measures at the default
    min_margin_px (the model's cut-off input), raw_assessments at min_margin_px 0 (the
    thresholds' table)."""
    x, ok = fit_model.table(fit_assessments)
    model = fit_model.fit(x[train], ok[train], accuracy[train])
    table = calibrate.measure_table(raw_assessments)
    table["expected_accuracy"] = fit_model.predict_all(model, fit_assessments)
    t_train = {k: v[train] for k, v in table.items()}
    limits = LIMITS[engine]
    searched = calibrate.calibrate(t_train, bad[train], clean[train], limits=limits)
    settings = calibrate.readable(
        calibrate.settle_unused(t_train, ~bad[train], searched, limits=limits), limits=limits)
    settings["min_margin_px"] = max(1.0, settings["min_margin_px"])
    settings["engine"] = engine
    return settings, model, table


DOC = os.path.join("docs", "assess.md")


def shown(v):
    """A default as docs/assess.md's table shows it (as C's %g does)."""
    return f"{float(np.float32(v)):g}"


def write_doc_table(root, fitted):
    """The defaults' columns of docs/assess.md's table of thresholds ("| `name` | tesseract |
    deep | ..."), rewritten from the fitted settings; the other columns are kept."""
    import re

    path = os.path.join(root, DOC)
    with open(path, encoding="utf-8") as f:
        text = f.read()

    def row(m):
        name = m.group(1)
        if name not in fitted["tesseract"][0]:
            return m.group(0)
        return (f"| `{name}` | {shown(fitted['tesseract'][0][name])} | "
                f"{shown(fitted['deep'][0][name])} |")

    new = re.sub(r"^\| `(\w+)` \| [^|]+ \| [^|]+ \|", row, text, flags=re.M)
    if new != text:
        with open(path, "w", encoding="utf-8") as f:
            f.write(new)


def write(root, fitted):
    """Writes fitted {engine: (settings, model, note)} for every engine in MACROS order, and the
    defaults into docs/assess.md's table; True when the library's file changed (the library must
    be built again)."""
    presets = [(MACROS[e], fitted[e][0], fitted[e][1], fitted[e][2]) for e in MACROS]
    write_doc_table(root, fitted)
    return fit_model.write_cpp(os.path.join(root, TARGET), presets,
                               "bash scripts/bench-readiness.sh (bench/readiness/presets.py)")


def shape_rows(model):
    """The model's shape functions as table rows: input, knots, values at them."""
    rows = [["(intercept)", "", f"{model['intercept']:.3f}"]]
    for s in model["shapes"]:
        rows.append([s["input"], ", ".join(f"{k:g}" for k in s["knots"]),
                     ", ".join(f"{v:.3f}" for v in s["values"])])
    return rows


def rmse(pred, accuracy):
    return float(np.sqrt(np.mean((np.asarray(pred) - np.asarray(accuracy)) ** 2)))
