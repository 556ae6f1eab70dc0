#!/usr/bin/env bash
# Builds the benchmark in Release and runs it; extra arguments go to the benchmark binary
# (e.g. --velmora_sizes=tiny for a quick smoke run, --benchmark_filter=mode_101).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/deps.sh" build-essential cmake ninja-build libdlib-dev libbenchmark-dev
cmake -S "$root" -B "$root/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVELMORA_BUILD_BENCH=ON -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$root/build/bench" --target velmora_bench
"$root/build/bench/bench/velmora_bench" "$@"
