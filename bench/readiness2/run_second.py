"""The verdict on the second corpus: makes every page, has the engines read it, measures it with
the library at its built-in (calibrated) settings and writes the figures to
docs/readiness-second-corpus.md, one section per engine between its own markers (the section of
an engine not read in the run is kept as found). Nothing here is fitted: the corpus only
measures.

usage: run_second.py ROOT [--jobs N] [--engine tesseract|deep] [--also deep|tesseract|none]
                     [--per-level N]
(VELMORA_OCR_CORE_LIBRARY names the built library)

--engine labels the pages (Tesseract by default); --also names another engine that reads every
page too (by default the other one; none: the labelling engine alone, the other's section kept
as found): it gets its own section, and PP-OCRv4's section then sets the two engines side by
side. PP-OCRv4 runs in at most 3 processes (each takes a few GB).

An engine is a module of bench/readiness with judge.py's interface: judge(img, truths,
cache_dir, version, png_path, words_cut) -> {"accuracy", "bad", "<engine>_seconds", "cached"},
BAD_BELOW, and a version function (engine_version() or tesseract_version()); both engines'
readings are cached by page hash in build/readiness-cache, as the first corpus's are.
"""

import argparse
import collections
import importlib
import json
import os
import platform
import re
import sys
import time
from concurrent.futures import ProcessPoolExecutor

import numpy as np
from PIL import Image
from scipy import stats

HERE = os.path.dirname(os.path.abspath(__file__))
FIRST = os.path.join(os.path.dirname(HERE), "readiness")
sys.path.insert(0, HERE)
sys.path.insert(1, FIRST)
import label_deep  # noqa: E402
import report  # noqa: E402
import second_corpus  # noqa: E402
import typeset  # noqa: E402

ENGINES = {"tesseract": "judge", "deep": "deep_judge"}
ENGINE_NAMES = {"tesseract": "Tesseract", "deep": "PP-OCRv4"}
DOC = os.path.join("docs", "readiness-second-corpus.md")
PICTURE = os.path.join("docs", "readiness-second-corpus", "families.jpg")


def engine_module(name):
    return importlib.import_module(ENGINES[name])


def engine_version(mod):
    for f in ("engine_version", "tesseract_version", "version"):
        if callable(getattr(mod, f, None)):
            return getattr(mod, f)()
    raise RuntimeError(f"{mod.__name__} has no version function")


def _make(args):
    r, out_dir = args
    t = time.perf_counter()
    img, truths, info = second_corpus.make_page(r)
    made = time.perf_counter() - t
    png = os.path.join(out_dir, "pages", r["id"] + ".png")
    Image.fromarray(img).save(png, compress_level=1)
    for k, truth in enumerate(truths):
        with open(png[:-4] + (".txt" if k == 0 else f".{k}.txt"), "w", encoding="utf-8") as f:
            f.write(truth)
    return {"recipe": r, "png": os.path.relpath(png, out_dir), "faults": info["faults"],
            "words": info["words"], "words_cut": info["words_cut"], "rows": img.shape[0],
            "cols": img.shape[1], "make_seconds": made}


def make(recs, out_dir, jobs):
    """Makes every page (its PNG and truths in out_dir/pages/); the pages' records by id."""
    os.makedirs(os.path.join(out_dir, "pages"), exist_ok=True)
    t0 = time.perf_counter()
    with ProcessPoolExecutor(max_workers=jobs) as pool:
        pages = list(pool.map(_make, [(r, out_dir) for r in recs], chunksize=2))
    print(f"{len(pages)} pages made in {time.perf_counter() - t0:.0f} s", flush=True)
    pages.sort(key=lambda p: p["recipe"]["id"])
    return pages


def engines_read(engine, also=None):
    """The engines that read the pages, the labelling one first, then also: by default the
    other engine ("none": the labelling one alone)."""
    if also is None:
        also = next(e for e in ENGINES if e != engine)
    return [engine] + ([also] if also not in ("none", engine) else [])


def workers(engine, jobs):
    """The engine's processes: PP-OCRv4's readers take a few GB each, so at most 3."""
    return max(1, min(3, jobs)) if engine == "deep" else jobs


