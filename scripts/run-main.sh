#!/usr/bin/env bash
# Builds the library and runs the main job on the bundled input.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/deps.sh" build-essential cmake ninja-build libdlib-dev
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVELMORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build/release" --target velmora_example_host
"$root/build/release/examples/velmora_example_host"
