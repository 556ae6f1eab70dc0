#!/usr/bin/env bash
# The WebAssembly package's speed against the native library on this machine, and the .wasm's
# size: builds both (build/wasm, and the library in build/bench) and prints a table.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/build-wasm.sh" >/dev/null
bash "$root/scripts/deps.sh" libbenchmark-dev
cmake -S "$root" -B "$root/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVELMORA_BUILD_BENCH=ON -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$root/build/bench" --target velmora_ocr_core >/dev/null
node "$root/js/bench/bench.mjs" "$root/build/wasm/package" "$root/build/bench/src/libvelmora_ocr_core.so"