def read(engine, pages, out_dir, cache_dir, jobs):
    """Has the engine read every page (cached by page hash in cache_dir): per page, in the
    order of pages, {"accuracy", "bad", "engine_seconds", "cached", ...}; the engine's
    version, processes and wall time."""
    mod = engine_module(engine)
    version = engine_version(mod)
    n = workers(engine, jobs)
    # the largest pages first, so the pool does not end waiting for one
    order = sorted(pages, key=lambda p: -p["recipe"]["dpi"])
    recs, wall = label_deep.read_pages(
        [(p["recipe"]["id"], os.path.join(out_dir, p["png"]), p["words_cut"]) for p in order],
        cache_dir, n, version, engine=ENGINES[engine], name=ENGINE_NAMES[engine],
        log=lambda m: print(m, flush=True))
    by_id = {r["id"]: r for r in recs}
    return {"engine": version, "processes": n, "wall_seconds": wall,
            "pages": [by_id[p["recipe"]["id"]] for p in pages]}


# ---------------------------------------------------------------------------------------------
# Figures


def share(num, den):
    return float(num) / den if den else float("nan")


def pct(x):
    return "–" if x != x else f"{100 * x:.0f} %"


def frac(num, den):
    return f"{pct(share(num, den))} ({num} of {den})"


def auc(score, bad):
    """The chance that a good page scores above a bad one (ties count half)."""
    good = ~bad
    if not good.any() or not bad.any():
        return float("nan")
    u = stats.mannwhitneyu(score[good], score[bad], alternative="two-sided").statistic
    return float(u) / (good.sum() * bad.sum())


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    lines += ["| " + " | ".join(str(c) for c in r) + " |" for r in rows]
    return "\n".join(lines)


def machine():
    model = platform.processor()
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            model = next(ln.split(":", 1)[1].strip() for ln in f if ln.startswith("model name"))
    except (OSError, StopIteration):
        pass
    return f"{model}, {os.cpu_count()} logical cores, {platform.system()} {platform.release()}"


def figures(pages, assessed, reading):
    """The headline figures of the verdict against one engine's reading of the pages (read()'s
    record) as (name, value) pairs, and the arrays they come from."""
    acc = np.array([r["accuracy"] for r in reading["pages"]])
    bad = np.array([r["bad"] for r in reading["pages"]])
    retake = np.array([not a["ready"] for a in assessed])
    score = np.array([a["score"] for a in assessed])
    fam = np.array([p["recipe"]["family"] for p in pages])
    dpi = np.array([p["recipe"]["dpi"] for p in pages])
    clean = fam == "clean"
    low, high = acc < 0.70, acc >= 0.98
    lost = ~retake & (score < 0.5)
    by_score = score < 0.5
    zero = acc < 0.05
    rows = [
        ("bad pages sent back (catch rate)", frac(int(np.sum(retake & bad)), int(bad.sum()))),
        ("good pages sent back (false alarms)",
         frac(int(np.sum(retake & ~bad)), int((~bad).sum()))),
        ("pages read below 0.70 sent back", frac(int(np.sum(retake & low)), int(low.sum()))),
        ("pages read at 0.98 or more sent back",
         frac(int(np.sum(retake & high)), int(high.sum()))),
        ("clean pages sent back, " + "/".join(str(d) for d in second_corpus.DPIS) + " dpi",
         " / ".join(f"{int(np.sum(retake & clean & (dpi == d)))} of "
                    f"{int(np.sum(clean & (dpi == d)))}" for d in second_corpus.DPIS)),
        ("score's AUC, good against bad pages", f"{auc(score, bad):.2f}"),
        ("pages \"ready\" with a score below 0.5 (of them bad)",
         f"{int(lost.sum())} ({int(np.sum(lost & bad))})"),
        ("pages read below 0.05 called \"ready\" (their highest score)",
         f"{int(np.sum(zero & ~retake))}" + (
             f" ({score[zero & ~retake].max():.2f})" if np.any(zero & ~retake) else "")),
        ("the score alone (retake below 0.5): bad pages caught, false alarms",
         f"{pct(share(np.sum(by_score & bad), bad.sum()))}, "
         f"{pct(share(np.sum(by_score & ~bad), (~bad).sum()))}"),
    ]
    seconds = np.array([r["engine_seconds"] for r in reading["pages"]])
    return rows, dict(acc=acc, bad=bad, retake=retake, score=score, fam=fam, dpi=dpi,
                      seconds=seconds)


