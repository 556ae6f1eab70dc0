#!/usr/bin/env bash
# The WebAssembly build and the JavaScript package: scripts/build-wasm.sh, then node's test
# runner over the package's tests (records, enlargements and errors against the native library
# of the test build, computed in the same run; the packed tarball installed offline with its
# README example and types) and the capture page's tests in headless Chromium.
set -euo pipefail
root="$VELMORA_ROOT"
bash "$root/scripts/deps.sh" build-essential cmake ninja-build libdlib-dev python3-pil chromium \
    libpng-dev libjpeg-dev libtiff-dev zlib1g-dev libvips-dev libqpdf-dev libjbig2dec0-dev \
    libpoppler-glib-dev libcairo2-dev libfreetype-dev pkg-config
bash "$root/scripts/build-wasm.sh" >/dev/null
# The native side of the comparisons, the library and the velmora-ocr tool: from the test build
# when stage 10 has made it, else from a build of their own.
native="$root/build/test"
if [ ! -f "$native/build.ninja" ]; then
    native="$root/build/wasm-native"
    cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_WERROR=ON \
        -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_EXAMPLES=OFF >/dev/null
fi
cmake --build "$native" -j "$VELMORA_JOBS" --target velmora_ocr_core velmora-ocr >/dev/null
export VELMORA_NATIVE_BUILD="$native"
# The tests' own tools (typescript, puppeteer-core), as the lock file pins them.
(cd "$root/js" && npm ci --prefer-offline --no-audit --no-fund --loglevel=error >/dev/null)
cd "$root"
node --test js/test/*.test.mjs web/test/*.test.mjs
