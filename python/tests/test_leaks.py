"""Thousands of calls leave the process's resident memory flat: every block is released."""

from __future__ import annotations

import os
from pathlib import Path

import numpy as np
import pytest

import fixture_images as images
from velmora_ocr_core import detect_defects, extend

STATM = Path("/proc/self/statm")
ROUNDS = 2000  # four calls each
PAGE = os.sysconf("SC_PAGE_SIZE") if hasattr(os, "sysconf") else 4096


def resident_bytes() -> int:
    return int(STATM.read_text().split()[1]) * PAGE


def one_round(gray: np.ndarray, rgba: np.ndarray) -> None:
    # About 1100 records (22 kB) per detection and a 0.5 MB block per enlargement: a block that
    # is not released shows as tens or hundreds of megabytes over the run.
    assert len(detect_defects(gray)) > 1000
    assert extend(rgba, 400, 300, white=True).shape == (300, 400, 4)
    # The refused paths release what they hold too.
    with pytest.raises(ValueError):
        extend(rgba, 100, 300)
    with pytest.raises(ValueError):
        detect_defects(gray.astype(np.int16))


@pytest.mark.skipif(not STATM.exists(), reason="needs /proc/self/statm")
def test_resident_memory_stays_flat():
    gray = np.ascontiguousarray(images.speckled()[:, :160])
    rgba = images.in_format(gray, "rgba")
    for _ in range(200):  # warm-up: allocator pools, caches, lazily loaded code
        one_round(gray, rgba)
    before = resident_bytes()
    for _ in range(ROUNDS):
        one_round(gray, rgba)
    grown = resident_bytes() - before
    print(f"resident memory grew by {grown / 2**20:.2f} MB over {ROUNDS} rounds")
    assert grown < 16 << 20, f"resident memory grew by {grown / 2**20:.1f} MB over {ROUNDS} rounds"
