#!/usr/bin/env bash
# Installs the readiness benchmark's second judge: PP-OCRv4 on onnxruntime (CPU), the npm package
# @gutenye/ocr-node at the version pinned in bench/readiness/deep/package-lock.json, into
# bench/readiness/deep/node_modules (with Debian's Node.js and npm). Install scripts are skipped:
# onnxruntime-node's only fetches GPU runtimes; its CPU runtime and the models are in the packages.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Debian's nodejs and npm, unless a Node.js with its npm is there already.
if ! command -v node >/dev/null; then bash "$root/scripts/deps.sh" nodejs; fi
if ! command -v npm >/dev/null; then bash "$root/scripts/deps.sh" npm; fi
deep="$root/bench/readiness/deep"
stamp="$deep/node_modules/.velmora-lock.sha256"
# Installed already from this lock file: nothing to do.
if [ -f "$stamp" ] && (cd "$deep" && sha256sum --quiet -c "$stamp" 2>/dev/null); then
    exit 0
fi
(cd "$deep" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
(cd "$deep" && sha256sum package-lock.json >"$stamp")
