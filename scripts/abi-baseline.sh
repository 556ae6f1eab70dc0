#!/usr/bin/env bash
# Records a release's interface in abi/: builds the library of a source tree checked out at the
# release (its sources untouched) with debug info into BUILD_DIR, and writes
# abi/velmora_ocr_core-<version>.{abi,exports,constants} (see scripts/abi-dump.sh).
# Done once per release; the ABI stage compares every later build with the recorded files.
#   git worktree add --detach /tmp/release-0.1.0 f3e1ef3
#   bash scripts/abi-baseline.sh /tmp/release-0.1.0 /tmp/release-0.1.0/build/abi
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source_dir="$(cd "${1:?usage: abi-baseline.sh RELEASE_SOURCE_DIR BUILD_DIR}" && pwd)"
build="${2:?usage: abi-baseline.sh RELEASE_SOURCE_DIR BUILD_DIR}"
bash "$root/scripts/deps.sh" abigail-tools build-essential cmake ninja-build libdlib-dev binutils
version="$(for part in MAJOR MINOR PATCH; do
    sed -n "s/^#define VELMORA_OCR_CORE_VERSION_$part \([0-9]*\)$/\1/p" \
        "$source_dir/include/velmora_ocr_core.h"
done | paste -sd.)"
cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS=-g \
    -DCMAKE_CXX_FLAGS=-g -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_TOOLS=OFF \
    -DVELMORA_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j "${VELMORA_JOBS:-$(nproc)}" --target velmora_ocr_core
bash "$root/scripts/abi-dump.sh" "$build/src/libvelmora_ocr_core.so.$version" \
    "$source_dir/include" "$root/abi/velmora_ocr_core-$version"
echo "recorded $(ls "$root"/abi/velmora_ocr_core-"$version".*)"
