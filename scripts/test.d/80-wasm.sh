#!/usr/bin/env bash
# The WebAssembly build and the JavaScript package: scripts/build-wasm.sh, then node's test
# runner over the package's tests (records, enlargements and errors against the native library
# of the test build, computed in the same run; the packed tarball installed offline with its
# README example and types) and the capture page's tests in headless Chromium.
set -euo pipefail
root="$VELMORA_ROOT"
bash "$root/scripts/deps.sh" build-essential cmake ninja-build libdlib-dev python3-pil chromium
bash "$root/scripts/build-wasm.sh" >/dev/null
# The native side of the comparisons: the library of the test build (configured as stage 10 does).
cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVELMORA_WERROR=ON >/dev/null
cmake --build "$root/build/test" -j "$VELMORA_JOBS" --target velmora_ocr_core >/dev/null
# The tests' own tools (typescript, puppeteer-core), as the lock file pins them.
(cd "$root/js" && npm ci --prefer-offline --no-audit --no-fund --loglevel=error >/dev/null)
cd "$root"
node --test js/test/*.test.mjs web/test/*.test.mjs
