"""The README's paragraph on how well the verdict does, made from docs/readiness.md: the
held-out figures of the library's calibrated defaults, the engine and the corpus, read off the
page that run.py writes. run.py rewrites the paragraph after each run; the docs test checks
that the README's paragraph is the one this makes from the current page.

usage: headline.py ROOT   (rewrites the paragraph in ROOT/README.md from ROOT/docs/readiness.md)
"""

import re
import sys
import textwrap
from pathlib import Path

BEGIN = "<!-- readiness figures: written from docs/readiness.md by bench/readiness/headline.py -->"
END = "<!-- readiness figures: end -->"
# The column of the held-out table that holds the verdict at the library's defaults.
COLUMN = "try_assess, calibrated defaults"
ROWS = {
    "caught": "bad pages sent back (catch rate)",
    "false_alarms": "good pages sent back (false alarms)",
    "clean": "clean pages the engine reads well sent back, 150/200/300/600 dpi",
    "auc": "score's AUC, bad against good pages",
    "same": "same verdict at 150 and 300 dpi (same page, same blur in mm)",
}


class FiguresError(ValueError):
    """docs/readiness.md does not hold the figures where the paragraph takes them from."""


def _search(pattern, text, what):
    found = re.search(pattern, text, re.M)
    if not found:
        raise FiguresError(f"docs/readiness.md: no {what} (looked for {pattern!r})")
    return found


def _cells(line):
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def figures(doc):
    """The figures the paragraph quotes, as the page writes them: {"engine", "pages", "held",
    "bad", "accuracy", and for each of ROWS its cell, bar and whether it is met}."""
    engine = _search(r"^- Engine: (tesseract [\d.]+)", doc, "engine line").group(1)
    corpus = _search(r"^- Corpus: (\d+) pages \(\d+ training, (\d+) held-out\)", doc, "corpus line")
    bad = _search(r"below ([\d.]+) or an image edge cuts a word of its text: (\d+) of the \d+ "
                  r"held-out pages", doc, "definition of a bad page")
    section = _search(r"^## Held-out figures against the bar\n\n((?:\|.*\n)+)", doc,
                      "held-out table")
    header, _, *rows = section.group(1).splitlines()
    names = _cells(header)
    if COLUMN not in names or "bar" not in names or "met" not in names:
        raise FiguresError(f"docs/readiness.md: the held-out table has no {COLUMN!r}, bar or met")
    table = {cells[0]: dict(zip(names, cells)) for cells in map(_cells, rows)}
    out = {"engine": engine.replace("tesseract", "Tesseract"), "pages": int(corpus.group(1)),
           "held": int(corpus.group(2)), "accuracy": bad.group(1), "bad": int(bad.group(2))}
    for key, row in ROWS.items():
        if row not in table:
            raise FiguresError(f"docs/readiness.md: the held-out table has no row {row!r}")
        cells = table[row]
        out[key] = {"value": cells[COLUMN], "bar": cells["bar"],
                    "met": cells["met"].strip("*") == "yes"}
    return out


def paragraph(doc):
    """The README's paragraph, markers included, from the text of docs/readiness.md."""
    f = figures(doc)

    def against(key):
        bar = f[key]["bar"]
        return f"the bar {bar}" + ("" if f[key]["met"] else ", not met")

    text = (
        f"At the library's defaults, against {f['engine']} on the {f['held']} held-out pages of "
        f"a {f['pages']}-page corpus ({f['bad']} of them bad: character accuracy below "
        f"{f['accuracy']}, or a word cut by an image edge), the verdict sends back "
        f"{f['caught']['value']} of the bad pages ({against('caught')}) and "
        f"{f['false_alarms']['value']} of the good ones ({against('false_alarms')}); clean pages "
        f"that the engine reads well sent back at 150, 200, 300 and 600 dpi: {f['clean']['value'].replace(' / ', ', ')} "
        f"({against('clean')}); its score, the predicted accuracy, separates the bad pages "
        f"from the good with an AUC of {f['auc']['value']} ({against('auc')}); a page "
        f"blurred alike gets the same verdict at 150 and 300 dpi {f['same']['value']} times "
        f"({against('same')}). The corpus, the calibration and what limits the verdict: "
        "[docs/readiness.md](docs/readiness.md).")
    return "\n".join([BEGIN, textwrap.fill(text, 96, break_long_words=False,
                                           break_on_hyphens=False), END])


def with_paragraph(readme, new):
    """readme with the text between the markers (markers included) replaced by new."""
    start, end = readme.find(BEGIN), readme.find(END)
    if start < 0 or end < start:
        raise FiguresError(f"README.md: no paragraph between {BEGIN!r} and {END!r}")
    return readme[:start] + new + readme[end + len(END):]


def current(readme):
    """The paragraph that readme holds now, markers included."""
    start, end = readme.find(BEGIN), readme.find(END)
    if start < 0 or end < start:
        raise FiguresError(f"README.md: no paragraph between {BEGIN!r} and {END!r}")
    return readme[start:end + len(END)]


def main(argv):
    root = Path(argv[1]) if len(argv) > 1 else Path(__file__).resolve().parents[2]
    readme = root / "README.md"
    text = readme.read_text(encoding="utf-8")
    updated = with_paragraph(text, paragraph((root / "docs" / "readiness.md").read_text("utf-8")))
    if updated != text:
        readme.write_text(updated, encoding="utf-8")
        print("README.md: the readiness figures rewritten")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
