"""Every refused argument and failure of the binding becomes a Python exception with a message."""

from __future__ import annotations

import subprocess
import sys
import textwrap
from pathlib import Path

import numpy as np
import pytest

import fixture_images as images
from velmora_ocr_core import _library, detect_defects, extend

CALLS = [
    pytest.param(detect_defects, id="detect_defects"),
    pytest.param(lambda image: extend(image, 10, 10), id="extend"),
]

BAD_IMAGES = [
    pytest.param(np.zeros((4, 4), np.float32), ValueError, "dtype uint8, got dtype float32",
                 id="float32"),
    pytest.param(np.zeros((4, 4, 3), np.int16), ValueError, "got dtype int16", id="int16"),
    pytest.param(np.zeros((4, 4), bool), ValueError, "got dtype bool", id="bool"),
    pytest.param(np.zeros(16, np.uint8), ValueError, "got shape (16,)", id="one-dimensional"),
    pytest.param(np.zeros((4, 4, 2), np.uint8), ValueError, "got shape (4, 4, 2)",
                 id="two-channels"),
    pytest.param(np.zeros((4, 4, 5), np.uint8), ValueError, "got shape (4, 4, 5)",
                 id="five-channels"),
    pytest.param(np.zeros((2, 4, 4, 3), np.uint8), ValueError, "got shape (2, 4, 4, 3)",
                 id="four-dimensional"),
    pytest.param(np.zeros((), np.uint8), ValueError, "got shape ()", id="scalar-array"),
    pytest.param([[0, 1], [2, 3]], TypeError,
                 "numpy.ndarray of dtype uint8 or a Pillow image, got list",
                 id="list"),
    pytest.param(None, TypeError, "got NoneType", id="none"),
]


@pytest.mark.parametrize("call", CALLS)
@pytest.mark.parametrize("image, error, text", BAD_IMAGES)
def test_bad_image(call, image, error, text):
    with pytest.raises(error) as raised:
        call(image)
    assert text in str(raised.value)


@pytest.mark.parametrize("cols, rows", [
    pytest.param(4, 4, id="narrower"),
    pytest.param(5, 3, id="shorter"),
    pytest.param(9, 3, id="wider-but-shorter"),
    pytest.param(0, 0, id="to-nothing"),
])
def test_smaller_extend_is_refused_silently(c_api, capfd, cols, rows):
    image = np.zeros((4, 5, 3), np.uint8)
    with pytest.raises(ValueError) as raised:
        extend(image, cols, rows)
    message = str(raised.value)
    assert f"5 cols x 4 rows to {cols} cols x {rows} rows" in message
    assert "(the new size is smaller than the image)" in message
    assert c_api.status_message(1) in message
    # The library's throwing extend prints "error"; nothing of the binding may print.
    assert capfd.readouterr().out == ""


@pytest.mark.parametrize("cols, rows, error, text", [
    pytest.param(-1, 10, ValueError, "(a size is negative)", id="negative-cols"),
    pytest.param(10, -3, ValueError, "(a size is negative)", id="negative-rows"),
    pytest.param(50_000, 50_000, ValueError, "(the result would need 2**31 bytes or more)",
                 id="buffer-of-2**31-bytes-or-more"),
    pytest.param(2**31, 10, ValueError, "cols must fit a 32-bit signed integer", id="cols-int32"),
    pytest.param(10, -(2**31) - 1, ValueError, "rows must fit a 32-bit", id="rows-int32"),
    pytest.param(10.0, 10, TypeError, "cols must be an integer, got float", id="float-cols"),
    pytest.param(10, "10", TypeError, "rows must be an integer, got str", id="str-rows"),
])
def test_bad_extend_size(c_api, cols, rows, error, text):
    with pytest.raises(error) as raised:
        extend(np.zeros((2, 3), np.uint8), cols, rows)
    message = str(raised.value)
    assert text in message
    if error is ValueError and "32-bit" not in text:
        assert message.startswith(f"cannot extend an image of 3 cols x 2 rows to {cols} cols")
        assert c_api.status_message(1) in message


@pytest.mark.parametrize("mode, error, text", [
    pytest.param(2**31, ValueError, "mode must fit a 32-bit signed integer", id="too-large"),
    pytest.param(-(2**31) - 1, ValueError, "mode must fit a 32-bit", id="too-small"),
    pytest.param(1.0, TypeError, "mode must be an integer, got float", id="float"),
    pytest.param("ALL", TypeError, "mode must be an integer, got str", id="str"),
])
def test_bad_mode(mode, error, text):
    with pytest.raises(error, match=text):
        detect_defects(images.page(), mode)


def test_oversized_image_is_refused_by_the_library(c_api):
    # A gray image needs three bytes per pixel inside the library: this one reaches 2**31.
    # np.zeros maps untouched pages, and the library refuses before reading any.
    try:
        image = np.zeros((1 << 15, 21846), np.uint8)
    except MemoryError:
        pytest.skip("no address space for a 700 MB array")
    with pytest.raises(ValueError) as raised:
        detect_defects(image)
    assert "32768 rows and 21846 cols at 1 bytes per pixel" in str(raised.value)
    assert c_api.status_message(1) in str(raised.value)


@pytest.mark.parametrize("call", [
    pytest.param("voc.extend(np.zeros((1, 1), np.uint8), 20000, 20000)", id="extend"),
    pytest.param("voc.detect_defects(image)", id="detect_defects"),
])
def test_exhausted_memory_raises_memory_error(call):
    # In a child process whose address space is capped just above what it already uses, the
    # library's allocations fail and come back as a status, not as an abort.
    script = textwrap.dedent(f"""
        import resource, sys
        import numpy as np
        import velmora_ocr_core as voc
        voc.library_path()
        # Isolated specks at every other pixel: millions of impulse-noise records, far more
        # than the headroom holds (the detectors themselves need only a few rows of storage).
        image = np.full((6000, 6000), 128, np.uint8)
        image[1::2, 1::2] = 0
        with open("/proc/self/statm") as statm:
            used = int(statm.read().split()[0]) * resource.getpagesize()
        resource.setrlimit(resource.RLIMIT_AS, (used + (64 << 20), resource.RLIM_INFINITY))
        try:
            {call}
        except MemoryError as error:
            print("MemoryError:", error)
    """)
    if not Path("/proc/self/statm").exists():
        pytest.skip("needs /proc")
    package_root = str(Path(__file__).resolve().parent.parent)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          cwd=package_root, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("MemoryError: cannot ") and "out of memory" in done.stdout


@pytest.mark.parametrize("status, error, text", [
    pytest.param(1, ValueError, "invalid argument", id="invalid-argument"),
    pytest.param(2, MemoryError, "out of memory", id="out-of-memory"),
    pytest.param(3, RuntimeError, "internal error (status 3)", id="internal-error"),
    pytest.param(42, RuntimeError, "unknown status (status 42)", id="unknown"),
])
def test_status_mapping(status, error, text):
    with pytest.raises(error) as raised:
        _library.raise_for_status(status, "while testing")
    assert str(raised.value).startswith("while testing: ") and text in str(raised.value)
