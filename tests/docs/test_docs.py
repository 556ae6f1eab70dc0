"""Every example of README.md and docs/*.md, run in document order in a scratch copy of the
repository (see docs_examples.py for the rules), and the rules themselves on small documents.

VELMORA_DOCS_SCRATCH names the scratch folder (default build/docs); VELMORA_DOCS_ONLY, a
comma list of documents, runs only theirs after README.md's (in order);
VELMORA_DOCS_REGENERATE=1 (what scripts/regen-docs.sh sets) writes every shown output that
differs from what its example printed into the document instead of failing, and lists the
blocks written in build/docs/regenerated.txt."""

from __future__ import annotations

import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))
from docs_examples import (DocsError, Runner, all_examples, extract, matches, regenerate,  # noqa: E402
                           session_text, sessions)

ROOT = Path(__file__).resolve().parents[2]
EXAMPLES = all_examples(ROOT)
# README.md's examples always run first: they build the tool and put it on the PATH, as every
# other document takes it.
ONLY = [d for d in os.environ.get("VELMORA_DOCS_ONLY", "").split(",") if d]
ONLY += ["README.md"] if ONLY else []


# ---- the rules ----------------------------------------------------------------------------------

def test_markers_outputs_and_continuations():
    doc = """
<!-- docs-test: skip (needs a camera; and a person) -->
```sh
start-camera
```

```python
print(1)
```

prints

```text
1
```

<!-- docs-test: continues; given imageData -->
```js
x
```

```json
{"not": "run"}
```
"""
    with pytest.raises(DocsError, match="no earlier js block"):
        extract(doc, "doc.md")
    examples = extract(doc.replace("```js", "```python"), "doc.md")
    assert [(e.line, e.language, e.skip, e.continues, e.given, e.expected) for e in examples] == [
        (3, "shell", "needs a camera; and a person", False, (), None),
        (7, "python", None, False, (), "1\n"),
        (18, "python", None, True, ("imageData",), None),
    ]


@pytest.mark.parametrize("marker, error", [
    ("<!-- docs-test: skip -->", "a skip says why"),
    ("<!-- docs-test: skip needs a camera -->", "a skip says why"),
    ("<!-- docs-test: sikp (typo) -->", "unknown docs-test marker"),
])
def test_a_marker_that_is_not_understood_is_an_error(marker, error):
    with pytest.raises(DocsError, match=error):
        extract(f"{marker}\n```sh\ntrue\n```\n", "doc.md")


def test_a_marker_on_a_block_that_is_never_run_is_an_error():
    with pytest.raises(DocsError, match="marker on a text block"):
        extract("<!-- docs-test: skip (why) -->\n```text\nx\n```\n", "doc.md")


def test_indented_blocks_and_sessions():
    (example,) = extract("- item\n\n  ```sh\n  $ echo 'a\n  b'\n  a\n  b\n  $ true\n  ```\n", "doc.md")
    assert example.code == "$ echo 'a\nb'\na\nb\n$ true\n"
    assert sessions(example.code) == [("echo 'a\nb'\n", "a\nb\n"), ("true\n", "")]
    assert sessions("make\n") is None


@pytest.mark.parametrize("expected, actual, same", [
    ("a\nb\n", "a\nb\n", True),
    ("a\nb\n", "a  \nb\n", True),
    ("a\nb\n", "a\nc\n", False),
    ("a\n...\nz\n", "a\nb\nc\nz\n", True),
    ("a\n...\nz\n", "a\nz\n", True),
    ("a\n...\nz\n", "a\nb\n", False),
    ("a\n", "a\nb\n", False),
    ("", "", True),
])
def test_outputs_match_with_elisions(expected, actual, same):
    assert matches(expected, actual) is same


@pytest.mark.parametrize("shown, printed, written", [
    # The figures move, the elisions stay where the lines around them are found again.
    ("a 1\n...\nz 2\n", "a 3\nb\nc\nz 4\n", "a 3\n...\nz 4\n"),
    ("...\nscore 1.0\nverdict ready\n...\nsum 5\n",
     "x\nscore 2.0\nverdict retake\nmeasures\nscore 9\nsum 7\n",
     "...\nscore 2.0\nverdict retake\n...\nsum 7\n"),
    # A run goes to the lines most like it, not to the first place it fits.
    ("...\np2: 3 defects\n...\n", "p1: no defects\np2: 4 defects\np3: no defects\n",
     "...\np2: 4 defects\n...\n"),
    # Matching already: untouched, elisions and trailing spaces included.
    ("a  \n...\n", "a\nb\n", "a  \n...\n"),
    # Nothing elided, or more lines shown than printed: the output as it is.
    ("a\nb\n", "c\n", "c\n"),
    ("a\n...\nb\nc\n", "a\n", "a\n"),
    ("x\n", "", ""),
])
def test_regenerated_outputs_match_and_keep_their_elisions(shown, printed, written):
    text, _ = regenerate(shown, printed)
    assert text == written and matches(text, printed)


