"""The modes, defect kinds and defect records of the Python interface."""

from __future__ import annotations

import enum
from dataclasses import dataclass
from typing import Optional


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


@dataclass(frozen=True)
class Settings:
    """The detectors' thresholds; the defaults are the library's fixed values.

    Every field acts where its default acts: ``blur_threshold`` is compared with the blur
    variance (below it is blurred), gray values below ``impulse_low`` or above ``impulse_high``
    are extreme, below ``dark_threshold`` dark, at or above ``bright_threshold`` bright, and the
    dark and bright grids have blocks of ``dark_block`` and ``bright_block`` pixels a side.
    A value the library cannot work with raises ValueError naming the field.
    """

    blur_threshold: float = 150.0
    impulse_low: int = 30
    impulse_high: int = 225
    dark_threshold: int = 50
    dark_block: int = 20
    bright_threshold: int = 251
    bright_block: int = 10

    def __post_init__(self) -> None:
        from ._settings import check_settings  # the ranges live beside the C conversion

        # Stored as plain float and ints (numpy scalars and the like are accepted).
        for name, value in check_settings(self).items():
            object.__setattr__(self, name, value)


@dataclass(frozen=True)
class Scores:
    """The measurements of one analysis; None where the detector that measures it did not run.

    ``blur_variance`` is the variance of the Laplacian that is compared with the blur threshold
    (the library's single-precision value); ``impulse_count`` the specks found;
    ``dark_blocks``/``bright_blocks`` the all-dark/all-bright grid blocks before merging;
    ``dark_pixels``/``bright_pixels`` the pixels below the dark threshold/at or above the bright
    threshold, counted whatever the mode.
    """

    blur_variance: Optional[float]
    impulse_count: Optional[int]
    dark_blocks: Optional[int]
    bright_blocks: Optional[int]
    dark_pixels: int
    bright_pixels: int


@dataclass(frozen=True)
class Analysis:
    """What analyze returns: the defects (as detect_defects gives them) and the scores."""

    defects: list[Defect]
    scores: Scores
