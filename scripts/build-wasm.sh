#!/usr/bin/env bash
# Builds the WebAssembly module with Emscripten into build/wasm, stages the npm package
# velmora-ocr-core and packs it (build/wasm/velmora-ocr-core-VERSION.tgz), and lays out the
# capture page with the package beside it in build/wasm/web (serve that folder with any static
# server). Installs the Debian packages it is missing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${VELMORA_JOBS:-$(nproc)}"
bash "$root/scripts/deps.sh" emscripten node-acorn cmake ninja-build libdlib-dev
# A node of another origin than Debian's (one that ships its own npm) is kept; else Debian's.
if ! command -v node >/dev/null; then bash "$root/scripts/deps.sh" nodejs; fi
if ! command -v npm >/dev/null; then bash "$root/scripts/deps.sh" npm; fi
# Emscripten's JavaScript tools need acorn, which Debian installs for its own node only.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

out="$root/build/wasm"
cmake -S "$root" -B "$out/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_WERROR=ON \
    -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
    -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$out/cmake" -j "$jobs" --target velmora_ocr_core_wasm

# The package: the sources of js/ and the built module, packed as npm publishes it.
rm -rf "$out/package" "$out/web"
mkdir -p "$out/package"
cp "$root"/js/{README.md,index.js,node.js,node.cjs,core.js,index.d.ts,node.d.cts} "$out/package/"
cp "$root"/{LICENSE,THIRD-PARTY.md} "$out/package/"
# The manifest without what only the repository's own tests use (their script and the test
# tools): the package ships no tests.
node -e 'const fs = require("fs"); const m = JSON.parse(fs.readFileSync(process.argv[1], "utf8"));
delete m.scripts; delete m.devDependencies;
fs.writeFileSync(process.argv[2], JSON.stringify(m, null, 2) + "\n");' \
    "$root/js/package.json" "$out/package/package.json"
cp "$out"/cmake/js/velmora_ocr_core.{mjs,wasm} "$out/package/"
rm -f "$out"/velmora-ocr-core-*.tgz
(cd "$out/package" && npm pack --silent --pack-destination "$out" >/dev/null)

# The page, with the package's files in velmora-ocr-core/ beside it.
cp -r "$root/web" "$out/web"
rm -rf "$out/web/test"
cp -r "$out/package" "$out/web/velmora-ocr-core"
echo "package: $(ls "$out"/velmora-ocr-core-*.tgz)"
echo "capture page: $out/web/index.html"
