#!/usr/bin/env bash
# Builds the library and the velmora-ocr tool, then checks the bundled sample pages: prints the
# report and writes the HTML report (thumbnails, annotated copies) to out/report/. Also installs
# python3-numpy, which the README's Python example after it needs beside the built library.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/deps.sh" build-essential cmake ninja-build libdlib-dev libpng-dev libjpeg-dev \
    libtiff-dev zlib1g-dev libvips-dev libqpdf-dev libjbig2dec0-dev \
    libpoppler-glib-dev libcairo2-dev libfreetype-dev pkg-config python3-numpy
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVELMORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build/release" --target velmora-ocr velmora_example_host >/dev/null
cd "$root"
# Status 0 whatever the samples show (they are drawn with defects on purpose).
build/release/tools/velmora-ocr check --report out/report samples/
echo "open the report: $root/out/report/index.html"
