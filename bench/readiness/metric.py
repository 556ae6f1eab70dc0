"""Character accuracy of a recognised text against its truth.

accuracy = 1 - edit_distance(truth, read) / len(truth), both texts first brought to Unicode NFKC
and their whitespace runs (line breaks included) to single spaces, stripped at both ends. The
value is clamped at 0: a reading longer than the truth cannot score below nothing.
"""

import re
import unicodedata

import numpy as np

_SPACE = re.compile(r"\s+")


def normalise(text):
    """NFKC, every whitespace run to one space, no space at either end."""
    return _SPACE.sub(" ", unicodedata.normalize("NFKC", text)).strip()


def edit_distance(a, b):
    """Levenshtein distance (insert, delete, substitute, each 1) between two strings.

    One row of the table per character of a, each computed at once with numpy: substitutions and
    deletions come from the row above, insertions are a running minimum along the row
    (d[j] = min_k<=j (t[k] + j - k)), which equals the sequential recurrence."""
    if len(a) < len(b):
        a, b = b, a
    if not b:
        return len(a)
    codes_b = np.frombuffer(b.encode("utf-32-le"), dtype=np.uint32)
    steps = np.arange(len(b) + 1, dtype=np.int64)
    row = steps.copy()
    for i, ch in enumerate(a, start=1):
        cost = (codes_b != ord(ch)).astype(np.int64)
        t = np.empty_like(row)
        t[0] = i
        t[1:] = np.minimum(row[1:] + 1, row[:-1] + cost)
        row = np.minimum.accumulate(t - steps) + steps
    return int(row[-1])


def char_accuracy(truth, read):
    """1 - edit distance / length of the normalised truth, in [0, 1]; 1 for two empty texts."""
    t = normalise(truth)
    r = normalise(read)
    if not t:
        return 1.0 if not r else 0.0
    return max(0.0, 1.0 - edit_distance(t, r) / len(t))
