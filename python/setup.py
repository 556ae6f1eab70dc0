"""Puts the shared library built by CMake into the wheel and tags the wheel for this platform.

The library comes from, in this order: the file named by VELMORA_OCR_CORE_LIBRARY, a copy
already inside the package directory, or the most recently built ../build/*/src/ tree. The
licence files (LICENSE, THIRD-PARTY.md) go into the package beside it, and so does the HTML
report's page (../report/page.html, the page the tool embeds when it is built) as
report_page.html. The metadata is in pyproject.toml, but for the long description: README.md
(docs/python.md of the repository) with its relative links made absolute, to the repository's
files at the project's Homepage, so that they still lead somewhere on a package index's page.

The platform tag is this machine's (linux_x86_64) unless VELMORA_WHEEL_PLATFORM names another:
the release script sets it to the manylinux policy that scripts/manylinux_policy.py found the
library to meet, and to nothing else.

Building writes nothing into this folder: setuptools' build tree and egg-info go to a temporary
folder, removed when the build step ends (an egg-info left here would make pip take the package
for installed wherever this folder is on PYTHONPATH).
"""

import atexit
import os
import re
import shutil
import sys
import tempfile
from pathlib import Path
from urllib.parse import urljoin

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py
from wheel.bdist_wheel import bdist_wheel

HERE = Path(__file__).resolve().parent
PACKAGE = "velmora_ocr_core"
NAME = "velmora_ocr_core.dll" if sys.platform.startswith("win") else "libvelmora_ocr_core.so"
LICENCE_FILES = ("LICENSE", "THIRD-PARTY.md")
REPORT_PAGE = HERE.parent / "report" / "page.html"
PLATFORM_ENV = "VELMORA_WHEEL_PLATFORM"


def built_library() -> Path:
    named = os.environ.get("VELMORA_OCR_CORE_LIBRARY")
    if named:
        if not Path(named).is_file():
            sys.exit(f"VELMORA_OCR_CORE_LIBRARY={named!r} is not a file")
        return Path(named)
    candidates = [HERE / PACKAGE / NAME]
    builds = list((HERE.parent / "build").glob(f"*/src/{NAME}"))
    candidates += sorted(builds, key=lambda path: path.stat().st_mtime, reverse=True)
    candidates.append(HERE.parent / "build" / "src" / NAME)
    for candidate in candidates:
        if candidate.is_file():
            return candidate
    sys.exit(f"no {NAME} to package: build the library with CMake first (see the README) "
             "or set VELMORA_OCR_CORE_LIBRARY to its path")


def long_description() -> str:
    """README.md with every relative link (and anchor) made a link into the repository: README.md
    is docs/python.md, so its links resolve from docs/ at the main branch of the Homepage."""
    project = (HERE / "pyproject.toml").read_text(encoding="utf-8")
    found = re.search(r'^Homepage = "(https://[^"]+)"$', project, re.M)
    if not found:
        sys.exit("pyproject.toml names no https Homepage to make the readme's links absolute")
    page = found.group(1).rstrip("/") + "/blob/main/docs/python.md"

    def absolute(link: re.Match) -> str:
        target = link.group(2)
        if re.match(r"[a-z][a-z0-9+.-]*:", target, re.I):
            return link.group(0)
        return f"{link.group(1)}({urljoin(page, target)})"

    lines, fenced = [], False
    for line in (HERE / "README.md").read_text(encoding="utf-8").splitlines(keepends=True):
        if line.lstrip().startswith("```"):
            fenced = not fenced
        # Code is left as it is; prose links are [text](target) and ![alt](target).
        lines.append(line if fenced else re.sub(r"(\])\(([^)\s]+)\)", absolute, line))
    return "".join(lines)


class BuildPyWithLibrary(build_py):
    """The package's modules, and the library, the licence files and the report's page beside
    them (the files themselves, not links)."""

    def run(self) -> None:
        super().run()
        target = Path(self.build_lib) / PACKAGE / NAME
        source = built_library().resolve()
        if source != target.resolve():
            shutil.copyfile(source, target)
        print(f"packaged {source} as {target}")
        for name in LICENCE_FILES:
            # Beside setup.py (links to the repository's own files), or one folder up.
            found = next((folder / name for folder in (HERE, HERE.parent)
                          if (folder / name).is_file()), None)
            if found is None:
                sys.exit(f"no {name} to package beside {HERE} or in {HERE.parent}")
            shutil.copyfile(found, Path(self.build_lib) / PACKAGE / name)
        if not REPORT_PAGE.is_file():
            sys.exit(f"no {REPORT_PAGE} to package: the report's page is built from it")
        shutil.copyfile(REPORT_PAGE, Path(self.build_lib) / PACKAGE / "report_page.html")


class BinaryDistribution(Distribution):
    """Carries a binary, so the wheel is not pure and its files install into platlib."""

    def has_ext_modules(self) -> bool:
        return True


class PlatformWheel(bdist_wheel):
    """Any Python 3 (the binding is ctypes only), but only this platform (it carries a binary)."""

    def get_tag(self) -> tuple:
        platform = os.environ.get(PLATFORM_ENV) or super().get_tag()[2]
        if not platform.replace("_", "").isalnum():
            sys.exit(f"{PLATFORM_ENV}={platform!r} is not a platform tag")
        return ("py3", "none", platform)


# Each build step (metadata, wheel) runs this file in a process of its own, with its own folder.
SCRATCH = tempfile.mkdtemp(prefix="velmora_ocr_core-build-")
atexit.register(shutil.rmtree, SCRATCH, True)

setup(
    long_description=long_description(),
    long_description_content_type="text/markdown",
    options={"egg_info": {"egg_base": SCRATCH}, "build": {"build_base": SCRATCH}},
    distclass=BinaryDistribution,
    cmdclass={"build_py": BuildPyWithLibrary, "bdist_wheel": PlatformWheel},
)
