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


def files_below(folder: Path) -> set:
    return {str(p.relative_to(folder)) for p in folder.rglob("*")}


def clean_env(**extra) -> dict:
    """The environment without the test run's PYTHONPATH and library: the venv must get the
    package from the wheel alone. (With python/ on PYTHONPATH, an egg-info there would make pip
    take the package for installed and skip it.)"""
    env = {key: value for key, value in os.environ.items()
           if key not in ("PYTHONPATH", LIBRARY_ENV)}
    return dict(env, PIP_DISABLE_PIP_VERSION_CHECK="1", **extra)


def build_wheel(library: str, work: Path, **env) -> Path:
    """Built as the docs say, from a copy of python/ (the links to the licence and the readme
    copied as files) beside a copy of report/, with the library under test named by the
    environment; the build leaves no file in the folder it builds from."""
    source = work / "python"
    source.mkdir(parents=True)
    (work / "report").mkdir()
    shutil.copy(REPO / "report" / "page.html", work / "report" / "page.html")
    for name in ["pyproject.toml", "setup.py", "README.md", "LICENSE", "THIRD-PARTY.md"]:
        shutil.copy(PYTHON_DIR / name, source / name)
    shutil.copytree(PYTHON_DIR / "velmora_ocr_core", source / "velmora_ocr_core",
                    ignore=shutil.ignore_patterns("__pycache__", "*.so", "*.dll"))
    before = files_below(source)
    env = dict(os.environ, **{LIBRARY_ENV: library}, PIP_DISABLE_PIP_VERSION_CHECK="1", **env)
    run([sys.executable, "-m", "pip", "wheel", "--no-build-isolation", "--no-index", "--no-deps",
         "--no-cache-dir", "-w", str(work / "dist"), str(source)], env=env, cwd=work)
    assert files_below(source) == before, "the build left files in the source folder"
    (built,) = (work / "dist").glob("velmora_ocr_core-*.whl")
    return built


@pytest.fixture(scope="module")
def wheel(c_api, tmp_path_factory) -> Path:
    return build_wheel(c_api.lib._name, tmp_path_factory.mktemp("wheel"))


def test_wheel_carries_the_library_the_licence_and_complete_metadata(wheel, c_api):
    assert wheel.name == f"velmora_ocr_core-{VERSION}-py3-none-linux_x86_64.whl"
    dist_info = f"velmora_ocr_core-{VERSION}.dist-info"
    with zipfile.ZipFile(wheel) as archive:
        names = set(archive.namelist())
        packaged = archive.read("velmora_ocr_core/libvelmora_ocr_core.so")
        metadata = archive.read(f"{dist_info}/METADATA").decode()
        entry_points = archive.read(f"{dist_info}/entry_points.txt").decode()
        licence = archive.read("velmora_ocr_core/LICENSE").decode()
        page = archive.read("velmora_ocr_core/report_page.html")
    assert packaged == Path(c_api.lib._name).resolve().read_bytes()
    assert {"velmora_ocr_core/__init__.py", "velmora_ocr_core/_pages.py",
            "velmora_ocr_core/py.typed", "velmora_ocr_core/THIRD-PARTY.md",
            f"{dist_info}/LICENSE", f"{dist_info}/THIRD-PARTY.md"} <= names
    assert licence == (REPO / "LICENSE").read_text()
    assert page == (REPO / "report" / "page.html").read_bytes()  # the page the tool embeds
    assert not any("tests/" in name for name in names)
    assert "Requires-Dist: numpy" in metadata and "Requires-Dist: Pillow" in metadata
    assert "\nLicense: Apache-2.0\n" in metadata
    assert "Classifier: License :: OSI Approved :: Apache Software License" in metadata
    assert "Project-URL: Homepage, " in metadata
    # The readme is the Python reference, in full.
    assert "Content-Type: text/markdown" in metadata
    assert (REPO / "docs" / "python.md").read_text().splitlines()[0] in metadata
    # On an index page a relative link leads nowhere: each goes into the repository, at the
    # place the repository's own link reaches ("../README.md#quick-start" from docs/).
    homepage = re.search(r"^Project-URL: Homepage, (\S+)$", metadata, re.M).group(1)
    links = re.findall(r"\]\(([^)\s]+)\)", metadata)
    assert links and all(link.startswith(homepage + "/blob/main/") for link in links), links
    assert f"]({homepage}/blob/main/README.md#quick-start)" in metadata
    assert f"]({homepage}/blob/main/docs/python.md#install)" in metadata
    assert f"]({homepage}/blob/main/docs/cli.md#pdf-pages)" in metadata
    # The summary and the description's opening say what the verdict does.
    summary = re.search(r"^Summary: (.*)$", metadata, re.M).group(1)
    assert "ready" in summary and "retaken" in summary and "reasons" in summary, summary
    assert "velmora-ocr-py = velmora_ocr_core._command:main" in entry_points


