#!/usr/bin/env bash
# Builds every release artifact of the committed tree into dist/ and smoke-tests each one from a
# scratch install:
#   velmora_ocr_core-VERSION-linux-x86_64.tar.gz   shared library and symlinks, header, CMake
#       package, .pc, the velmora-ocr tool, its man page and bash, zsh and fish completions, its
#       manual as text, the changelog
#   velmora_ocr_core-VERSION-windows-x86_64.zip    DLL, import libraries (MinGW, MSVC) and .def,
#       header, example host
#   velmora_ocr_core-VERSION-py3-none-manylinux_2_*_x86_64.whl   the Python package with the
#       library, tagged with the lowest manylinux policy the library meets
# Each artifact carries LICENSE and THIRD-PARTY.md.
#   velmora-ocr-core-VERSION.tgz                   the npm package (WebAssembly)
#   Velmora.OcrCore.VERSION.nupkg                  the .NET package (Linux and Windows libraries)
#   SHA256SUMS                                     for all of them (sha256sum -c SHA256SUMS)
# The tree is the last commit, exported: a release never contains uncommitted files, and the
# script refuses to run while tracked files differ from it. Installs the Debian packages it needs.
# Usage: bash scripts/release.sh [DIST_DIR]   (default dist/)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dist="$(mkdir -p "${1:-$root/dist}" && cd "${1:-$root/dist}" && pwd)"
jobs="${VELMORA_JOBS:-$(nproc)}"
# A folder of its own, removed and made again on every run: not build/release, where the main
# job (scripts/run-main.sh) and the docs build the tool.
work="$root/build/release-artifacts"

step() { echo "== $*"; }
bash "$root/scripts/deps.sh" build-essential cmake ninja-build libdlib-dev git binutils \
    libpng-dev libjpeg-dev libvips-dev libqpdf-dev libjbig2dec0-dev \
    libpoppler-glib-dev libcairo2-dev libfreetype-dev pkg-config g++-mingw-w64-x86-64 \
    binutils-mingw-w64-x86-64 wine64 python3-numpy python3-pil python3-setuptools python3-wheel \
    python3-pip python3-venv mono-devel man-db

if ! git -C "$root" diff --quiet HEAD --; then
    echo "release.sh: tracked files differ from the last commit; commit or stash them first" >&2
    git -C "$root" status --short --untracked-files=no >&2
    exit 1
fi
commit="$(git -C "$root" rev-parse --short HEAD)"
rm -rf "$work"
mkdir -p "$work/src"
git -C "$root" archive HEAD | tar -x -C "$work/src"
src="$work/src"
version="$(sed -n 's/^project(velmora_ocr_core VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")"
step "velmora_ocr_core $version from commit $commit"
rm -f "$dist"/velmora_ocr_core-* "$dist"/velmora-ocr-core-* "$dist"/Velmora.OcrCore.* \
    "$dist/SHA256SUMS"

release_build=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_WERROR=ON -DVELMORA_BUILD_TESTS=OFF
               -DVELMORA_BUILD_DOTNET=OFF)

step "Linux tarball"
linux="$work/linux"
cmake -S "$src" -B "$linux" "${release_build[@]}" >/dev/null
cmake --build "$linux" -j "$jobs" >/dev/null
name="velmora_ocr_core-$version-linux-x86_64"
stage="$work/stage/$name"
cmake --install "$linux" --prefix "$stage" >/dev/null
mkdir -p "$stage/share/doc/velmora_ocr_core"
"$stage/bin/velmora-ocr" --help >"$stage/share/doc/velmora_ocr_core/velmora-ocr.txt"
cp "$src/CHANGELOG.md" "$src/README.md" "$src/LICENSE" "$src/THIRD-PARTY.md" \
    "$stage/share/doc/velmora_ocr_core/"
tar -C "$work/stage" --sort=name --owner=0 --group=0 --numeric-owner -czf "$dist/$name.tar.gz" \
    "$name"

step "Windows zip"
windows="$work/windows"
cmake -S "$src" -B "$windows" "${release_build[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$windows" -j "$jobs" >/dev/null
name="velmora_ocr_core-$version-windows-x86_64"
stage="$work/stage/$name"
mkdir -p "$stage"
cp "$windows/bin/velmora_ocr_core.dll" "$windows/bin/velmora_example_host.exe" "$stage/"
# Import libraries for GNU linkers (.dll.a) and MSVC (.lib, made from the .def by dlltool).
cp "$windows/src/libvelmora_ocr_core.dll.a" "$windows/src/velmora_ocr_core.lib" \
    "$windows/src/velmora_ocr_core.def" "$src/include/velmora_ocr_core.h" "$src/CHANGELOG.md" \
    "$src/LICENSE" "$src/THIRD-PARTY.md" "$stage/"
(cd "$work/stage" && cmake -E tar cf "$dist/$name.zip" --format=zip -- "$name")

step "Python wheel"
# The manylinux tag only for a library that meets its policy (glibc, libstdc++ and libgcc alone,
# no newer symbol versions than the policy's oldest system has).
platform="$(/usr/bin/python3 "$src/scripts/manylinux_policy.py" "$linux/src/libvelmora_ocr_core.so")"
echo "the library meets $platform"
PIP_DISABLE_PIP_VERSION_CHECK=1 VELMORA_OCR_CORE_LIBRARY="$linux/src/libvelmora_ocr_core.so" \
    VELMORA_WHEEL_PLATFORM="$platform" /usr/bin/python3 -m pip wheel --no-build-isolation --no-index --no-deps --no-cache-dir \
    -q -w "$dist" "$src/python"

step "npm package"
VELMORA_JOBS="$jobs" bash "$src/scripts/build-wasm.sh" >/dev/null
cp "$src"/build/wasm/velmora-ocr-core-"$version".tgz "$dist/"

step ".NET package"
VELMORA_ROOT="$src" VELMORA_JOBS="$jobs" VELMORA_LINUX_BUILD="$linux" \
    VELMORA_WINDOWS_BUILD="$windows" bash "$src/scripts/package-dotnet.sh" "$dist" >/dev/null

(cd "$dist" && sha256sum -- *.tar.gz *.zip *.whl *.tgz *.nupkg >SHA256SUMS)
bash "$root/scripts/release-smoke.sh" "$dist" "$version" "$work/smoke"
step "dist/ ($dist)"
cat "$dist/SHA256SUMS"
