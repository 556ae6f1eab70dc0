#!/usr/bin/env bash
# The whole suite built with clang 14 under AddressSanitizer (LeakSanitizer included) and
# UndefinedBehaviorSanitizer, and the concurrency test under ThreadSanitizer; any report fails the
# test that caused it. Left out: the Python suites (the interpreter cannot load a library that
# expects the sanitizer runtime in the program) and the install check (its consumers are built
# without it). About 2 minutes on 2 cores.
set -euo pipefail
root="$VELMORA_ROOT"
bash "$root/scripts/deps.sh" clang-14 libclang-rt-14-dev llvm-14 cmake ninja-build libdlib-dev \
    libgtest-dev libgmock-dev binutils libpng-dev libjpeg-dev libtiff-dev zlib1g-dev libvips-dev \
    libqpdf-dev libjbig2dec0-dev libpoppler-glib-dev libcairo2-dev libfreetype-dev \
    fonts-dejavu-core python3-pil pkg-config
build="$root/build/asan"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DVELMORA_WERROR=ON \
    -DVELMORA_BUILD_PYTHON_TESTS=OFF -DVELMORA_SANITIZE=address,undefined >/dev/null
cmake --build "$build" -j "$VELMORA_JOBS"
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp"
if [ -x /usr/lib/llvm-14/bin/llvm-symbolizer ]; then
    export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
fi
ctest --test-dir "$build" -j "$VELMORA_JOBS" --output-on-failure

# Calls from several threads share nothing: ThreadSanitizer watches the concurrency test.
tsan="$root/build/tsan"
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DVELMORA_WERROR=ON \
    -DVELMORA_BUILD_EXAMPLES=OFF -DVELMORA_BUILD_PYTHON_TESTS=OFF -DVELMORA_BUILD_TOOLS=OFF \
    -DVELMORA_SANITIZE=thread >/dev/null
cmake --build "$tsan" -j "$VELMORA_JOBS" --target concurrency_tests
TSAN_OPTIONS="halt_on_error=1" "$tsan/tests/concurrency_tests"
