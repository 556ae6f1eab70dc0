#!/usr/bin/env bash
# 64-bit Windows DLL cross-built with MinGW-w64 at -Werror, its tests run under Wine through CTest.
set -euo pipefail
root="${VELMORA_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
jobs="${VELMORA_JOBS:-$(nproc)}"
bash "$root/scripts/deps.sh" cmake ninja-build libdlib-dev googletest g++-mingw-w64-x86-64 \
    binutils-mingw-w64-x86-64 wine64
build="$root/build/mingw"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_WERROR=ON \
    -DVELMORA_BUILD_EXAMPLES=OFF -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" -j "$jobs" --output-on-failure
