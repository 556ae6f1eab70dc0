"""The modes, defect kinds and defect records of the Python interface."""

from __future__ import annotations

import enum
from dataclasses import dataclass


class Mode(enum.IntEnum):
    """Which detectors detect_defects runs. Plain ints are accepted too: 0 or less and 5 to 100
    run nothing, 101 and more run all four."""

    NOISE = 1
    DARK = 2
    BLUR = 3
    BRIGHT = 4
    ALL = 101


class DefectKind(enum.IntEnum):
    """The kind of a reported defect, with the library's codes."""

    IMPULSE_NOISE = 1
    DARK_REGION = 2
    BLUR = 3
    BRIGHT_REGION = 4


@dataclass(frozen=True)
class Defect:
    """One reported defect: a rectangle of the image and its kind.

    ``width`` and ``height`` are right - left and bottom - top as the library reports them, not
    the number of pixels covered: an impulse-noise defect, the 3 x 3 pixels around the noisy one,
    has width and height 2; a single dark block 20, a single bright block 10; a blur defect has
    x = y = 0 and the image's own width and height.
    """

    kind: DefectKind
    x: int
    y: int
    width: int
    height: int
