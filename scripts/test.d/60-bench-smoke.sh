#!/usr/bin/env bash
# Builds the benchmark into the test build at -Werror and runs it once on a tiny image, so that
# bench/ keeps compiling and running; nothing is timed or asserted. Costs a few seconds.
set -euo pipefail
root="$VELMORA_ROOT"
bash "$root/scripts/deps.sh" libbenchmark-dev
cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_WERROR=ON \
    -DVELMORA_BUILD_BENCH=ON >/dev/null
cmake --build "$root/build/test" -j "$VELMORA_JOBS" --target velmora_bench
"$root/build/test/bench/velmora_bench" --velmora_sizes=tiny --benchmark_min_time=0.001 >/dev/null
echo "benchmark smoke run: ok"
