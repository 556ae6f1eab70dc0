"""The modes, defect kinds and defect records of the Python interface."""

from __future__ import annotations

import enum
import numbers
from dataclasses import dataclass, fields
from typing import Optional

from ._settings import check_settings, default_c_assess_settings, engine_keys


class Mode(enum.IntEnum):
    """Which detectors detect_defects runs. Plain ints are accepted too: 0 or less and 5 to 100
    run nothing, 101 and more run all four."""

    NOISE = 1
    DARK = 2
    BLUR = 3
    BRIGHT = 4
    ALL = 101


class DefectKind(enum.IntEnum):
    """The kind of a reported defect, with the library's codes: the four detectors', then the
    located findings of assess."""

    IMPULSE_NOISE = 1
    DARK_REGION = 2
    BLUR = 3
    BRIGHT_REGION = 4
    GLARE = 5
    SHADOW = 6
    TEXT_CUTOFF = 7
    PERSPECTIVE = 8


class Reason(enum.IntEnum):
    """Why a page is to be taken again, with the library's codes; ``key`` is the name every
    front end uses ("text_too_small")."""

    BLURRED = 0
    MOTION_BLUR = 1
    NOISY = 2
    DARK = 3
    FAINT = 4
    TEXT_TOO_SMALL = 5
    SKEWED = 6
    TEXT_CUTOFF = 7
    DOCUMENT_CUTOFF = 8
    GLARE = 9
    UNEVEN_LIGHTING = 10
    PERSPECTIVE = 11

    @property
    def key(self) -> str:
        return self.name.lower()


class Engine(enum.IntEnum):
    """The kind of recognition engine whose predicted accuracy is the verdict's score, with the
    library's codes (VELMORA_ENGINE_*); ``key`` is the name every front end uses ("deep")."""

    TESSERACT = 0
    DEEP = 1

    @property
    def key(self) -> str:
        return self.name.lower()


class Edge(enum.IntFlag):
    """The image edges of Measures.text_cutoff_edges and document_cutoff_edges."""

    LEFT = 1
    TOP = 2
    RIGHT = 4
    BOTTOM = 8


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
    variance (below it, the blur record), gray values below ``impulse_low`` or above ``impulse_high``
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
        # Stored as plain float and ints (numpy scalars and the like are accepted).
        for name, value in check_settings(self).items():
            object.__setattr__(self, name, value)


