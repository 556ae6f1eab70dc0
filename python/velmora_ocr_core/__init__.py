"""Python binding of velmora_ocr_core: page-image defect detection and canvas extension.

Loads the native library with ctypes (see load_library for where it looks) and works on numpy
uint8 images of shape (rows, cols), (rows, cols, 3) or (rows, cols, 4), or on Pillow images.
analyze gives the defects and the scores of one pass, assess whether a page is ready for
recognition (the verdict, the reasons in words, the measures and located findings), open_pages reads the pages of image and
PDF files, and check_files checks many files on this machine's cores or on a Dask cluster.
Every failure of the library becomes a Python exception: ValueError for refused arguments,
MemoryError for exhausted memory.
"""

from ._batch import (
    ALLOCATOR_ENVIRONMENT,
    PageResult,
    SchedulerUnreachableError,
    check_files,
    connect,
    tune_allocators,
)
from ._assess import assess
from ._detect import analyze, detect_defects
from ._extend import extend
from ._library import LIBRARY_ENV, LibraryNotFoundError, library_path, load_library
from ._pages import CorruptImageError, Limits, open_pages
from ._pillow import to_array
from ._types import (
    Analysis,
    AssessSettings,
    Assessment,
    Defect,
    DefectKind,
    Edge,
    Engine,
    Measures,
    Mode,
    Reason,
    Scores,
    Settings,
)
from ._version import __version__

__all__ = [
    "ALLOCATOR_ENVIRONMENT",
    "LIBRARY_ENV",
    "Analysis",
    "AssessSettings",
    "Assessment",
    "CorruptImageError",
    "Defect",
    "DefectKind",
    "Edge",
    "Engine",
    "LibraryNotFoundError",
    "Limits",
    "Measures",
    "Mode",
    "PageResult",
    "Reason",
    "SchedulerUnreachableError",
    "Scores",
    "Settings",
    "analyze",
    "assess",
    "check_files",
    "connect",
    "detect_defects",
    "extend",
    "library_path",
    "load_library",
    "open_pages",
    "to_array",
    "tune_allocators",
    "__version__",
]
