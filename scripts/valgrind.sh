#!/usr/bin/env bash
# Runs every test program under valgrind's memcheck: any memory error or leak fails. The one slow
# fixture (a 3000 x 4000 blur image, minutes under valgrind) is left out by a gtest filter; the
# sanitizer build runs it. About 1 minute on 2 cores, plus the build.
set -euo pipefail
root="${VELMORA_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
jobs="${VELMORA_JOBS:-$(nproc)}"
bash "$root/scripts/deps.sh" build-essential cmake ninja-build libdlib-dev libgtest-dev \
    libgmock-dev valgrind libpng-dev libjpeg-dev libtiff-dev zlib1g-dev libvips-dev \
    libqpdf-dev libjbig2dec0-dev libpoppler-glib-dev libcairo2-dev libfreetype-dev \
    fonts-dejavu-core pkg-config
# VELMORA_VALGRIND_BUILD names a finished build to check instead (the test stages reuse theirs).
build="${VELMORA_VALGRIND_BUILD:-}"
if [ -z "$build" ]; then
    build="$root/build/valgrind"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_WERROR=ON \
        >/dev/null
    cmake --build "$build" -j "$jobs"
fi

# nouserintercepts: the allocation-failure test keeps its own operator new and delete (valgrind
# still sees every block, which they take from malloc).
memcheck=(valgrind -q --error-exitcode=1 --leak-check=full
          --show-leak-kinds=definite,indirect,possible
          --errors-for-leak-kinds=definite,indirect,possible
          --soname-synonyms=somalloc=nouserintercepts
          --suppressions="$root/scripts/valgrind.supp")
slow='IsBlurred.SumsInStorageOrderInSinglePrecision'
# The tool's end-to-end programs (cli_*) test a separate process, which memcheck does not follow;
# what they run in their own process is fixture writing through libvips, whose per-process glib
# state memcheck would list as possibly lost.
programs=()
while IFS= read -r program; do programs+=("$program"); done < <(
    find "$build/tests" -maxdepth 1 -type f -executable ! -name 'cli_*' | sort)
failed=0
run() {
    echo "memcheck: $(basename "$1")"
    # Programs that are not GoogleTest ignore the filter argument.
    local log="$build/memcheck-$(basename "$1").log"
    if ! "${memcheck[@]}" "$@" >"$log" 2>&1; then
        cat "$log"
        echo "memcheck FAILED: $*" >&2
        failed=1
    fi
}
for program in "${programs[@]}"; do
    run "$program" "--gtest_filter=-$slow"
done
for target in detect extend readers; do
    run "$build/fuzz/fuzz_replay_$target" "$root/fuzz/corpus/$target"
done
run "$build/examples/velmora_example_host"
if [ "$failed" -ne 0 ]; then exit 1; fi
echo "memcheck: ${#programs[@]} test programs, 3 corpus replays and the example host, no error and no leak"
