#!/usr/bin/env bash
# The readiness verdict on the second corpus (bench/readiness2/): builds the library in Release,
# makes the pages from their seeds, has Tesseract and PP-OCRv4 (scripts/deps-deep.sh installs it;
# at most 3 processes of 2 threads) read every page (cached by page hash in
# build/readiness-cache/, with the first corpus's readings, so a re-run takes minutes), measures
# them with try_assess at the library's built-in settings and writes
# docs/readiness-second-corpus.md, a section per engine. Arguments go to run_second.py:
# --engine tesseract|deep (the labelling engine, default tesseract), --also deep|tesseract|none
# (another engine that reads every page too, by default the other one), --per-level N.
# VELMORA_READINESS_JOBS sets the processes (default 4).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${VELMORA_READINESS_JOBS:-4}"
bash "$root/scripts/deps.sh" build-essential cmake ninja-build libdlib-dev python3-numpy \
    python3-pil python3-scipy tesseract-ocr tesseract-ocr-eng fonts-freefont-ttf \
    fonts-crosextra-carlito coreutils findutils grep sed gzip diffutils
bash "$root/scripts/deps-deep.sh"
cmake -S "$root" -B "$root/build/readiness-lib" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_TOOLS=OFF -DVELMORA_BUILD_EXAMPLES=OFF \
    -DVELMORA_BUILD_PYTHON_TESTS=OFF -DVELMORA_BUILD_DOTNET=OFF >/dev/null
cmake --build "$root/build/readiness-lib" --target velmora_ocr_core -j "$jobs"
lib="$(find "$root/build/readiness-lib/src" -name 'libvelmora_ocr_core.so' | head -n 1)"
# Debian's interpreter: Debian's numpy, Pillow and SciPy are importable only from it.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
VELMORA_OCR_CORE_LIBRARY="$lib" "$python" "$root/bench/readiness2/run_second.py" "$root" \
    --jobs "$jobs" "$@"