@dataclass(frozen=True)
class Scores:
    """The measurements of one analysis; None where the detector that measures it did not run.

    ``blur_variance``, the blur variance, is the variance of the Laplacian that is compared with
    the blur threshold (the library's single-precision value; not the verdict's sharpness);
    ``impulse_count`` the specks found;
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


@dataclass(frozen=True)
class AssessSettings:
    """The preset and thresholds of the verdict. ``engine`` is the preset's key, "tesseract"
    (None: the default) or "deep" (an Engine is taken too): whose predicted character accuracy
    is the score, and whose defaults the fields left None take (AssessSettings.for_engine("deep")
    has them all). A page is sent back when the score is below ``min_expected_accuracy``, and
    when a measure lies on the wrong side of its threshold: a median text height below
    ``min_text_height_px`` is text_too_small, ``|skew_degrees|`` above ``max_skew_degrees``
    skewed, and so on as the C header's VelmoraAssessSettings says. Thresholds are numbers; the
    library refuses what it cannot use (ValueError from assess).
    """

    min_text_height_px: Optional[float] = None
    min_sharpness: Optional[float] = None
    min_directional_sharpness: Optional[float] = None
    max_skew_degrees: Optional[float] = None
    min_contrast: Optional[float] = None
    min_contrast_to_noise: Optional[float] = None
    max_speck_density: Optional[float] = None
    min_paper_level: Optional[float] = None
    max_dark_fraction: Optional[float] = None
    max_lighting_spread: Optional[float] = None
    max_glare_fraction: Optional[float] = None
    min_margin_px: Optional[float] = None
    max_dark_border_fraction: Optional[float] = None
    max_skew_spread_degrees: Optional[float] = None
    engine: Optional[str] = None
    min_expected_accuracy: Optional[float] = None

    def __post_init__(self) -> None:
        # The preset as its key; the thresholds as plain floats (numpy scalars and ints are
        # accepted).
        if isinstance(self.engine, Engine):
            object.__setattr__(self, "engine", self.engine.key)
        elif self.engine is not None:
            if not isinstance(self.engine, str):
                raise TypeError("engine must be a key (" + ", ".join(engine_keys()) +
                                f"), an Engine or None, got {type(self.engine).__name__}")
            if self.engine not in engine_keys():
                raise ValueError(f"engine must be one of {', '.join(engine_keys())}, "
                                 f"got {self.engine!r}")
        for f in fields(self):
            value = getattr(self, f.name)
            if value is None or f.name == "engine":
                continue
            if isinstance(value, bool) or not isinstance(value, numbers.Real):
                raise TypeError(f"{f.name} must be a number or None, got {type(value).__name__}")
            object.__setattr__(self, f.name, float(value))

    @classmethod
    def defaults(cls) -> AssessSettings:
        """Every field at the library's default: the Tesseract preset's
        (velmora_default_assess_settings)."""
        return cls.for_engine(Engine.TESSERACT)

    @classmethod
    def for_engine(cls, engine) -> AssessSettings:
        """Every field at the default of the preset ``engine`` (its key, "tesseract" or "deep",
        or an Engine), as velmora_default_assess_settings_for gives them; ValueError for
        another key."""
        key = engine.key if isinstance(engine, Engine) else engine
        if not isinstance(key, str):
            raise TypeError(f"engine must be a key or an Engine, got {type(engine).__name__}")
        c = default_c_assess_settings(key)
        values = {f.name: getattr(c, f.name) for f in fields(cls) if f.name != "engine"}
        return cls(engine=key, **values)

    @property
    def engine_key(self) -> str:
        """The preset in force: ``engine``, or "tesseract" when it is None."""
        return self.engine if self.engine is not None else Engine.TESSERACT.key


@dataclass(frozen=True)
class Measures:
    """The measures of a page, named as the fields of the C header's VelmoraAssessment (docs/
    define each): text size and count, sharpness, skew, ink and paper levels, contrast and
    noise, the ink-free margins (-1 without ink), the edges that cut text or the document
    (Edge bits), lighting, glare, specks, dark share, the dark bands along the edges, the
    text lines' angle in each half of the page (99 where a half holds too little text) and what
    a global binarization makes of the noise (stroke width, flips). Floats are the library's single-
    precision values; a measure the page has no value for is NaN."""

    text_components: int
    text_height_px: float
    sharpness: float
    directional_sharpness: float
    skew_degrees: float
    ink_level: float
    paper_level: float
    contrast: float
    noise_sigma: float
    contrast_to_noise: float
    margin_left: int
    margin_top: int
    margin_right: int
    margin_bottom: int
    text_cutoff_edges: Edge
    document_cutoff_edges: Edge
    lighting_spread: float
    glare_fraction: float
    speck_density: float
    dark_fraction: float
    dark_border_left: float
    dark_border_top: float
    dark_border_right: float
    dark_border_bottom: float
    skew_top_degrees: float
    skew_bottom_degrees: float
    skew_left_degrees: float
    skew_right_degrees: float
    skew_spread_degrees: float
    stroke_width_px: float
    ink_flip_fraction: float
    binarized_noise: float
    merged_ink_fraction: float
    tile_contrast_low: float
    tile_contrast_to_noise_low: float
    faint_text_share: float


@dataclass(frozen=True)
class Assessment:
    """What assess returns: ready for recognition or to be taken again, the score (the
    character accuracy predicted for the settings' engine preset, 0 to 1), the reasons' keys (in code order) with the library's sentence for each in
    ``advice``, the measures, and the located findings (defects of kind GLARE, SHADOW,
    TEXT_CUTOFF and PERSPECTIVE)."""

    ready: bool
    score: float
    reasons: list[str]
    advice: list[str]
    measures: Measures
    findings: list[Defect]

    @property
    def without_text(self) -> bool:
        """The page holds no character-sized ink: a page without text (never called blurred)."""
        return self.measures.text_components == 0
