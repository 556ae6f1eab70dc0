"""The whole readiness benchmark: corpus and judge, the library's measures, the calibration of the
verdict's thresholds on the training pages, and the figures on the held-out pages, written to
docs/readiness.md (pictures in docs/readiness/).

usage: run.py ROOT [--jobs N] [--engine tesseract|deep] [--deep-splits heldout,train]
       (VELMORA_OCR_CORE_LIBRARY names the built library)

--engine names the engine whose readings label the corpus: Tesseract (the default: the report
goes to docs/readiness.md) or PP-OCRv4 (all pages read by it, the thresholds calibrated on its
labels; the report goes to build/readiness/deep/readiness.md). --deep-splits: with Tesseract's
labels, the splits PP-OCRv4 reads as well, for the report's section on that engine (none: "").
"""

import argparse
import collections
import json
import os
import subprocess
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import calibrate  # noqa: E402
import corpus  # noqa: E402
import headline  # noqa: E402
import judge  # noqa: E402
import label_deep  # noqa: E402
import library  # noqa: E402
import measure  # noqa: E402
import presets  # noqa: E402
import report  # noqa: E402


# The threshold whose measure each reason reads first.
REASON_SETTING = {
    "blurred": "min_sharpness", "motion_blur": "min_directional_sharpness",
    "noisy": "min_contrast_to_noise", "dark": "max_dark_fraction", "faint": "min_contrast",
    "text_too_small": "min_text_height_px", "skewed": "max_skew_degrees",
    "text_cutoff": "min_margin_px", "glare": "max_glare_fraction",
    "uneven_lighting": "max_lighting_spread", "perspective": "max_skew_spread_degrees",
}

