#!/usr/bin/env bash
# The docs that run: every shell, Python, JavaScript, C and C# example of README.md and docs/*.md,
# taken out of the Markdown and run in document order in a copy of the repository
# (build/docs/tree; its build/ is kept from run to run, so that the docs' builds there are
# incremental), with the outputs they show compared: a difference fails with its diff, and
# `bash scripts/regen-docs.sh` (this stage with VELMORA_DOCS_REGENERATE=1) writes the outputs of
# a real run into the documents instead. An example that cannot run here says why in a
# <!-- docs-test: skip (...) --> beside it. The rules: tests/docs/docs_examples.py.
set -euo pipefail
root="$VELMORA_ROOT"
bash "$root/scripts/deps.sh" build-essential cmake ninja-build git libdlib-dev binutils \
    python3-numpy python3-pytest python3-pil python3-fitz python3-distributed \
    python3-setuptools python3-wheel python3-pip python3-venv libpng-dev libjpeg-dev \
    libtiff-dev zlib1g-dev libvips-dev libqpdf-dev libjbig2dec0-dev \
    libpoppler-glib-dev libcairo2-dev libfreetype-dev pkg-config mono-devel \
    emscripten node-acorn
# A node of another origin than Debian's (one that ships its own npm) is kept; else Debian's.
if ! command -v node >/dev/null; then bash "$root/scripts/deps.sh" nodejs; fi
if ! command -v npm >/dev/null; then bash "$root/scripts/deps.sh" npm; fi
cd "$root"
VELMORA_JOBS="$VELMORA_JOBS" /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/docs "$@"
