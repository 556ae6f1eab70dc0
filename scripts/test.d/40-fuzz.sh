#!/usr/bin/env bash
# Builds the libFuzzer targets (clang 14, ASan and UBSan) and runs each for a bounded time from
# the seed corpus in fuzz/corpus; a crash or broken invariant fails the stage. About 4.5 minutes:
# VELMORA_FUZZ_SECONDS (default 60) per target (the three entry points and the tools' BMP and
# Netpbm readers) plus a short build.
set -euo pipefail
root="$VELMORA_ROOT"
seconds="${VELMORA_FUZZ_SECONDS:-60}"
bash "$root/scripts/deps.sh" clang-14 libclang-rt-14-dev llvm-14 cmake ninja-build libdlib-dev
build="$root/build/fuzz"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DVELMORA_WERROR=ON \
    -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_EXAMPLES=OFF -DVELMORA_BUILD_TOOLS=OFF \
    -DVELMORA_BUILD_FUZZERS=ON \
    -DVELMORA_SANITIZE=fuzzer-no-link,address,undefined >/dev/null
cmake --build "$build" -j "$VELMORA_JOBS" --target fuzz_detect fuzz_extend fuzz_assess fuzz_readers
if [ -x /usr/lib/llvm-14/bin/llvm-symbolizer ]; then
    export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
fi
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
total=0
for target in detect extend assess readers; do
    # New inputs go to a scratch folder; the seeds in the repo stay as they are.
    work="$build/run-$target"
    rm -rf "$work" && mkdir -p "$work/corpus" "$work/artifacts"
    log="$work/fuzz.log"
    if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=16384 -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
        "$work/corpus" "$root/fuzz/corpus/$target" >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "fuzz_$target failed; the input is in $work/artifacts/ (keep it as" \
            "fuzz/corpus/$target/regression-<name> once fixed)" >&2
        exit 1
    fi
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
    echo "fuzz_$target: ${runs:-?} executions in ${seconds} s, no crash" \
        "($(ls "$work/corpus" | wc -l) new corpus inputs)"
    total=$((total + ${runs:-0}))
done
echo "fuzzing: $total executions in total, no crash"
