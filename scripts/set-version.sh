#!/usr/bin/env bash
# Sets the library's version: the project version in CMakeLists.txt, which the build passes on
# to the SONAME, the DLL's version resource, the CMake version file, the .pc and the .NET
# assembly, and the copies that other tools read from source files: the header's macros, the
# wheel's pyproject.toml, the npm package.json and its lock file. The version_agreement test
# checks them all. Usage: bash scripts/set-version.sh 0.3.0
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
version="${1:?usage: set-version.sh MAJOR.MINOR.PATCH}"
if [[ ! "$version" =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)$ ]]; then
    echo "not a MAJOR.MINOR.PATCH version: $version" >&2
    exit 1
fi
major="${BASH_REMATCH[1]}" minor="${BASH_REMATCH[2]}" patch="${BASH_REMATCH[3]}"
sed -i -E "s/^(project\(velmora_ocr_core VERSION )[0-9.]+/\1$version/" "$root/CMakeLists.txt"
sed -i -E -e "s/^(#define VELMORA_OCR_CORE_VERSION_MAJOR )[0-9]+/\1$major/" \
    -e "s/^(#define VELMORA_OCR_CORE_VERSION_MINOR )[0-9]+/\1$minor/" \
    -e "s/^(#define VELMORA_OCR_CORE_VERSION_PATCH )[0-9]+/\1$patch/" \
    "$root/include/velmora_ocr_core.h"
sed -i -E "0,/^version = /s/^version = \"[^\"]*\"/version = \"$version\"/" "$root/python/pyproject.toml"
sed -i -E "s/^__version__ = \"[^\"]*\"/__version__ = \"$version\"/" \
    "$root/python/velmora_ocr_core/_version.py"
# The package's own version: the first one in package.json, the top one and the root package's
# in the lock file (the others belong to dependencies).
sed -i -E "0,/\"version\": /s/\"version\": \"[^\"]*\"/\"version\": \"$version\"/" "$root/js/package.json"
sed -i -E -e "0,/\"version\": /s/\"version\": \"[^\"]*\"/\"version\": \"$version\"/" \
    -e "/^    \"\": \{/,/^    \}/s/\"version\": \"[^\"]*\"/\"version\": \"$version\"/" \
    "$root/js/package-lock.json"
grep -n -E "^project|VERSION_(MAJOR|MINOR|PATCH) " "$root/CMakeLists.txt" "$root/include/velmora_ocr_core.h"
echo "set $version; add its section to CHANGELOG.md"
