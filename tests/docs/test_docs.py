"""Every example of README.md and docs/*.md, run in document order in a scratch copy of the
repository (see docs_examples.py for the rules), and the rules themselves on small documents.

VELMORA_DOCS_SCRATCH names the scratch folder (default build/docs); VELMORA_DOCS_ONLY, a
comma list of documents, runs only theirs (their examples still run in order)."""

from __future__ import annotations

import os
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))
from docs_examples import DocsError, Runner, all_examples, extract, matches, sessions  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]
EXAMPLES = all_examples(ROOT)
ONLY = [d for d in os.environ.get("VELMORA_DOCS_ONLY", "").split(",") if d]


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


# ---- the documents' examples ---------------------------------------------------------------------

@pytest.fixture(scope="module")
def runner():
    scratch = Path(os.environ.get("VELMORA_DOCS_SCRATCH", ROOT / "build" / "docs"))
    return Runner(ROOT, scratch, jobs=int(os.environ.get("VELMORA_JOBS", "4")))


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
