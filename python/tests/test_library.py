"""Where the binding looks for the shared library, in which order, and what it says otherwise."""

from __future__ import annotations

import ctypes.util
import shutil
from pathlib import Path

import pytest

import velmora_ocr_core
from velmora_ocr_core import LIBRARY_ENV, LibraryNotFoundError, load_library
from velmora_ocr_core._library import library_file_name

NAME = library_file_name()


@pytest.fixture(scope="module")
def built(c_api) -> Path:
    return Path(c_api.lib._name).resolve()


def fake_repo(root: Path) -> Path:
    """A repository layout without any library; returns its package directory."""
    package = root / "repo" / "python" / "velmora_ocr_core"
    package.mkdir(parents=True)
    return package


def place(built: Path, target: Path) -> str:
    target.parent.mkdir(parents=True, exist_ok=True)
    shutil.copy(built, target)
    return str(target)


def test_file_names_per_platform():
    assert library_file_name("linux") == "libvelmora_ocr_core.so"
    assert library_file_name("win32") == "velmora_ocr_core.dll"
    assert library_file_name("darwin") == "libvelmora_ocr_core.dylib"


def test_environment_variable_comes_first(built, tmp_path):
    package = fake_repo(tmp_path)
    place(built, package / NAME)
    chosen = place(built, tmp_path / "elsewhere" / NAME)
    assert load_library({LIBRARY_ENV: chosen}, package)._name == chosen


def test_missing_file_in_environment_variable_is_an_error(built, tmp_path):
    package = fake_repo(tmp_path)
    place(built, package / NAME)  # not used as a fallback: the setting names the library
    missing = str(tmp_path / "nowhere" / NAME)
    with pytest.raises(LibraryNotFoundError) as raised:
        load_library({LIBRARY_ENV: missing}, package)
    assert LIBRARY_ENV in str(raised.value) and missing in str(raised.value)


@pytest.mark.parametrize("copies, winner", [
    pytest.param(["package", "beside", "build"], "package", id="inside-the-package"),
    pytest.param(["beside", "build"], "beside", id="beside-the-package"),
    pytest.param(["build"], "build", id="build-tree"),
    pytest.param(["plain-build"], "plain-build", id="build-dir-of-the-readme"),
])
def test_search_order(built, tmp_path, copies, winner):
    package = fake_repo(tmp_path)
    repo = package.parent.parent
    targets = {
        "package": package / NAME,
        "beside": package.parent / NAME,
        "build": repo / "build" / "release" / "src" / NAME,
        "plain-build": repo / "build" / "src" / NAME,
    }
    for copy in copies:
        place(built, targets[copy])
    assert load_library({}, package)._name == str(targets[winner])


def test_unloadable_file_is_skipped_and_reported(built, tmp_path):
    package = fake_repo(tmp_path)
    (package / NAME).write_bytes(b"not a shared library")
    good = place(built, package.parent.parent / "build" / "debug" / "src" / NAME)
    assert load_library({}, package)._name == good


def test_error_names_every_place_looked_at(tmp_path):
    if ctypes.util.find_library("velmora_ocr_core"):
        pytest.skip("a velmora_ocr_core library is installed system-wide")
    package = fake_repo(tmp_path)
    (package / NAME).write_bytes(b"not a shared library")
    with pytest.raises(LibraryNotFoundError) as raised:
        load_library({}, package)
    message = str(raised.value)
    assert LIBRARY_ENV in message
    for place_looked_at in [package / NAME, package.parent / NAME,
                            package.parent.parent / "build" / "*" / "src" / NAME]:
        assert str(place_looked_at) in message
    assert "the system loader" in message
    assert f"{package / NAME}: " in message  # why the file found there was not used


def test_library_path_is_the_loaded_library(built):
    assert Path(velmora_ocr_core.library_path()).resolve() == built
