#!/usr/bin/env bash
# 64-bit Windows DLL cross-built with MinGW-w64 at -Werror, its tests run under Wine through CTest
# (the verdicts of every engine preset compared bit for bit with the Linux shared library's).
set -euo pipefail
root="${VELMORA_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
jobs="${VELMORA_JOBS:-$(nproc)}"
bash "$root/scripts/deps.sh" cmake ninja-build libdlib-dev googletest g++-mingw-w64-x86-64 \
    binutils-mingw-w64-x86-64 wine64
build="$root/build/mingw"
# The shared library's verdicts of every engine preset on fixed pages (tests/windows/
# assess_scores.cpp), which the DLL's must equal bit for bit: from the test build when stage 10
# has made it, else from a build of its own.
native="$root/build/test"
if [ ! -f "$native/build.ninja" ]; then
    native="$root/build/windows-native"
    cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_WERROR=ON \
        -DVELMORA_BUILD_TOOLS=OFF -DVELMORA_BUILD_EXAMPLES=OFF -DVELMORA_BUILD_DOTNET=OFF \
        -DVELMORA_BUILD_PYTHON_TESTS=OFF >/dev/null
fi
cmake --build "$native" -j "$jobs" --target assess_scores >/dev/null
mkdir -p "$build"
"$native/tests/assess_scores" >"$build/linux-scores.txt"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_WERROR=ON \
    -DVELMORA_BUILD_EXAMPLES=OFF -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DVELMORA_LINUX_SCORES="$build/linux-scores.txt" >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" -j "$jobs" --output-on-failure
