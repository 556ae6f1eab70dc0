#!/usr/bin/env bash
# The readiness benchmark: builds the library in Release, makes the page corpus, has Tesseract
# read every page (cached by page hash in build/readiness-cache/, so a re-run takes minutes),
# measures every page with the library, fits each preset's prediction of the accuracy and its
# thresholds on the training pages (written into src/assess/fitted_presets.cpp, the library then
# built again) and writes the held-out figures to docs/readiness.md (pictures in docs/readiness/).
# PP-OCRv4, a deep engine (scripts/deps-deep.sh installs it), reads every page too (cached the
# same way; at most 3 processes of 2 threads) for the report's section on that engine.
# VELMORA_READINESS_JOBS sets the number of parallel processes (default 6);
# VELMORA_READINESS_ENGINE=deep labels the corpus by PP-OCRv4 instead (its report goes to
# build/readiness/deep/readiness.md).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${VELMORA_READINESS_JOBS:-6}"
bash "$root/scripts/deps.sh" build-essential cmake ninja-build libdlib-dev python3-numpy \
    python3-pil python3-scipy tesseract-ocr tesseract-ocr-eng fonts-dejavu-core fonts-dejavu-extra fonts-liberation
bash "$root/scripts/deps-deep.sh"
cmake -S "$root" -B "$root/build/readiness-lib" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_TOOLS=OFF -DVELMORA_BUILD_EXAMPLES=OFF \
    -DVELMORA_BUILD_PYTHON_TESTS=OFF -DVELMORA_BUILD_DOTNET=OFF >/dev/null
# Debian's interpreter: Debian's numpy, Pillow and SciPy are importable only from it.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
# run.py exits with 3 after writing newly fitted presets into src/assess/fitted_presets.cpp: the
# library is built again with them and the run repeated (its fit then finds nothing to change).
for attempt in 1 2; do
    cmake --build "$root/build/readiness-lib" --target velmora_ocr_core -j "$jobs"
    lib="$(find "$root/build/readiness-lib/src" -name 'libvelmora_ocr_core.so' | head -n 1)"
    rc=0
    VELMORA_OCR_CORE_LIBRARY="$lib" "$python" "$root/bench/readiness/run.py" "$root" \
        --jobs "$jobs" --engine "${VELMORA_READINESS_ENGINE:-tesseract}" || rc=$?
    [ "$rc" -eq 3 ] || exit "$rc"
done
echo "the fitted presets changed again after a rebuild" >&2
exit 1