def test_a_line_that_changed_its_shape_is_warned_about():
    _, warnings = regenerate("head\nverdict ready\n...\n", "head\nscores 12, 13, 14\ntail\n")
    assert len(warnings) == 1 and "verdict ready" in warnings[0]


def test_regenerating_rewrites_only_the_outputs(tmp_path):
    doc = ("# T\n\n- a list\n\n  ```sh\n  $ printf 'x 1\\ny\\n'\n  x 0\n  ...\n  $ true\n  ```\n\n"
           "```python\nprint(2)\n```\n\nprints\n\n```text\n1\n```\n")
    (tmp_path / "README.md").write_text(doc)
    (tmp_path / "docs").mkdir()
    subprocess.run(["git", "init", "-q", str(tmp_path)], check=True)
    runner = Runner(tmp_path, tmp_path / "build" / "docs", regenerating=True)
    for example in extract(doc, "README.md"):
        runner.example(example)
    assert runner.write_rewrites() == ["README.md:5", "README.md:18"]
    assert (tmp_path / "README.md").read_text() == doc.replace("  x 0\n", "  x 1\n").replace(
        "```text\n1\n", "```text\n2\n")
    with pytest.raises(AssertionError, match="regen-docs.sh"):
        Runner(tmp_path, tmp_path / "build" / "docs").example(extract(doc, "README.md")[1])
    assert session_text(sessions("$ a\nb\n$ c\n")) == "$ a\nb\n$ c\n"


# An artifact's file name (or a package reference) with its version: the shared library, the
# release tarball and zip, the wheel, the npm and the NuGet package.
ARTIFACT = re.compile(r"(?:libvelmora_ocr_core\.so\.|velmora_ocr_core-|velmora-ocr-core-|"
                      r"Velmora\.OcrCore\.|Version=\")(\d+\.\d+\.\d+)")


def test_artifact_names_are_of_the_current_version():
    # Written as VERSION or a glob, or in an output the examples regenerate, a name cannot go
    # stale; one typed with an old number can (CHANGELOG.md, the history, is not read here).
    version = re.search(r"project\(velmora_ocr_core VERSION (\S+)",
                        (ROOT / "CMakeLists.txt").read_text()).group(1)
    for document in [ROOT / "README.md", *sorted((ROOT / "docs").glob("*.md"))]:
        for number, line in enumerate(document.read_text(encoding="utf-8").split("\n"), 1):
            for match in ARTIFACT.finditer(line):
                assert match.group(1) == version, (
                    f"{document.relative_to(ROOT)}:{number}: {match.group(0)} is not of {version}")


# ---- the documents' examples ---------------------------------------------------------------------

@pytest.fixture(scope="module")
def runner():
    scratch = Path(os.environ.get("VELMORA_DOCS_SCRATCH", ROOT / "build" / "docs"))
    regenerating = os.environ.get("VELMORA_DOCS_REGENERATE") == "1"
    runner = Runner(ROOT, scratch, jobs=int(os.environ.get("VELMORA_JOBS", "4")),
                    regenerating=regenerating)
    yield runner
    if regenerating:
        written = runner.write_rewrites()
        (scratch / "regenerated.txt").write_text(
            "".join(f"written: {name}\n" for name in written) +
            "".join(f"look at: {warning}\n" for warning in runner.warnings))


def test_every_document_has_examples_that_run():
    documents = {e.document for e in EXAMPLES if not e.skip}
    assert {"README.md", "docs/c-api.md", "docs/cli.md", "docs/dotnet.md", "docs/javascript.md",
            "docs/python.md"} <= documents


@pytest.mark.parametrize("example", [e for e in EXAMPLES if not ONLY or e.document in ONLY],
                         ids=lambda e: f"{e.name}-{e.language}")
def test_example(example, runner):
    if example.skip:
        pytest.skip(example.skip)
    runner.example(example)
