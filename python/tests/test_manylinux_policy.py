"""The release script's manylinux check: the policy a library meets, from its imports."""

from __future__ import annotations

import importlib.util
import subprocess
import sys

import pytest

from test_readme import REPO

SCRIPT = REPO / "scripts" / "manylinux_policy.py"
script_module = importlib.util.spec_from_file_location("manylinux_policy", SCRIPT)
policy = importlib.util.module_from_spec(script_module)
script_module.loader.exec_module(policy)

BASE = {"libc.so.6", "libm.so.6", "libstdc++.so.6", "libgcc_s.so.1"}


def objdump(*versions: str) -> str:
    """objdump -T lines importing one symbol of each version, and one the library defines."""
    lines = [f"0000000000000000      DF *UND*  0000000000000000 ({v}) sym{i}"
             for i, v in enumerate(versions)]
    lines.append("0000000000001000 g    DF .text  0000000000000010 (GLIBC_2.99) own_symbol")
    return "\n".join(lines)


@pytest.mark.parametrize("versions, libraries, expected", [
    (("GLIBC_2.2.5", "GLIBC_2.14", "GLIBCXX_3.4.19", "CXXABI_1.3.7"), BASE, "manylinux_2_17"),
    (("GLIBC_2.14", "GLIBCXX_3.4.21", "CXXABI_1.3.9", "GCC_3.4"), BASE, "manylinux_2_24"),
    (("GLIBC_2.27", "GLIBCXX_3.4.24"), BASE, "manylinux_2_27"),
    (("GLIBC_2.28", "GLIBCXX_3.4.25", "GCC_7.0.0"), BASE, "manylinux_2_28"),
    (("GLIBC_2.34",), BASE, None),                       # too new a glibc for every policy
    (("GLIBCXX_3.4.30",), BASE, None),                   # GCC 12's libstdc++
    (("GLIBC_2.14",), BASE | {"libvips.so.42"}, None),   # a library no policy allows
])
def test_lowest_policy(versions, libraries, expected):
    found = policy.needed_versions(objdump(*versions))
    assert policy.lowest_policy(found, libraries) == expected


def test_only_imported_symbols_count():
    assert policy.needed_versions(objdump("GLIBC_2.14")) == {"GLIBC": (2, 14)}


def test_the_built_library_meets_a_policy_or_says_why(c_api):
    done = subprocess.run([sys.executable, str(SCRIPT), c_api.lib._name], capture_output=True,
                          text=True)
    assert (done.returncode == 0 and done.stdout.startswith("manylinux_2_")) or \
        (done.returncode == 1 and "needs" in done.stderr), done
