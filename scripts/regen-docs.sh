#!/usr/bin/env bash
# Writes every output README.md and docs/*.md show from a real run: runs the docs stage
# (scripts/test.d/87-docs.sh: every example in document order, in a copy of the repository) with
# VELMORA_DOCS_REGENERATE=1, so that an output that differs from what its example printed is
# written into the document instead of failing; then lists the blocks written and the lines to
# look at (where the output changed its shape, not only its figures). Run it after a change of
# the tool's words, the samples or the calibration, and review the diff.
# Usage: bash scripts/regen-docs.sh [PYTEST ARGS...]   (VELMORA_DOCS_ONLY=docs/cli.md: one document)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
scratch="${VELMORA_DOCS_SCRATCH:-$root/build/docs}"
rm -f "$scratch/regenerated.txt"
status=0
VELMORA_ROOT="$root" VELMORA_JOBS="${VELMORA_JOBS:-4}" VELMORA_DOCS_REGENERATE=1 \
    bash "$root/scripts/test.d/87-docs.sh" "$@" || status=$?
if [ -s "$scratch/regenerated.txt" ]; then
    cat "$scratch/regenerated.txt"
else
    echo "no shown output changed"
fi
git -C "$root" diff --stat -- README.md docs
# A failure here is an example that does not run at all, which no regeneration mends.
exit "$status"