def family_rows(pages, assessed, v):
    acc, bad, retake, fam = v["acc"], v["bad"], v["retake"], v["fam"]
    rows = []
    for f in second_corpus.FAMILIES:
        m = fam == f
        if not m.any():
            continue
        reasons = collections.Counter(r for i in np.where(m & bad)[0]
                                      for r in assessed[i]["reasons"])
        alarms = collections.Counter(r for i in np.where(m & ~bad)[0]
                                     for r in assessed[i]["reasons"])
        missed = m & bad & ~retake
        rows.append([f, int(m.sum()), int(np.sum(m & bad)), f"{acc[m].mean():.2f}",
                     pct(share(np.sum(m & bad & retake), np.sum(m & bad))),
                     pct(share(np.sum(m & ~bad & retake), np.sum(m & ~bad))),
                     pct(share(np.sum(m & (acc < 0.7) & retake), np.sum(m & (acc < 0.7)))),
                     int(missed.sum()),
                     ", ".join(f"{k} {n}" for k, n in reasons.most_common(4)) or "–",
                     ", ".join(f"{k} {n}" for k, n in alarms.most_common(3)) or "–"])
    return rows


def level_rows(pages, v):
    acc, bad, retake = v["acc"], v["bad"], v["retake"]
    rows = []
    cells = collections.defaultdict(list)
    for i, p in enumerate(pages):
        cells[(p["recipe"]["family"], p["recipe"]["level"])].append(i)
    for f, levels in second_corpus.FAMILIES.items():
        if f in ("clean", "combo2", "combo3"):
            continue
        for lev in levels:
            idx = np.array(cells.get((f, lev), []), int)
            if idx.size == 0:
                continue
            rows.append([f, f"{lev:g} {second_corpus.UNITS.get(f, '')}".strip(), idx.size,
                         int(bad[idx].sum()), f"{acc[idx].mean():.2f}",
                         pct(share(np.sum(bad[idx] & retake[idx]), bad[idx].sum())),
                         pct(share(np.sum(~bad[idx] & retake[idx]), (~bad[idx]).sum()))])
    return rows


def combo_rows(pages, v):
    """Per fault, the combinations that hold it."""
    bad, retake, fam = v["bad"], v["retake"], v["fam"]
    rows = []
    for f in second_corpus.SINGLE:
        m = np.array([fam[i].startswith("combo") and f in p["faults"]
                      for i, p in enumerate(pages)])
        if not m.any():
            continue
        rows.append([f, int(m.sum()), int(np.sum(m & bad)),
                     pct(share(np.sum(m & bad & retake), np.sum(m & bad))),
                     pct(share(np.sum(m & ~bad & retake), np.sum(m & ~bad)))])
    return rows


def dpi_rows(pages, assessed, v):
    rows = []
    tsec = v["seconds"]
    asec = np.array([a["seconds"] for a in assessed])
    for d in second_corpus.DPIS:
        m = v["dpi"] == d
        rows.append([d, int(m.sum()), int(np.sum(m & v["bad"])),
                     pct(share(np.sum(m & v["bad"] & v["retake"]), np.sum(m & v["bad"]))),
                     pct(share(np.sum(m & ~v["bad"] & v["retake"]), np.sum(m & ~v["bad"]))),
                     f"{np.nanmedian(tsec[m]):.2f} s", f"{1000 * np.median(asec[m]):.0f} ms"])
    return rows


