#!/usr/bin/env bash
# Builds the NuGet package Velmora.OcrCore.<version>.nupkg into build/package (or $1): the
# Linux library, the Windows DLL cross-built with MinGW-w64, the binding compiled for .NET
# Standard 2.1 and its C# sources for .NET Framework.
# VELMORA_LINUX_BUILD and VELMORA_WINDOWS_BUILD name configured builds to take the libraries from
# (the test stages pass theirs); by default the script configures its own.
set -euo pipefail
root="${VELMORA_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
jobs="${VELMORA_JOBS:-$(nproc)}"
out="${1:-$root/build/package}"
bash "$root/scripts/deps.sh" build-essential cmake ninja-build libdlib-dev \
    g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 mono-devel
only_library=(-DCMAKE_BUILD_TYPE=Release -DVELMORA_WERROR=ON -DVELMORA_BUILD_TESTS=OFF
              -DVELMORA_BUILD_EXAMPLES=OFF -DVELMORA_BUILD_TOOLS=OFF -DVELMORA_BUILD_DOTNET=OFF)
linux="${VELMORA_LINUX_BUILD:-$root/build/package-linux}"
windows="${VELMORA_WINDOWS_BUILD:-$root/build/package-mingw}"
if [ ! -f "$linux/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$linux" -G Ninja "${only_library[@]}" >/dev/null
fi
if [ ! -f "$windows/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$windows" -G Ninja "${only_library[@]}" \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
fi
cmake --build "$linux" -j "$jobs" --target velmora_ocr_core
cmake --build "$windows" -j "$jobs" --target velmora_ocr_core
mkdir -p "$out"
rm -f "$out"/Velmora.OcrCore.*.nupkg
cmake -DSOURCE_DIR="$root" -DLINUX_LIBRARY="$linux/src/libvelmora_ocr_core.so" \
    -DWINDOWS_LIBRARY="$windows/bin/velmora_ocr_core.dll" -DOUTPUT_DIR="$out" \
    -P "$root/dotnet/package/pack.cmake"