def test_platform_tag_comes_only_from_the_release_setting(c_api, tmp_path):
    """The release script passes the manylinux policy it checked; nothing else tags the wheel
    manylinux, and a malformed tag is refused."""
    built = build_wheel(c_api.lib._name, tmp_path / "a",
                        VELMORA_WHEEL_PLATFORM="manylinux_2_24_x86_64")
    assert built.name == f"velmora_ocr_core-{VERSION}-py3-none-manylinux_2_24_x86_64.whl"
    with pytest.raises(AssertionError, match="is not a platform tag"):
        build_wheel(c_api.lib._name, tmp_path / "b", VELMORA_WHEEL_PLATFORM="linux x86/64")


def test_readme_example_runs_in_a_fresh_venv(wheel, tmp_path):
    venv = tmp_path / "venv"
    # Debian's numpy and Pillow are visible to the venv, and satisfy the wheel's requirements.
    run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)])
    python = venv / "bin" / "python"
    run([str(python), "-m", "pip", "install", "--no-index", "--no-cache-dir", str(wheel)],
        env=clean_env())
    code, output = readme_example()
    script = tmp_path / "example.py"
    script.write_text(code + "print(voc.library_path())\n")
    env = clean_env()
    done = run([str(python), str(script)], cwd=tmp_path, env=env)
    printed, library = done.stdout.rsplit("\n", 2)[:2]
    assert printed + "\n" == output
    site = run([str(python), "-c", "import sysconfig; print(sysconfig.get_path('platlib'))"],
               env=env).stdout.strip()
    assert Path(library) == Path(site) / "velmora_ocr_core" / "libvelmora_ocr_core.so"
    # The package's version and its console script, installed with it.
    version = run([str(python), "-c", "import velmora_ocr_core; print(velmora_ocr_core.__version__)"],
                  cwd=tmp_path, env=env).stdout.strip()
    assert version == VERSION
    usage = run([str(venv / "bin" / "velmora-ocr-py"), "--help"], cwd=tmp_path, env=env).stdout
    assert usage.startswith("usage: velmora-ocr-py ") and "check" in usage
    # --version names the library the installed package loads: the one inside it.
    shown = run([str(venv / "bin" / "velmora-ocr-py"), "--version"], cwd=tmp_path, env=env).stdout
    assert shown == f"velmora-ocr-py {VERSION} (library {VERSION})\n"
    assert not Path(library).is_relative_to(REPO)
    # The command line comes with it.
    done = run([str(python), "-m", "velmora_ocr_core", "check", "--jsonl",
                str(REPO / "samples" / "noise.png")], cwd=tmp_path, env=env)
    (line,) = done.stdout.splitlines()
    assert line.count('"kind": "impulse_noise"') == 12
    # Its report is the page it carries (the source tree is nowhere on its path).
    done = run([str(venv / "bin" / "velmora-ocr-py"), "check", "--report", str(tmp_path / "r"),
                str(REPO / "samples" / "noise.png")], cwd=tmp_path, env=env)
    page = (tmp_path / "r" / "index.html").read_text()
    head = (REPO / "report" / "page.html").read_text().split("{{header}}")[0]
    assert page.startswith(head) and "<dt>Command</dt><dd><code>velmora-ocr-py check " in page
