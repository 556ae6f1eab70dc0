#!/usr/bin/env bash
# The tool's HTML report in a real browser: Debian's Chromium, driven by puppeteer-core (npm,
# pinned by tests/report/package-lock.json and installed into build/report-test), opens a report
# the tool writes from the samples, a hostile file name and a damaged file (see
# tests/report/report.test.mjs). The screenshots are left in build/report-test/ and, at 1280
# and 390 px wide, in build/report-screenshots/.
# Under a minute on 2 cores after the tool's build.
set -euo pipefail
root="$VELMORA_ROOT"
bash "$root/scripts/deps.sh" build-essential cmake ninja-build libdlib-dev libpng-dev libjpeg-dev \
    libtiff-dev zlib1g-dev libvips-dev libqpdf-dev libjbig2dec0-dev \
    libpoppler-glib-dev libcairo2-dev libfreetype-dev pkg-config chromium
# Node and npm from Debian unless the machine has them already (from another source).
if ! command -v npm >/dev/null || ! command -v node >/dev/null; then
    bash "$root/scripts/deps.sh" nodejs npm
fi
cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVELMORA_WERROR=ON >/dev/null
cmake --build "$root/build/test" -j "$VELMORA_JOBS" --target velmora-ocr >/dev/null
work="$root/build/report-test"
mkdir -p "$work"
cp "$root/tests/report/package.json" "$root/tests/report/package-lock.json" "$work/"
(cd "$work" && npm ci --prefer-offline --no-audit --no-fund --loglevel=error >/dev/null)
VELMORA_ROOT="$root" node --test "$root/tests/report/report.test.mjs"
echo "report screenshots: $work/report.png, report-narrow.png and report-nojs.png;" \
    "$root/build/report-screenshots/report-1280.png and report-390.png"