# The corpus families whose fault each reason names (to pick its example page).
REASON_FAMILIES = {
    "blurred": {"gaussian_blur_mm", "pair_blur_mm"}, "motion_blur": {"motion_blur_mm"},
    "noisy": {"gaussian_noise_sigma", "salt_pepper_density"},
    "dark": {"dark_border_mm", "book_shadow_depth"}, "faint": {"faint_contrast"},
    "text_too_small": {"low_dpi"}, "skewed": {"skew_deg"},
    "text_cutoff": {"text_cutoff_share"}, "document_cutoff": {"document_cutoff_share"},
    "glare": {"glare_radius_mm"}, "uneven_lighting": {"uneven_light_depth", "book_shadow_depth"},
    # The first corpus draws no perspective: its skewed pages come nearest.
    "perspective": {"skew_deg"},
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("root")
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--engine", choices=("tesseract", "deep"), default="tesseract")
    ap.add_argument("--deep-splits", default="heldout,train")
    a = ap.parse_args()
    root = os.path.abspath(a.root)
    out_dir = os.path.join(root, "build", "readiness")
    cache_dir = os.path.join(root, "build", "readiness-cache")
    doc_dir = os.path.join(root, "docs", "readiness")
    md_path = os.path.join(root, "docs", "readiness.md")
    if a.engine == "deep":
        doc_dir = os.path.join(out_dir, "deep", "readiness")
        md_path = os.path.join(out_dir, "deep", "readiness.md")
    deep_splits = [x for x in a.deep_splits.split(",") if x]
    if a.engine == "deep":
        deep_splits = list(corpus.SPLITS)
    # At most 3 PP-OCRv4 readers: each takes a few GB at 600 dpi.
    readers = max(1, min(3, a.jobs))
    os.makedirs(doc_dir, exist_ok=True)
    for old in os.listdir(doc_dir):
        if old.startswith("reason-"):
            os.unlink(os.path.join(doc_dir, old))

    t0 = time.perf_counter()
    subprocess.run([sys.executable, os.path.join(HERE, "build_corpus.py"), out_dir, cache_dir,
                    "--jobs", str(a.jobs)], check=True)
    with open(os.path.join(out_dir, "pages.json"), encoding="utf-8") as f:
        judged = json.load(f)
    pages = judged["pages"]
    judged["engine"] = f"{judged['tesseract']} with the English model (Debian tesseract-ocr, " \
        f"tesseract-ocr-eng), `{' '.join(judge.TESSERACT_ARGS)}`, one thread per process, " \
        f"{judged['jobs']} processes"
    deep = None
    if deep_splits:
        deep = label_deep.label(out_dir, cache_dir, readers, deep_splits)
        with open(os.path.join(out_dir, "pages-deep.json"), "w", encoding="utf-8") as f:
            json.dump(deep, f)
    if a.engine == "deep":
        # PP-OCRv4's readings label every page; Tesseract's are kept for the time table.
        by_id = {r["id"]: r for r in deep["pages"]}
        for p in pages:
            r = by_id[p["recipe"]["id"]]
            p.update(accuracy=r["accuracy"], bad=r["bad"], cached=r["cached"],
                     engine_seconds=r["engine_seconds"])
        judged["engine_name"] = "PP-OCRv4"
        judged["engine"] = f"{deep['engine']}, {deep['readers']} processes of " \
            f"{deep['threads']} onnxruntime threads"
        deep = None
    t_corpus = time.perf_counter() - t0
    print(f"corpus and judge: {t_corpus:.0f} s")

    lib = library.load()
    assess_ok = library.has_assess(lib)
    defaults = library.default_assess_settings(lib) if assess_ok else None

    t1 = time.perf_counter()
    at_defaults = measure.measure_all(out_dir, pages, None, a.jobs)
    raw = None
    if assess_ok:
        raw = measure.measure_all(out_dir, pages, dict(defaults, min_margin_px=0.0), a.jobs)
    split = np.array([p["recipe"]["split"] for p in pages])
    acc = np.array([p["accuracy"] for p in pages])
    bad = np.array([p["bad"] for p in pages])
    clean = np.array([p["recipe"]["family"] == "clean" for p in pages])
    train, held = split == "train", split == "heldout"

    calibrated = None
    models = None
    final = final_deep = None
    table = agree = gated = None
    if assess_ok:
        table = calibrate.measure_table([m["assess"] for m in raw])
        fit_on = [m["assess"] for m in at_defaults]
        raw_a = [m["assess"] for m in raw]
        labels = {"tesseract": (acc, bad)}
        if deep is not None and all(r is not None for r in deep_by_page(deep, pages)):
            got = deep_by_page(deep, pages)
            labels["deep"] = (np.array([r["accuracy"] for r in got]),
                              np.array([r["bad"] for r in got]))
        if a.engine == "deep":
            # PP-OCRv4 labels the pages: its preset as the library holds it, nothing fitted.
            labels = {}
        fitted, models = {}, {}
        for engine, (e_acc, e_bad) in labels.items():
            settings, model, e_table = presets.fit_preset(engine, fit_on, raw_a, e_acc, e_bad,
                                                          clean, train)
            note = (f"{engine}: fitted on the {int(train.sum())} training pages of the readiness "
                    f"corpus, read by {'Tesseract' if engine == 'tesseract' else 'PP-OCRv4'}")
            fitted[engine] = (settings, model, note)
            models[engine] = (settings, model, e_table)
        if set(fitted) == set(presets.MACROS):
            if presets.write(root, fitted):
                print("src/assess/fitted_presets.cpp written: build the library and run again")
                sys.exit(3)
        elif a.engine == "tesseract":
            print("PP-OCRv4 has not read every page: the presets are not fitted again")
        preset = a.engine if a.engine == "deep" or "tesseract" not in models else "tesseract"
        final = measure.measure_all(out_dir, pages, {"engine": preset}, a.jobs)
        calibrated = library.default_assess_settings(lib, preset)
        if "tesseract" in models and a.engine == "tesseract":
            mine = {k: v for k, v in models["tesseract"][0].items() if k != "engine"}
            built = {k: v for k, v in calibrated.items() if k != "engine"}
            if any(abs(built[k] - mine[k]) > 1e-6 * max(1.0, abs(mine[k])) for k in mine):
                raise SystemExit("the library's defaults are not the fitted ones: build it again")
        if "deep" in models and a.engine == "tesseract":
            final_deep = measure.measure_all(out_dir, pages, {"engine": "deep"}, a.jobs)
        # The prediction as the library gives it (the score) for the replay.
        table["expected_accuracy"] = np.array([m["assess"]["score"] for m in final])
        replay = calibrate.verdict(table, {k: v for k, v in calibrated.items()
                                           if k in calibrate.RULES})
        models = models or None
        agree = float(np.mean(replay == np.array([not m["assess"]["ready"] for m in final])))
        gated = calibrate.cutoff_near_text([m["assess"] for m in raw])
        print(f"replayed verdict agrees with the library's on {100 * agree:.1f} % of the pages")
    t_measure = time.perf_counter() - t1
    print(f"measures and calibration: {t_measure:.0f} s")

    with open(os.path.join(out_dir, "measures.json"), "w", encoding="utf-8") as f:
        json.dump({"defaults": defaults, "calibrated": calibrated, "at_defaults": at_defaults,
                   "raw": raw, "final": final, "final_deep": final_deep}, f)
    if calibrated:
        with open(os.path.join(doc_dir, "defaults.json"), "w", encoding="utf-8") as f:
            json.dump({"library_defaults": defaults,
                       "presets": {e: {"settings": m[0], "model": m[1]}
                                   for e, m in models.items()}}, f, indent=2)
            f.write("\n")

    md = write_report(root, doc_dir, judged, pages, at_defaults, final, defaults, calibrated,
                      acc, bad, clean, train, held, t_corpus, t_measure, out_dir, table, agree,
                      gated, models, deep, final_deep)
    with open(md_path, "w", encoding="utf-8") as f:
        f.write(md)
    if final is not None and a.engine == "tesseract":
        # The README quotes the headline figures of the page just written.
        headline.main([__file__, root])
    print(f"{os.path.relpath(md_path, root)} written; total {time.perf_counter() - t0:.0f} s")


# The rows of the held-out table that earlier.json's figures are of, in its order.
EARLIER_ROWS = ["bad pages sent back (catch rate)", "good pages sent back (false alarms)",
                "clean pages the engine reads well sent back, 150/200/300/600 dpi",
                "Spearman of score with accuracy",
                "same verdict at 150 and 300 dpi (same page, same blur in mm)"]


def shown(v):
    """A setting's value as the tables show it."""
    return f"{v:.6g}" if isinstance(v, float) else str(v)


def deep_by_page(deep, pages):
    """PP-OCRv4's reading record of each page (None where it read none)."""
    by_id = {r["id"]: r for r in deep["pages"]}
    return [by_id.get(p["recipe"]["id"]) for p in pages]


def write_report(root, doc_dir, judged, pages, at_defaults, final, defaults, calibrated, acc,
                 bad, clean, train, held, t_corpus, t_measure, out_dir, table_all, agree,
                 gated_cutoff, models, deep=None, final_deep=None):
    eng = judged.get("engine_name", "Tesseract")
    fam = np.array([p["recipe"]["family"] for p in pages])
    lev = [p["recipe"]["level"] for p in pages]
    dpi = np.array([p["recipe"]["dpi"] for p in pages])
    det_retake = np.array([m["detectors"]["records"] > 0 for m in at_defaults])
    L = []
    w = L.append
    w("# Readiness: the verdict against a recognition engine\n")
    w("Written by `bash scripts/bench-readiness.sh` (bench/readiness/; `VELMORA_READINESS_JOBS` "
      "sets the number of processes, 6 by default); do not edit by hand. The engine's readings "
      "are cached by page hash in build/readiness-cache/, so a run after a change of the library "
      "takes minutes; from an empty cache the corpus and judge take a few minutes more"
      + (", PP-OCRv4's readings (below) longer" if deep else "") + ".\n")
    if eng == "Tesseract":
        w("The same verdict on the pages of a second generator, written apart from this one and "
          "never used to fit anything: [readiness-second-corpus.md](readiness-second-corpus.md) "
          "(written by `bash scripts/bench-readiness2.sh`).\n")
    w(f"- Machine: {report.machine()} (shared with other builds while measured).")
    w(f"- Engine: {judged['engine']}.")
    n_cached = sum(p["cached"] for p in pages)
    w(f"- Corpus: {len(pages)} pages ({int(train.sum())} training, {int(held.sum())} held-out); "
      f"corpus and judge took {t_corpus:.0f} s ({n_cached} readings from the cache), the "
      f"library's measures and the calibration {t_measure:.0f} s.")
    n_cut = sum(1 for i in np.where(held)[0] if pages[i]["recipe"]["words_cut"] > 0)
    w(f"- A page is *bad* when its character accuracy is below {judge.BAD_BELOW:.2f} or an "
      f"image edge cuts a word of its text: {int(bad[held].sum())} of the {int(held.sum())} "
      f"held-out pages are ({n_cut} with cut words).\n")

    w("## The corpus\n")
    w("A6 pages (105 × 148 mm) of prose from the machine's licence texts (training) and package "
      "copyright and README files (held-out), laid out in points and drawn word by word, so one "
      "page has the same lines at every resolution. Training pages use DejaVu Sans, DejaVu Serif, "
      "Liberation Sans, Liberation Mono and DejaVu Sans Condensed in one column, two columns or "
      "a table; held-out pages use Liberation Serif, Liberation Sans Narrow, DejaVu Sans Mono and "
      "DejaVu Serif Condensed with section headings, wider margins and ruled tables, and other "
      "seeds. 8–14 pt (two columns 8–10 pt), white paper (born-digital: paper 255, ink 0) or "
      "scanner paper (paper 222–238, ink 20–45, optics σ 0.03 mm, sensor noise σ 1.5–3.5), gray "
      "or RGB, at 150, 200, 300 and 600 dpi. Phone captures put the page in perspective on a "
      "textured background under uneven light, with JPEG at quality 85.\n")
    w("Truth: the text laid out on the page in reading order (a table's page may also be read "
      "column by column; the closer order counts). A page cut at an edge keeps the full text as "
      "its truth, and a page where an image edge cuts any word is bad however well the engine "
      "reads the rest: what the cut hides is lost to the reader. The generator knows which "
      "words are cut: it follows every word's box through the rotation, crop and perspective.\n")
    w("Accuracy: 1 − edit distance / length of the truth, both in Unicode NFKC with every "
      "whitespace run made one space, clamped at 0.\n")

    held_idx = np.where(held)[0]
    if final is not None:
        v_retake = np.array([not m["assess"]["ready"] for m in final])
        score = np.array([m["assess"]["score"] for m in final])
        # The thresholds first chosen from physical reasoning, replayed on the measures.
        d_retake = calibrate.verdict(table_all, calibrate.REASONED)
        # (graded as before the bands were fitted: every band 1.5)
        d_score = calibrate.score(table_all, calibrate.REASONED,
                                  {f: 1.5 for f in calibrate.BANDS})
    w("## Held-out figures against the bar\n")
    rows = []
    det = report.confusion(det_retake[held], bad[held])
    blur_var = np.array([m["detectors"]["blur_variance"] for m in at_defaults])
    if final is not None:
        ver = report.confusion(v_retake[held], bad[held])
        ver0 = report.confusion(d_retake[held], bad[held])
        rho = report.spearman(score[held], acc[held])
        rho0 = report.spearman(d_score[held], acc[held])
        clean_sent = [(d, int(np.sum(v_retake & clean & held & ~bad & (dpi == d))),
                       int(np.sum(clean & held & ~bad & (dpi == d)))) for d in corpus.DPIS]
        pairs = collections.defaultdict(dict)
        for i in held_idx:
            sp = pages[i]["recipe"]
            if sp["family"] == "pair_blur_mm":
                pairs[sp["pair"]][sp["dpi"]] = v_retake[i]
        same = sum(1 for p in pairs.values() if len(p) == 2 and p[150] == p[300])
        vf = report.verdict_figures(v_retake[held], score[held], acc[held], bad[held],
                                    clean[held])
        vf0 = report.verdict_figures(d_retake[held], d_score[held], acc[held], bad[held],
                                     clean[held])
        vfd = report.verdict_figures(det_retake[held], blur_var[held], acc[held], bad[held],
                                     clean[held])
        met = [vf["caught"] >= 0.9, vf["false_alarms"] <= 0.1, vf["low_sent"] >= 0.97,
               vf["high_sent"] <= 0.03, all(s == 0 for _, s, _ in clean_sent),
               vf["auc"] >= 0.95, vf["ready_below_half"] == 0, None,
               len(pairs) > 0 and same >= 0.9 * len(pairs)]

        def low(f):
            return f"{report.pct(f['low_sent'])} of {f['low']}"

        def high(f):
            return f"{report.pct(f['high_sent'])} of {f['high']}"

        rows = [
            ["bad pages sent back (catch rate)", "≥ 90 %", report.pct(vf["caught"]),
             report.pct(vf0["caught"]), report.pct(vfd["caught"])],
            ["good pages sent back (false alarms)", "≤ 10 %", report.pct(vf["false_alarms"]),
             report.pct(vf0["false_alarms"]), report.pct(vfd["false_alarms"])],
            ["pages read below 0.70 sent back", "≥ 97 %", low(vf), low(vf0), low(vfd)],
            ["pages read at 0.98 or more sent back", "≤ 3 %", high(vf), high(vf0), high(vfd)],
            ["clean pages the engine reads well sent back, 150/200/300/600 dpi", "0 at each",
             " / ".join(f"{s} of {n}" for _, s, n in clean_sent), "", ""],
            ["score's AUC, bad against good pages", "≥ 0.95", f"{vf['auc']:.2f}",
             f"{vf0['auc']:.2f}", f"{vfd['auc']:.2f} (blur variance)"],
            ["pages \"ready\" with a score below 0.5", "0", str(vf["ready_below_half"]),
             str(vf0["ready_below_half"]), ""],
            ["Spearman of score with accuracy", "–", f"{rho:.2f}", f"{rho0:.2f}",
             f"{report.spearman(blur_var[held], acc[held]):.2f} (blur variance)"],
            ["same verdict at 150 and 300 dpi (same page, same blur in mm)", "≥ 9 of 10",
             f"{same} of {len(pairs)}", "", ""],
        ]
        for row, ok in zip(rows, met):
            row.insert(2, "–" if ok is None else "yes" if ok else "**no**")
        # The held-out figures of an earlier state of the measures, recorded by hand in
        # earlier.json, beside the current ones.
        # (Tesseract's figures: left out when another engine labels the pages.)
        with open(os.path.join(HERE, "earlier.json"), encoding="utf-8") as f:
            earlier = json.load(f) if eng == "Tesseract" else None
        old_by_row = dict(zip(EARLIER_ROWS, earlier["figures"])) if earlier else {}
        for row in rows if earlier else []:
            row.insert(4, old_by_row.get(row[0], ""))
        w(report.table(["figure", "bar", "met", "try_assess, calibrated defaults"]
                       + ([earlier["label"]] if earlier else [])
                       + ["try_assess, reasoned thresholds (replayed)",
                          "four detectors, any record"], rows))
        w("")
        report.score_plot(os.path.join(doc_dir, "score-vs-accuracy.png"), score[held],
                          acc[held], bad[held],
                          f"held-out pages: Spearman {rho:.2f}, {int(held.sum())} pages", eng)
        w("The verdict can be no better than the measures it reads: \"What limits the verdict\" "
          "below gives how well each measure separates its fault, and the trade-off between "
          "catches and false alarms.\n")
        w(f"![Readiness score against {eng}'s accuracy, held-out pages]"
          "(readiness/score-vs-accuracy.png)\n")
    else:
        w("try_assess is not in the library built here: the detectors alone.\n")
        w(report.table(["figure", "four detectors, any record"],
                       [["bad pages sent back", report.pct(det["caught"])],
                        ["good pages sent back", report.pct(det["false_alarms"])],
                        ["Spearman of blur variance with accuracy",
                         f"{report.spearman(blur_var[held], acc[held]):.2f}"]]))
        w("")

    w("### The four detectors' scores against accuracy (held-out, Spearman)\n")
    det_scores = {k: np.array([float(m["detectors"][k]) for m in at_defaults])
                  for k in ("blur_variance", "impulse_count", "dark_blocks", "bright_blocks")}
    w(report.table(["score", "Spearman"], [[k, f"{report.spearman(v[held], acc[held]):.2f}"]
                                           for k, v in det_scores.items()]))
    kinds = collections.Counter()
    for i in held_idx:
        if not bad[i]:
            for k in at_defaults[i]["detectors"]["kinds"]:
                kinds[k] += 1
    n_good = int((~bad[held]).sum())
    w("\nRecords on the held-out pages the engine reads well: " + ", ".join(
        f"{k} on {v} of {n_good}" for k, v in sorted(kinds.items())) + ".\n")

    if calibrated is not None:
        w("## Calibrated defaults\n")
        w(f"Chosen on the training split by coordinate descent over the thresholds, "
          f"min_expected_accuracy (the prediction's, fitted first) among them "
          f"(bench/readiness/calibrate.py): the most bad pages caught minus "
          f"{calibrate.FALSE_ALARM_WEIGHT:g} × the good pages sent back, heavy penalties for "
          f"a clean page sent back and for false alarms beyond "
          f"{100 * calibrate.MAX_FALSE_ALARMS:.0f} % of the good pages (besides those of the "
          "cut-off flags, which have no threshold), starting with every "
          "reason off; among equal values the most lenient threshold. A threshold left off "
          "(no gain on the training "
          "pages) is then set 1.25 × beyond the worst value of any good training page, so its "
          "reason stays for pages worse than the corpus has; every value is rounded to two "
          "digits towards its lenient side. The verdict is replayed "
          "on the measures during the search and the library then runs with the chosen values: "
          "the figures above are its own verdicts. Also in docs/readiness/defaults.json.\n")
        trn = report.confusion(v_retake[train], bad[train])
        w(report.table(["setting", "reasoned (before calibration)", "built into the library",
                        "calibrated"],
                       [[k, shown(calibrate.REASONED.get(k, "")), shown(defaults[k]),
                         shown(calibrated.get(k, defaults[k]))] for k in defaults]))
        w(f"\nOn the training split the calibrated verdict catches {report.pct(trn['caught'])} "
          f"of the bad pages with {report.pct(trn['false_alarms'])} false alarms.\n")

    if final is not None and models:
        w("## The prediction\n")
        w("The score is the preset engine's predicted character accuracy: an additive model "
          "in the square root of the error (bench/readiness/fit_model.py; docs/assess.md, "
          "\"The prediction\"). Each input's shape function is monotone and piecewise linear "
          "through the knots below, 0 at its good end; z = the intercept plus the shape values "
          "of the inputs that apply, clamped to [0, 1], and the accuracy is 1 − (1 − z)². "
          "Fitted by bounded least squares on the training pages, the constants are written "
          "into src/assess/fitted_presets.cpp with the thresholds; the library then runs with "
          "them, and the figures above are its own.\n")
        for engine, (settings, model, e_table) in models.items():
            name = "Tesseract" if engine == "tesseract" else "PP-OCRv4"
            e_acc = acc if engine == "tesseract" else np.array(
                [r["accuracy"] for r in deep_by_page(deep, pages)])
            pred = e_table["expected_accuracy"]
            w(f"### The {engine} preset (fitted to {name}'s readings)\n")
            w(f"min_expected_accuracy {settings['min_expected_accuracy']:g}; root mean square "
              f"error of the prediction {presets.rmse(pred[train], e_acc[train]):.3f} on the "
              f"training pages, {presets.rmse(pred[held], e_acc[held]):.3f} held-out.\n")
            w(report.table(["input", "knots", "shape values (z)"], presets.shape_rows(model)))
            w("")
        # What a score could reach on these pages: the good pages' accuracies are near-ties
        # (most are 0.98 to 1.0, their differences are the engine's own slips), and they are
        # most of the pages.
        h = held
        good_h = ~bad[h]
        ceilings = [
            ("the verdict alone, perfect (bad 0, good 1)", np.where(bad[h], 0.0, 1.0)),
            ("a perfect verdict, bad pages in their order, good pages tied",
             np.where(bad[h], np.minimum(acc[h], 0.8999), 1.0)),
            ("a perfect verdict, good pages in their order, bad pages tied",
             np.where(bad[h], 0.0, acc[h])),
        ]
        rows = [[name, f"{report.spearman(x, acc[h]):.2f}"] for name, x in ceilings]
        rows.append(["the library's score (the prediction)",
                     f"{report.spearman(score[h], acc[h]):.2f}"])
        w("\nWhat the held-out pages allow: the Spearman of ideal scores with the accuracy. "
          f"{int(good_h.sum())} of the {int(h.sum())} held-out pages are good, "
          f"{int(np.sum(acc[h][good_h] >= 0.9995))} of them read without an error; among the good "
          "pages the measures hardly rank the accuracy (the score's Spearman within them is "
          f"{report.spearman(score[h][good_h], acc[h][good_h]):.2f}, within the bad ones "
          f"{report.spearman(score[h][~good_h], acc[h][~good_h]):.2f}).\n")
        w(report.table(["score", "Spearman with accuracy (held-out)"], rows))
        w("")
        with open(os.path.join(HERE, "earlier.json"), encoding="utf-8") as f:
            tried = json.load(f).get("tried", []) if eng == "Tesseract" else []
        if tried:
            w("## Tried and left out\n")
            w("Changes of the measures measured on this corpus and not kept (figures recorded by "
              "hand in bench/readiness/earlier.json: held-out, each with its own calibration on "
              "the training pages):\n")
            for t in tried:
                w(f"- {t}")
            w("")

    if final is not None:
        w("## Reasons on the held-out pages\n")
        w("How often each reason is given (calibrated defaults) on the pages the engine reads "
          "well and on the bad ones; a reason on a good page is a false alarm, alone or with "
          "others.\n")
        rows = []
        for reason in library.REASONS:
            has = np.array([reason in final[i]["assess"]["reasons"] for i in range(len(pages))])
            alone = np.array([final[i]["assess"]["reasons"] == [reason]
                              for i in range(len(pages))])
            rows.append([reason, int(np.sum(has & held & ~bad)), int(np.sum(alone & held & ~bad)),
                         int(np.sum(has & held & bad))])
        w(report.table(["reason", "good pages", "good pages, the only reason", "bad pages"],
                       rows))
        w("")

    if calibrated is not None:
        w("## What limits the verdict\n")
        w("How well each measure separates the bad pages from the good ones within the family "
          "of its fault (held-out; AUC 1.0: every bad page on the wrong side of every good one, "
          "0.5: no better than chance), and how well the score (the prediction from every "
          "measure) does on the same pages. A threshold can catch no more than its measure "
          "separates.\n")
        rows = []
        # A reason with two measures is shown for each on the family it is meant for.
        separated = []
        for reason, field in REASON_SETTING.items():
            if reason == "noisy":
                separated.append((reason, field, {"gaussian_noise_sigma"}))
                separated.append((reason, "max_speck_density", {"salt_pepper_density"}))
            else:
                separated.append((reason, field, REASON_FAMILIES[reason]))
            if reason == "motion_blur":  # a smear also lowers the sharpness (its smear width)
                separated.append(("blurred", "min_sharpness", REASON_FAMILIES[reason]))
        for reason, field, fams in separated:
            measure_key, direction = calibrate.RULES[field]
            idx = np.array([i for i in held_idx if fam[i] in fams])
            if idx.size == 0:
                continue
            m = table_all[measure_key][idx]
            b = bad[idx]

            def separation(worse):
                if b.all() or not b.any():
                    return "–"
                u = report.stats.mannwhitneyu(worse[b], worse[~b]).statistic
                return f"{u / (b.sum() * (~b).sum()):.2f}"

            rows.append([reason, measure_key, ", ".join(sorted(fams)), int(b.sum()),
                         int((~b).sum()), separation(-m if direction == "min" else m),
                         separation(-score[idx])])
        w(report.table(["reason", "measure", "families", "bad", "good", "AUC",
                        "the score's AUC"], rows))
        w("")
        w("The trade-off, replayed on the measures (the replay agrees with the library's verdict "
          f"on {100 * agree:.1f} % of the pages): thresholds calibrated on the training pages "
          "for other weights of a false alarm, with the document cut-off flag as the library "
          "gives it and counted only on an edge that ink comes within one text height of (the "
          "library gives it so since the flag was restricted to such edges: the two agree).\n")
        rows = []
        for weight in (1.0, 2.0, 4.0, 8.0):
            for gated in (False, True):
                t = dict(table_all)
                if gated:
                    t["document_cutoff"] = gated_cutoff
                s = calibrate.calibrate({k: v[train] for k, v in t.items()}, bad[train],
                                        clean[train], weight=weight)
                v = calibrate.verdict(t, s)
                c = report.confusion(v[held], bad[held])
                rows.append([f"{weight:g}", "near text only" if gated else "as given",
                             report.pct(c["caught"]), report.pct(c["false_alarms"]),
                             int(np.sum(v & clean & held))])
        w(report.table(["false-alarm weight", "document cut-off", "held-out caught",
                        "held-out false alarms", "clean pages sent back"], rows))
        w("")

    w("## Per family and level (held-out)\n")
    w("Caught: share of the bad pages sent back; false alarms: share of the good pages sent "
      "back.\n")
    hdr = ["family", "level", "pages", "bad", "mean accuracy"]
    if final is not None:
        hdr += ["try_assess caught", "try_assess false alarms"]
    hdr += ["detectors caught", "detectors false alarms"]
    rows = []
    cells = collections.OrderedDict()
    for i in held_idx:
        cells.setdefault((fam[i], lev[i]), []).append(i)
    order = list(corpus.FAMILIES) + ["pair_blur_mm"]

    def mildest_first(kv):
        f, lv = kv[0]
        levels = corpus.FAMILIES.get(f)
        return order.index(f), levels.index(lv) if levels and lv in levels else lv

    for (f, lv), idx in sorted(cells.items(), key=mildest_first):
        idx = np.array(idx)
        r = [f, f"{lv:g} {report.FAMILY_UNITS.get(f, '')}".strip(), len(idx),
             int(bad[idx].sum()), f"{acc[idx].mean():.3f}"]
        if final is not None:
            c = report.confusion(v_retake[idx], bad[idx])
            r += [report.pct(c["caught"]), report.pct(c["false_alarms"])]
        c = report.confusion(det_retake[idx], bad[idx])
        r += [report.pct(c["caught"]), report.pct(c["false_alarms"])]
        rows.append(r)
    w(report.table(hdr, rows))
    w("")

    if deep is not None and final is not None:
        by_id = {r["id"]: r for r in deep["pages"]}
        got = [by_id.get(p["recipe"]["id"]) for p in pages]
        labelled = np.array([r is not None for r in got])
        deep_acc = np.array([r["accuracy"] if r else np.nan for r in got])
        deep_bad = np.array([bool(r and r["bad"]) for r in got])
        deep_sec = np.array([r["engine_seconds"] if r else np.nan for r in got])
        deep_joined = np.array([r["accuracy_no_spaces"] if r else np.nan for r in got])
        deep_retake = deep_score = None
        if final_deep is not None:
            deep_retake = np.array([not m["assess"]["ready"] for m in final_deep])
            deep_score = np.array([m["assess"]["score"] for m in final_deep])
        for line in report.deep_section(deep["engine"], deep, fam, lev, dpi, held, v_retake,
                                        score, clean, acc, bad, deep_acc, deep_bad, deep_sec,
                                        labelled, deep_joined, deep_retake, deep_score):
            w(line)

    w("## Time per page\n")
    tess = np.array([p.get("engine_seconds", p["tesseract_seconds"]) for p in pages])
    rows = []
    for d in sorted(set(dpi.tolist())):
        m = dpi == d
        r = [d, int(m.sum()), f"{1000 * np.median(tess[m]):.0f} ms"]
        if final is not None:
            ta = np.array([final[i]["assess"]["seconds"] for i in np.where(m)[0]])
            r += [f"{1000 * np.median(ta):.1f} ms", f"{np.median(tess[m]) / np.median(ta):.0f} ×"]
        tm = np.array([at_defaults[i]["detectors"]["seconds"] for i in np.where(m)[0]])
        r += [f"{1000 * np.median(tm):.1f} ms"]
        rows.append(r)
    hdr = ["dpi", "pages", f"{eng} (median)"]
    if final is not None:
        hdr += ["try_assess (median)", f"{eng} / try_assess"]
    hdr += ["mode 101 (median)"]
    w(report.table(hdr, rows))
    how = ("as a process on the PNG file (start-up included)" if eng == "Tesseract" else
           "in a reader process of its own on the PNG file (start-up not included)")
    w("\nOne process each, with up to the pool's number of processes side by side; the library "
      f"through ctypes on the pages' pixels, {eng} {how}.\n")

    if final is not None:
        w("## One page per reason\n")
        w("Each page beside its annotated copy (glare orange, shadow purple, cut text red), with "
          "the verdict under the calibrated defaults. Held-out pages where one has the reason, else "
          "training pages.\n")
        for reason in library.REASONS:
            cand = [i for i in held_idx if reason in final[i]["assess"]["reasons"]]
            if not cand:  # a training page then
                cand = [i for i in np.where(train)[0] if reason in final[i]["assess"]["reasons"]]
            if not cand:
                w(f"- {reason}: no page of the corpus has it at the calibrated defaults.")
                continue
            # A page of the fault's own family, bad, with the fewest other reasons; of those the
            # one of median accuracy.
            def tier(i):
                return (pages[i]["recipe"]["family"] not in REASON_FAMILIES[reason], not bad[i],
                        len(final[i]["assess"]["reasons"]))
            best = min(tier(i) for i in cand)
            cand = sorted((i for i in cand if tier(i) == best), key=lambda i: acc[i])
            i = cand[len(cand) // 2]
            img = measure.load_page(os.path.join(out_dir, pages[i]["png"]))
            full = library.assess(library.load(), img, calibrated, findings=True)
            sp = pages[i]["recipe"]
            cap = f"{sp['id']}: {sp['dpi']} dpi, accuracy {acc[i]:.2f}"
            name = f"reason-{reason}.jpg"
            report.example(os.path.join(doc_dir, name), img, full, cap)
            w(f"### {reason}\n\n![{reason}: {cap}](readiness/{name})\n")
    return "\n".join(L) + "\n"


if __name__ == "__main__":
    main()
