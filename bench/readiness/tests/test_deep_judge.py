"""The deep judge's cache: readings keyed by pixels and engine, put in reading order on the way
out; the engine itself is not run here."""

import json
import os

import numpy as np
import pytest

import deep_judge

VERSION = "PP-OCRv4 (test)"


def two_column_lines():
    # Right column listed first, as the detector may.
    return [{"text": "right", "mean": 0.9, "box": [[600, 100], [900, 100], [900, 140], [600, 140]]},
            {"text": "left", "mean": 0.9, "box": [[100, 100], [400, 100], [400, 140], [100, 140]]},
            {"text": "left2", "mean": 0.9, "box": [[100, 160], [400, 160], [400, 200], [100, 200]]},
            {"text": "right2", "mean": 0.9,
             "box": [[600, 160], [900, 160], [900, 200], [600, 200]]}]


class NoReader:
    def lines(self, png_path):
        raise AssertionError("the engine was asked although the page is cached")


class FakeReader:
    def __init__(self):
        self.asked = []

    def lines(self, png_path):
        assert os.path.exists(png_path)
        self.asked.append(png_path)
        return {"lines": two_column_lines()}


@pytest.fixture
def page():
    return np.arange(60 * 80, dtype=np.uint8).reshape(60, 80)


def test_a_cached_page_is_not_read_again_and_comes_out_in_reading_order(tmp_path, page,
                                                                         monkeypatch):
    fake = FakeReader()
    monkeypatch.setattr(deep_judge, "_shared_reader", lambda: fake)
    text, _, cached = deep_judge.judged_text(page, str(tmp_path), VERSION)
    assert (text.split(), cached, len(fake.asked)) == (["left", "left2", "right", "right2"],
                                                       False, 1)
    monkeypatch.setattr(deep_judge, "_shared_reader", lambda: NoReader())
    again, _, cached = deep_judge.judged_text(page.copy(), str(tmp_path), VERSION)
    assert (again, cached) == (text, True)
    key = deep_judge.page_hash(page, VERSION)
    with open(tmp_path / key[:2] / f"{key}.json", encoding="utf-8") as f:
        assert json.load(f)["lines"] == two_column_lines()


@pytest.mark.parametrize("change", ["pixel", "version", "shape", "channels"])
def test_page_hash_follows_pixels_engine_and_layout(page, change):
    other, version = page.copy(), VERSION
    if change == "pixel":
        other[10, 10] ^= 1
    elif change == "version":
        version = VERSION + "."
    elif change == "shape":
        other = page.reshape(80, 60)
    else:
        other = page[:, :, None]  # the same bytes as one channel of a colour page
    assert deep_judge.page_hash(other, version) != deep_judge.page_hash(page, VERSION)


def test_judge_scores_the_closest_truth_marks_bad_pages_and_a_spaceless_accuracy(
        tmp_path, page, monkeypatch):
    monkeypatch.setattr(deep_judge, "_shared_reader", lambda: FakeReader())
    by_rows = "left right left2 right2"
    by_cols = "left left2 right right2"
    rec = deep_judge.judge(page, [by_rows, by_cols], str(tmp_path), VERSION)
    assert (rec["accuracy"], rec["bad"]) == (1.0, False)
    rec = deep_judge.judge(page, [by_cols], str(tmp_path), VERSION, words_cut=1)
    assert rec["bad"]
    # Spaces the reading lacks or adds count against it, except in the spaceless accuracy.
    rec = deep_judge.judge(page, ["le ft left2 rightright2"], str(tmp_path), VERSION)
    assert rec["accuracy"] < 0.95 and rec["accuracy_no_spaces"] == 1.0
