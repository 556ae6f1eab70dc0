"""The README's Python example runs as shown and prints what the README says it prints."""

from __future__ import annotations

import os
import re
import subprocess
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent.parent


def readme_example() -> tuple[str, str]:
    """The first python block of the README's Python section and the text block after it."""
    readme = (REPO / "README.md").read_text()
    section = readme.split("\n## Python\n", 1)[1].split("\n## ", 1)[0]
    match = re.search(r"```python\n(.*?)```.*?```text\n(.*?)```", section, re.S)
    assert match, "the Python section shows a python block and its output"
    return match.group(1), match.group(2)


def test_example_is_five_lines():
    code, _ = readme_example()
    assert len(code.splitlines()) == 5


def test_example_prints_what_the_readme_shows(tmp_path):
    code, output = readme_example()
    script = tmp_path / "example.py"
    script.write_text(code)
    # As the README runs it: from the repository's root with the package on PYTHONPATH; the
    # library is the one under test when the environment names it, else the build tree's.
    env = dict(os.environ, PYTHONPATH=str(REPO / "python"))
    done = subprocess.run([sys.executable, str(script)], cwd=REPO, env=env, capture_output=True,
                          text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout == output
