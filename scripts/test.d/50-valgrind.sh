#!/usr/bin/env bash
# valgrind memcheck over every test program of the release build of stage 10 (the slow 3000 x
# 4000 blur fixture left out): no memory error, no leak. Under half a minute on 2 cores.
set -euo pipefail
VELMORA_VALGRIND_BUILD="$VELMORA_ROOT/build/test" bash "$VELMORA_ROOT/scripts/valgrind.sh"
