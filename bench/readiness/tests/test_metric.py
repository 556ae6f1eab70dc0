"""Character accuracy: the edit distance against a plain dynamic programme, the normalisation."""

import random

import pytest

import metric


def reference_distance(a, b):
    prev = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        cur = [i]
        for j, cb in enumerate(b, 1):
            cur.append(min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (ca != cb)))
        prev = cur
    return prev[-1]


@pytest.mark.parametrize("a, b, d", [
    ("", "", 0), ("abc", "", 3), ("", "abc", 3), ("kitten", "sitting", 3), ("flaw", "lawn", 2),
    ("abc", "abc", 0), ("abc", "acb", 2), ("a", "b", 1), ("ab", "ba", 2),
    ("Straße", "Strasse", 2), ("naïve café", "naive cafe", 2), ("aaaa", "aa", 2),
])
def test_edit_distance_known_cases(a, b, d):
    assert metric.edit_distance(a, b) == d
    assert metric.edit_distance(b, a) == d


def test_edit_distance_matches_the_plain_recurrence_on_random_strings():
    rng = random.Random(5)
    for _ in range(300):
        a = "".join(rng.choice("ab c") for _ in range(rng.randint(0, 25)))
        b = "".join(rng.choice("abc d") for _ in range(rng.randint(0, 25)))
        assert metric.edit_distance(a, b) == reference_distance(a, b), (a, b)


@pytest.mark.parametrize("raw, norm", [
    ("  two\n\nlines \t here ", "two lines here"),
    ("\ufb01le", "file"),             # ligature
    ("\uff21\uff22", "AB"),           # full-width letters
    ("non\u00a0breaking", "non breaking"),
    ("e\u0301", "\u00e9"),            # combining accent composed
    ("", ""),
])
def test_normalise(raw, norm):
    assert metric.normalise(raw) == norm


@pytest.mark.parametrize("truth, read, acc", [
    ("hello world", "hello world", 1.0),
    ("hello world", "hello\n  world\n", 1.0),   # layout whitespace is not an error
    ("hello world", "hallo world", 1 - 1 / 11),
    ("abcd", "", 0.0),
    ("abcd", "abcd" + "x" * 20, 0.0),             # clamped, never negative
    ("", "", 1.0),
    ("", "noise", 0.0),
    ("\ufb01ne", "fine", 1.0),
])
def test_char_accuracy(truth, read, acc):
    assert metric.char_accuracy(truth, read) == pytest.approx(acc)
