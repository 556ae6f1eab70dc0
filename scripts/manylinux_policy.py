#!/usr/bin/env python3
"""Which manylinux policy a Linux shared library meets, read from its dynamic section.

A manylinux wheel may load only the system's glibc, libstdc++ and libgcc, and only symbol
versions that the policy's oldest distribution has. The usual repair tool is not at hand, so the
release script asks this one (objdump and readelf from binutils) before it tags the wheel.

    python3 scripts/manylinux_policy.py LIBRARY      prints the lowest policy met, e.g.
                                                     manylinux_2_24_x86_64; exit 1 if none
"""

from __future__ import annotations

import re
import subprocess
import sys
from typing import Iterable, Optional

# The newest symbol version of each runtime that a policy's oldest distribution provides
# (manylinux2014 is CentOS 7's GCC 4.8; 2_24 Debian 9's GCC 6; 2_27 Ubuntu 18.04's GCC 7;
# 2_28 AlmaLinux 8's GCC 8).
POLICIES = [
    ("manylinux_2_17", {"GLIBC": (2, 17), "GLIBCXX": (3, 4, 19), "CXXABI": (1, 3, 7),
                        "GCC": (4, 8, 0)}),
    ("manylinux_2_24", {"GLIBC": (2, 24), "GLIBCXX": (3, 4, 22), "CXXABI": (1, 3, 10),
                        "GCC": (6, 0, 0)}),
    ("manylinux_2_27", {"GLIBC": (2, 27), "GLIBCXX": (3, 4, 24), "CXXABI": (1, 3, 11),
                        "GCC": (7, 0, 0)}),
    ("manylinux_2_28", {"GLIBC": (2, 28), "GLIBCXX": (3, 4, 25), "CXXABI": (1, 3, 11),
                        "GCC": (7, 0, 0)}),
]

# The libraries every policy allows a wheel's binary to need: glibc's, libstdc++ and libgcc.
ALLOWED_LIBRARIES = {
    "libc.so.6", "libm.so.6", "libdl.so.2", "librt.so.1", "libpthread.so.0",
    "ld-linux-x86-64.so.2", "libstdc++.so.6", "libgcc_s.so.1",
}

VERSION = re.compile(r"\b(GLIBCXX|GLIBC|CXXABI|GCC)_([0-9]+(?:\.[0-9]+)*)\b")


def needed_versions(objdump_text: str) -> dict:
    """The newest version of each runtime among the symbols the library imports."""
    newest: dict = {}
    for line in objdump_text.splitlines():
        if "*UND*" not in line:  # only what the library takes from others
            continue
        for name, number in VERSION.findall(line):
            value = tuple(int(part) for part in number.split("."))
            if value > newest.get(name, ()):
                newest[name] = value
    return newest


def needed_libraries(readelf_text: str) -> set:
    return set(re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", readelf_text))


def problems(policy: dict, versions: dict, libraries: Iterable[str]) -> list:
    """Why a library does not meet a policy: an empty list when it does."""
    found = [f"needs {library}, which no manylinux system is sure to have"
             for library in sorted(set(libraries) - ALLOWED_LIBRARIES)]
    for name, newest in sorted(versions.items()):
        if newest > policy[name]:
            found.append(f"needs {name}_{'.'.join(map(str, newest))}, newer than "
                         f"{name}_{'.'.join(map(str, policy[name]))}")
    return found


def lowest_policy(versions: dict, libraries: Iterable[str]) -> Optional[str]:
    libraries = list(libraries)
    for name, policy in POLICIES:
        if not problems(policy, versions, libraries):
            return name
    return None


def main(argv: list) -> int:
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    library = argv[1]
    symbols = subprocess.run(["objdump", "-T", library], capture_output=True, text=True,
                             check=True).stdout
    dynamic = subprocess.run(["readelf", "-d", library], capture_output=True, text=True,
                             check=True).stdout
    versions, libraries = needed_versions(symbols), needed_libraries(dynamic)
    policy = lowest_policy(versions, libraries)
    if policy is None:
        name, newest = POLICIES[-1]
        for problem in problems(newest, versions, libraries):
            print(f"{library}: {problem} ({name})", file=sys.stderr)
        return 1
    print(f"{policy}_x86_64")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
