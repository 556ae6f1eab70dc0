"""The wheel carries the library: installed into a fresh venv outside the repository, the README
example runs there with no PYTHONPATH and no environment variable, on the packaged library."""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

import pytest

from test_readme import REPO, readme_example
from velmora_ocr_core import LIBRARY_ENV

PYTHON_DIR = REPO / "python"
# The library's version, from the header's macros.
VERSION = ".".join(
    re.search(rf"#define VELMORA_OCR_CORE_VERSION_{part} (\d+)",
              (REPO / "include" / "velmora_ocr_core.h").read_text()).group(1)
    for part in ("MAJOR", "MINOR", "PATCH"))


def run(command: list, **kwargs) -> subprocess.CompletedProcess:
    done = subprocess.run(command, capture_output=True, text=True, timeout=300, **kwargs)
    assert done.returncode == 0, f"{command}\n{done.stdout}\n{done.stderr}"
    return done


@pytest.fixture(scope="module")
def wheel(c_api, tmp_path_factory) -> Path:
    """Built as the docs say, from a copy of python/ (the source tree gets no build files),
    with the library under test named by the environment."""
    work = tmp_path_factory.mktemp("wheel")
    source = work / "python"
    source.mkdir()
    for name in ["pyproject.toml", "setup.py"]:
        shutil.copy(PYTHON_DIR / name, source / name)
    shutil.copytree(PYTHON_DIR / "velmora_ocr_core", source / "velmora_ocr_core",
                    ignore=shutil.ignore_patterns("__pycache__", "*.so", "*.dll"))
    env = dict(os.environ, **{LIBRARY_ENV: c_api.lib._name}, PIP_DISABLE_PIP_VERSION_CHECK="1")
    run([sys.executable, "-m", "pip", "wheel", "--no-build-isolation", "--no-index", "--no-deps",
         "--no-cache-dir", "-w", str(work / "dist"), str(source)], env=env)
    (built,) = (work / "dist").glob("velmora_ocr_core-*.whl")
    return built


def test_wheel_carries_the_library_and_is_platform_tagged(wheel, c_api):
    assert wheel.name.startswith(f"velmora_ocr_core-{VERSION}-py3-none-linux_")
    with zipfile.ZipFile(wheel) as archive:
        names = set(archive.namelist())
        packaged = archive.read("velmora_ocr_core/libvelmora_ocr_core.so")
        metadata = archive.read(f"velmora_ocr_core-{VERSION}.dist-info/METADATA").decode()
    assert packaged == Path(c_api.lib._name).resolve().read_bytes()
    assert {"velmora_ocr_core/__init__.py", "velmora_ocr_core/_pages.py"} <= names
    assert not any("tests/" in name for name in names)
    assert "Requires-Dist: numpy" in metadata and "Requires-Dist: Pillow" in metadata


def test_readme_example_runs_in_a_fresh_venv(wheel, tmp_path):
    venv = tmp_path / "venv"
    # Debian's numpy and Pillow are visible to the venv, and satisfy the wheel's requirements.
    run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)])
    python = venv / "bin" / "python"
    run([str(python), "-m", "pip", "install", "--no-index", "--no-cache-dir", str(wheel)],
        env=dict(os.environ, PIP_DISABLE_PIP_VERSION_CHECK="1"))
    code, output = readme_example()
    script = tmp_path / "example.py"
    script.write_text(code + "print(voc.library_path())\n")
    env = {key: value for key, value in os.environ.items()
           if key not in ("PYTHONPATH", LIBRARY_ENV)}
    done = run([str(python), str(script)], cwd=tmp_path, env=env)
    printed, library = done.stdout.rsplit("\n", 2)[:2]
    assert printed + "\n" == output
    site = run([str(python), "-c", "import sysconfig; print(sysconfig.get_path('platlib'))"],
               env=env).stdout.strip()
    assert Path(library) == Path(site) / "velmora_ocr_core" / "libvelmora_ocr_core.so"
    assert not Path(library).is_relative_to(REPO)
    # The command line comes with it.
    done = run([str(python), "-m", "velmora_ocr_core", "check", "--jsonl",
                str(REPO / "samples" / "noise.png")], cwd=tmp_path, env=env)
    (line,) = done.stdout.splitlines()
    assert line.count('"kind": "impulse_noise"') == 12
