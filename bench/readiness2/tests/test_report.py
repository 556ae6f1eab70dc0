"""The second corpus's page keeps one section per engine: writing one engine's figures replaces
that section only, whatever order the engines ran in."""

import os

import run_second


def sections(root):
    with open(os.path.join(root, run_second.DOC), encoding="utf-8") as f:
        return f.read()


def test_each_engine_rewrites_its_own_section_only(tmp_path):
    os.makedirs(tmp_path / "docs")
    run_second.write_doc(str(tmp_path), {"deep": "deep figures, first run\n"})
    run_second.write_doc(str(tmp_path), {"tesseract": "tesseract figures, first run\n"})
    run_second.write_doc(str(tmp_path), {"tesseract": "tesseract figures, second run\n"})
    text = sections(str(tmp_path))
    assert text.startswith(run_second.HEAD)
    assert "first run" in text.split(run_second.marker("deep", "begin"))[1]
    assert "tesseract figures, first run" not in text
    # the default engine's section comes first, each between its own markers, once
    order = [run_second.marker(e, w) for e in ("tesseract", "deep") for w in ("begin", "end")]
    at = [text.index(m) for m in order]
    assert at == sorted(at) and all(text.count(m) == 1 for m in order)
    assert text[at[0]:at[1]].count("tesseract figures, second run") == 1