def contact_sheet(root, out_dir, pages, reading):
    """One page of each family at its strongest level (the first made), in a row of thumbnails,
    each with its family name and the engine's accuracy (read()'s record)."""
    from PIL import ImageDraw, ImageFont
    pick = {}
    acc = {p["recipe"]["id"]: r["accuracy"] for p, r in zip(pages, reading["pages"])}
    for p in sorted(pages, key=lambda p: p["recipe"]["id"]):
        f = p["recipe"]["family"]
        levels = second_corpus.FAMILIES[f]
        if p["recipe"]["level"] == levels[-1] and f not in pick:
            pick[f] = p
    tw, th = 210, 300
    font = ImageFont.truetype(typeset.face_file("FreeSans.ttf"), 13)
    sheet = Image.new("RGB", (tw * 6, (th + 34) * 2), "white")
    d = ImageDraw.Draw(sheet)
    for i, (f, p) in enumerate(pick.items()):
        im = Image.open(os.path.join(out_dir, p["png"])).convert("RGB")
        im.thumbnail((tw - 6, th))
        x, y = (i % 6) * tw, (i // 6) * (th + 34)
        sheet.paste(im, (x + 3, y))
        d.text((x + 3, y + th + 2), f, fill="black", font=font)
        d.text((x + 3, y + th + 17), f"level {p['recipe']['level']:g}, accuracy "
               f"{acc[p['recipe']['id']]:.2f}", fill=(90, 90, 90), font=font)
    path = os.path.join(root, PICTURE)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    sheet.save(path, quality=80)


def first_corpus(root):
    """The first corpus's held-out figures as docs/readiness.md gives them, or None when the page
    does not hold them."""
    import headline
    try:
        with open(os.path.join(root, "docs", "readiness.md"), encoding="utf-8") as f:
            return headline.figures(f.read())
    except (OSError, headline.FiguresError):
        return None


def section(root, engine, readings, pages, assessed, t_made, t_measure, jobs, bad_below,
            settings_note):
    """The engine's section of the page: today's verdict against its reading (readings[engine],
    read()'s record), beside the other engine's when both read the pages."""
    reading = readings[engine]
    rows, v = figures(pages, assessed, reading)
    n_cached = sum(r["cached"] for r in reading["pages"])
    name = ENGINE_NAMES[engine]
    L = []
    w = L.append
    w(f"## Read by {engine}\n")
    w(f"- Engine: {reading['engine']}, through bench/readiness/{ENGINES[engine]}.py, "
      f"{reading['processes']} processes{reading.get('how', '')}; {len(pages)} pages made in "
      f"{t_made:.0f} s, read in {reading['wall_seconds']:.0f} s ({n_cached} readings from the "
      f"cache), measured by the library in {t_measure:.0f} s. From an empty cache the engine's "
      f"readings take {sum(r['engine_seconds'] for r in reading['pages']):.0f} s of process "
      "time in all, besides the making of the pages.")
    w(f"- Machine: {machine()} (shared with other work while measured).")
    w(f"- {int(v['bad'].sum())} of the {len(pages)} pages are bad for {name} (accuracy below "
      f"{bad_below:.2f}, or a word cut at an image edge: "
      f"{sum(1 for p in pages if p['words_cut'] > 0)} pages).\n")
    w(f"### The verdict at {settings_note}\n")
    other = next((e for e in readings if e != engine), None)
    first = first_corpus(root) if engine == "tesseract" else None
    if first:
        w("Beside it, where the first corpus's page gives the same figure, its held-out split "
          f"([readiness.md](readiness.md), {first['engine']}, {first['held']} pages).\n")
        held = {0: first["caught"]["value"], 1: first["false_alarms"]["value"],
                4: first["clean"]["value"] + " (150/200/300/600 dpi)"}
        w(table(["figure", "second corpus", "first corpus, held-out"],
                [[n, value, held.get(i, "")] for i, (n, value) in enumerate(rows)]))
    elif other is not None:
        w(f"Beside it, the same verdict on the same pages against {ENGINE_NAMES[other]}'s "
          "reading of them.\n")
        beside, _ = figures(pages, assessed, readings[other])
        w(table(["figure", f"against {name}", f"against {ENGINE_NAMES[other]}"],
                [[n, value, b] for (n, value), (_, b) in zip(rows, beside)]))
    else:
        w(table(["figure", "value"], rows))
    w("\n### Per family\n")
    w("Caught: the family's bad pages sent back; false alarms: its good pages sent back; "
      "missed: bad pages called \"ready\"; the reasons given on its bad pages and on its good "
      "ones (false alarms), most frequent first.\n")
    w(table(["family", "pages", "bad", "mean accuracy", "caught", "false alarms",
             "read below 0.70 sent back", "missed", "reasons on bad pages",
             "reasons on good pages"],
            family_rows(pages, assessed, v)))
    w("\n### Combinations, by the faults they hold\n")
    w(table(["fault", "combinations with it", "bad", "caught", "false alarms"],
            combo_rows(pages, v)))
    w("\n### Per family and level\n")
    w(table(["family", "level", "pages", "bad", "mean accuracy", "caught", "false alarms"],
            level_rows(pages, v)))
    w("\n### Per resolution\n")
    w(table(["dpi", "pages", "bad", "caught", "false alarms", "engine (median)",
             "try_assess (median)"], dpi_rows(pages, assessed, v)))
    w("")
    if engine == "deep" and "tesseract" in readings:
        L += engines_compared(pages, readings["tesseract"], reading)
    return "\n".join(L) + "\n"


def engines_compared(pages, tess, deep):
    """The two engines on the same pages: their accuracies' rank correlation, the pages bad for
    one or both, and per family which engine fails on it and which reads it better."""
    fam = np.array([p["recipe"]["family"] for p in pages])
    t_acc, d_acc = (np.array([r["accuracy"] for r in x["pages"]]) for x in (tess, deep))
    t_bad, d_bad = (np.array([r["bad"] for r in x["pages"]]) for x in (tess, deep))
    joined = np.array([r.get("accuracy_no_spaces", np.nan) for r in deep["pages"]])
    L = []
    w = L.append
    w("### Beside Tesseract\n")
    w(f"The two engines' accuracies on these {len(pages)} pages have a rank correlation "
      f"(Spearman) of {report.spearman(t_acc, d_acc):.2f}. Of the pages bad for either, "
      f"{int(np.sum(t_bad & ~d_bad))} are bad for Tesseract alone, "
      f"{int(np.sum(d_bad & ~t_bad))} for PP-OCRv4 alone and {int(np.sum(t_bad & d_bad))} for "
      "both.\n")
    w("Per family: the engines' mean accuracies and bad pages. \"Spaces left out\": "
      "PP-OCRv4's accuracy with every space removed from its text and the truth; where it is "
      "well above the plain one, the recogniser reads the letters but runs words together.\n")
    families = [f for f in second_corpus.FAMILIES if np.any(fam == f)]
    everything = np.ones(len(pages), bool)
    header, rows, tolerant = report.engine_families(
        families, fam, everything, t_acc, d_acc, t_bad, d_bad,
        None if np.isnan(joined).all() else joined)
    w(table(header, rows))
    w("")
    for eng, bad in (("Tesseract", t_bad), ("PP-OCRv4", d_bad)):
        share_bad = {f: float(np.mean(bad[fam == f])) for f in families}
        fails = [f"{f} {pct(share_bad[f])}" for f in sorted(families, key=lambda f: -share_bad[f])
                 if share_bad[f] > 0]
        w(f"- Where {eng} fails, the share of each family's pages bad for it, most first: "
          f"{', '.join(fails) if fails else 'no family'}.")
    L += report.tolerance_lines(tolerant)
    w("")
    return L


HEAD = """# Readiness on a second corpus

Written by `bash scripts/bench-readiness2.sh` (bench/readiness2/); do not edit by hand. The
verdict of [readiness.md](readiness.md) (try_assess at the library's built-in settings, which
are the ones calibrated on the first corpus's training pages) on pages from a generator written
apart from the first, and never used to fit anything: when a change helps only here, say so.

## The corpus

B6 pages (128 × 182 mm) of prose from the Info manuals of Debian's essential GNU packages
(coreutils, findutils, grep, sed, gzip, diffutils; the first corpus reads licence, copyright
and README texts), set in GNU FreeSerif, FreeSans, FreeMono Bold and Carlito at 9–13 pt,
justified with indented paragraphs, as numbered lists with hanging indents, with a ruled side
column (either column may be read first) or as a letter with a right-aligned date block; on
white, cream or recycled gray paper, gray or RGB, at 150, 200 and 300 dpi. Every page is made
from its seed alone, so a run makes the same pages. FreeMono's regular face is left out:
Tesseract reads clean, sharp pages of it at only 0.49–0.88 (its strokes are thin), which would
make a quarter of the pages bad whatever the capture; its bold is read as well as the others.

The faults (bench/readiness2/faults.py and warp.py, their own code), each at five levels, and
two or three of them at one of their three mildest levels on one page:

- `perspective_deg`: a phone photograph by a pinhole camera (focal length 1.1 × the frame's
  longer side) tilted 6–35° in a random direction, on a desk, under uneven light, JPEG 85–92;
- `curl_lift`: the page lifted towards its spine (seen from above, the lifted part magnified:
  text lines bow near the spine) and shaded there, photographed with a 2–5° tilt;
- `glare_wash`: a flat-topped highlight over the text that pulls every pixel towards white,
  ink included and over white paper too;
- `noise_before_jpeg`, `noise_after_jpeg`: sensor noise (stronger in the light) of σ 10–75
  before JPEG at quality 45–80, or after JPEG at 55–85;
- `dark_border_mm`: a scanner's dark bands at one to four edges, each of its own width up to
  4–26 mm, gray 10–60, with a wavering inner edge;
- `faint_uneven`: print of only 40–90 gray levels under light falling by 8–55 % across the page;
- `defocus_mm`: a lens out of focus (a uniform disc of radius 0.12–0.6 mm).

Truth and accuracy as in [readiness.md](readiness.md): the text in reading order, 1 − edit
distance / length after NFKC and whitespace folding; a page is bad below 0.90 or when an image
edge cuts a word. Two engines read every page, each with a section below: Tesseract, the engine
the verdict is calibrated against, and PP-OCRv4, a deep engine (detector and recogniser on
onnxruntime; its lines put in reading order by the benchmark, as for the first corpus).

![One page of each family at its strongest level](readiness-second-corpus/families.jpg)
"""


def marker(engine, which):
    return f"<!-- second corpus, {engine}: {which} -->"


def write_doc(root, bodies):
    """The page's head, then each engine's section: those of bodies ({engine: section})
    replaced, the others kept."""
    path = os.path.join(root, DOC)
    kept = {}
    if os.path.exists(path):
        text = open(path, encoding="utf-8").read()
        for m in re.finditer(r"<!-- second corpus, (\w+): begin -->\n(.*?)"
                             r"<!-- second corpus, \1: end -->\n", text, re.S):
            kept[m.group(1)] = m.group(2)
    kept.update(bodies)
    out = [HEAD]
    for e in list(ENGINES) + sorted(set(kept) - set(ENGINES)):
        if e in kept:
            out.append(f"{marker(e, 'begin')}\n{kept[e]}{marker(e, 'end')}\n")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("root")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--engine", choices=sorted(ENGINES), default="tesseract",
                    help="the engine whose readings label the pages")
    ap.add_argument("--also", choices=sorted(ENGINES) + ["none"],
                    help="another engine that reads every page too, for its own section and "
                    "the two engines side by side (default: the other one)")
    ap.add_argument("--per-level", type=int, default=14)
    ap.add_argument("--clean-per-dpi", type=int, default=15)
    ap.add_argument("--per-combo", type=int, default=70)
    a = ap.parse_args()
    root = os.path.abspath(a.root)
    engines = engines_read(a.engine, a.also)
    out_dir = os.path.join(root, "build", "readiness2")
    # Both engines' readings in one cache (their keys differ by engine), as the first corpus's.
    cache_dir = os.path.join(root, "build", "readiness-cache")
    os.makedirs(cache_dir, exist_ok=True)
    recs = second_corpus.recipes(a.per_level, a.clean_per_dpi, a.per_combo)
    print(f"{len(recs)} pages, prose {typeset.text_digest()}, engines {', '.join(engines)}")
    t = time.perf_counter()
    pages = make(recs, out_dir, a.jobs)
    t_made = time.perf_counter() - t
    readings = {e: read(e, pages, out_dir, cache_dir, a.jobs) for e in engines}
    if "deep" in readings:
        import deep_judge
        readings["deep"]["how"] = f" of {deep_judge.THREADS} onnxruntime threads"

    import library
    import measure
    lib = library.load()
    if not library.has_assess(lib):
        raise RuntimeError("the library has no try_assess")
    t = time.perf_counter()
    # Each engine's pages judged at its own preset's defaults.
    by_preset = {e: [m["assess"] for m in measure.measure_all(out_dir, pages, {"engine": e},
                                                              a.jobs)]
                 for e in dict.fromkeys(["tesseract", *engines])}
    t_measure = (time.perf_counter() - t) / len(by_preset)
    assessed = by_preset["tesseract"]
    with open(os.path.join(out_dir, "pages.json"), "w", encoding="utf-8") as f:
        json.dump({"engines": {e: {k: v for k, v in r.items() if k != "pages"}
                               for e, r in readings.items()},
                   "jobs": a.jobs,
                   "pages": [dict(p, assess=m, readings={e: r["pages"][i]
                                                         for e, r in readings.items()},
                                  assess_by_preset={e: v[i] for e, v in by_preset.items()})
                             for i, (p, m) in enumerate(zip(pages, assessed))]}, f)
    notes = {"tesseract": "the library's defaults (the `tesseract` preset)",
             "deep": "the `deep` preset's defaults (`--engine deep`; fitted on the first "
                     "corpus's training pages read by PP-OCRv4)"}
    bodies = {}
    for e in engines:
        mod = engine_module(e)
        bodies[e] = section(root, e, readings, pages, by_preset[e], t_made, t_measure, a.jobs,
                            getattr(mod, "BAD_BELOW", 0.90), notes[e])
    write_doc(root, bodies)
    if "tesseract" in readings:
        contact_sheet(root, out_dir, pages, readings["tesseract"])
    for body in bodies.values():
        print(body)
    print(f"{DOC} written")


if __name__ == "__main__":
    main()
