#!/usr/bin/env bash
# Linux release build at -Werror and the whole GoogleTest/CTest suite, the Python binding's
# pytest suites, the .NET binding's tests under Mono, the tool's end-to-end tests and the
# install-and-consume check included.
set -euo pipefail
root="$VELMORA_ROOT"
bash "$root/scripts/deps.sh" build-essential cmake ninja-build libdlib-dev libgtest-dev \
    libgmock-dev binutils python3-numpy python3-pytest python3-pil python3-fitz \
    python3-distributed python3-setuptools python3-wheel python3-pip python3-venv libpng-dev \
    libjpeg-dev libtiff-dev zlib1g-dev libvips-dev libqpdf-dev libjbig2dec0-dev \
    libpoppler-glib-dev libcairo2-dev libfreetype-dev pkg-config mono-devel groff-base zsh fish \
    python3-scipy fonts-dejavu-core fonts-dejavu-extra fonts-liberation fonts-freefont-ttf \
    fonts-crosextra-carlito
cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVELMORA_WERROR=ON -DVELMORA_BUILD_DOTNET=ON >/dev/null
cmake --build "$root/build/test" -j "$VELMORA_JOBS"
ctest --test-dir "$root/build/test" -j "$VELMORA_JOBS" --output-on-failure
