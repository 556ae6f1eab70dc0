#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test suite: each stage in
# scripts/test.d runs in name order and the first failure stops the run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export VELMORA_ROOT="$root"
export VELMORA_JOBS="${VELMORA_JOBS:-$(nproc)}"
for stage in "$root"/scripts/test.d/*.sh; do
    echo "== $(basename "$stage" .sh)"
    bash "$stage"
done
