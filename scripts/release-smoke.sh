#!/usr/bin/env bash
# Checks dist/'s SHA256SUMS, then installs each release artifact into a scratch folder, as a user
# would, and runs one line of each against it: the tarball's tool on a sample page and a C host
# built through its .pc, the zip's example host under Wine, the wheel in a fresh venv, the npm
# tarball in node, the NuGet package's sources and Linux library under Mono. Each prints what it
# found; any failure stops.
# Usage: bash scripts/release-smoke.sh DIST_DIR VERSION SCRATCH_DIR
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dist="$(cd "$1" && pwd)" version="$2" scratch="$3"
rm -rf "$scratch"
mkdir -p "$scratch"
scratch="$(cd "$scratch" && pwd)"
# Prints one artifact's line; an empty one is a failure (each line is set by an assignment, so a
# failing command has already stopped the script).
smoke() {
    if [ -z "$2" ]; then
        echo "release smoke test of $1: no output" >&2
        exit 1
    fi
    printf '%-8s %s\n' "$1:" "$2"
}

(cd "$dist" && sha256sum --quiet -c SHA256SUMS)
smoke sums "SHA256SUMS matches $(wc -l <"$dist/SHA256SUMS") files"

# Every artifact carries the licence and the third-party notice, and its metadata names the
# licence by its SPDX identifier.
licence_of() {  # ARTIFACT: prints the names of the licence files inside it
    case "$1" in
        *.tar.gz | *.tgz) tar -tzf "$1" ;;
        *) /usr/bin/python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$1" ;;
    esac | grep -E '(^|/)(LICENSE|THIRD-PARTY\.md)$' | sed 's#.*/##' | sort -u | tr '\n' ' '
}
member() {  # ARCHIVE NAME-PATTERN: prints the first member matching the pattern
    /usr/bin/python3 -c 'import re, sys, zipfile, tarfile
name, pattern = sys.argv[1], re.compile(sys.argv[2])
if name.endswith((".tgz", ".tar.gz")):
    with tarfile.open(name) as archive:
        found = next(m for m in archive.getmembers() if pattern.search(m.name))
        sys.stdout.write(archive.extractfile(found).read().decode())
else:
    with zipfile.ZipFile(name) as archive:
        sys.stdout.write(archive.read(next(n for n in archive.namelist() if pattern.search(n))).decode())' "$1" "$2"
}
for artifact in "$dist"/*.tar.gz "$dist"/*.zip "$dist"/*.whl "$dist"/*.tgz "$dist"/*.nupkg; do
    found="$(licence_of "$artifact")"
    if [ "$found" != "LICENSE THIRD-PARTY.md " ]; then
        echo "$(basename "$artifact") carries '$found', not LICENSE and THIRD-PARTY.md" >&2
        exit 1
    fi
done
wheel_licence="$(member "$dist"/velmora_ocr_core-"$version"-*.whl 'dist-info/METADATA$' |
    sed -n 's/^License: //p')"
npm_licence="$(member "$dist/velmora-ocr-core-$version.tgz" '^package/package.json$' |
    /usr/bin/python3 -c 'import json, sys; print(json.load(sys.stdin)["license"])')"
nuget_licence="$(member "$dist/Velmora.OcrCore.$version.nupkg" '\.nuspec$' |
    sed -n 's#.*<license type="expression">\(.*\)</license>.*#\1#p')"
for pair in "wheel:$wheel_licence" "npm:$npm_licence" "nuget:$nuget_licence"; do
    if [ "${pair#*:}" != "Apache-2.0" ]; then
        echo "the ${pair%%:*} package's metadata names the licence '${pair#*:}'" >&2
        exit 1
    fi
done
smoke licence "LICENSE and THIRD-PARTY.md in every artifact; Apache-2.0 in the wheel's, npm's and NuGet's metadata"

# The tarball: its tool, run from its own folder, finds its own library (not the build's).
mkdir "$scratch/linux"
tar -C "$scratch/linux" -xzf "$dist/velmora_ocr_core-$version-linux-x86_64.tar.gz"
linux="$scratch/linux/velmora_ocr_core-$version-linux-x86_64"
loaded="$(env -u LD_LIBRARY_PATH ldd "$linux/bin/velmora-ocr" |
    awk '/libvelmora_ocr_core/ { print $3 }' | xargs -r readlink -f)"
if [ "$loaded" != "$linux/lib/libvelmora_ocr_core.so.$version" ]; then
    echo "the tarball's tool loads '$loaded', not its own library" >&2
    exit 1
fi
out="$(env -u LD_LIBRARY_PATH "$linux/bin/velmora-ocr" check "$root/samples/blurred.png" | head -1)"
smoke linux "$out (library: ${loaded#"$scratch/"})"
# Its man page and shell completions.
for f in share/man/man1/velmora-ocr.1 share/bash-completion/completions/velmora-ocr \
    share/zsh/site-functions/_velmora-ocr share/fish/vendor_completions.d/velmora-ocr.fish; do
    if [ ! -s "$linux/$f" ]; then
        echo "the tarball lacks $f" >&2
        exit 1
    fi
done
smoke man "$(MANWIDTH=80 man -l "$linux/share/man/man1/velmora-ocr.1" 2>/dev/null | sed -n 4p)"
# A C host built against the unpacked tarball through its .pc, run on its library.
pc=(env PKG_CONFIG_PATH="$linux/lib/pkgconfig" pkg-config velmora_ocr_core)
cc -std=c99 $("${pc[@]}" --cflags) "$root/tests/install/consumer/consumer.c" \
    -o "$scratch/consumer" $("${pc[@]}" --libs) -Wl,-rpath,"$("${pc[@]}" --variable=libdir)"
out="$("$scratch/consumer")"
smoke pc "$out (pkg-config --modversion: $("${pc[@]}" --modversion))"

# The zip: the example host beside the DLL, under Wine.
mkdir "$scratch/windows"
(cd "$scratch/windows" && cmake -E tar xf "$dist/velmora_ocr_core-$version-windows-x86_64.zip")
out="$(cd "$scratch/windows/velmora_ocr_core-$version-windows-x86_64" &&
    bash "$root/cmake/run-under-wine.sh" "$scratch/wine" velmora_example_host.exe | tr -d '\r' |
    head -1)"
for file in velmora_ocr_core.lib velmora_ocr_core.def libvelmora_ocr_core.dll.a; do
    if [ ! -s "$scratch/windows/velmora_ocr_core-$version-windows-x86_64/$file" ]; then
        echo "the zip has no $file" >&2
        exit 1
    fi
done
smoke windows "$out (with velmora_ocr_core.lib and .def for MSVC)"

# The wheel: Debian's numpy and Pillow visible to the venv, the library from the wheel.
/usr/bin/python3 -m venv --system-site-packages "$scratch/venv"
PIP_DISABLE_PIP_VERSION_CHECK=1 "$scratch/venv/bin/pip" install -q --no-index --no-cache-dir \
    "$dist"/velmora_ocr_core-"$version"-*.whl
out="$(cd "$scratch" && env -u PYTHONPATH -u VELMORA_OCR_CORE_LIBRARY "$scratch/venv/bin/python" \
    -c 'import numpy as np, velmora_ocr_core as v; page = np.full((240, 320), 60, np.uint8); print(v.detect_defects(page), "from", v.library_path())')"
smoke wheel "${out/"$scratch/"/}"
# Its manylinux tag is the policy the library inside meets.
wheel_file="$(ls "$dist"/velmora_ocr_core-"$version"-*.whl)"
(cd "$scratch" && /usr/bin/python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extract("velmora_ocr_core/libvelmora_ocr_core.so", "wheel-lib")' "$wheel_file")
policy="$(/usr/bin/python3 "$root/scripts/manylinux_policy.py" "$scratch/wheel-lib/velmora_ocr_core/libvelmora_ocr_core.so")"
case "$(basename "$wheel_file")" in
    *"-py3-none-$policy.whl") smoke tag "$(basename "$wheel_file") (the library meets $policy)" ;;
    *) echo "$(basename "$wheel_file") is not tagged $policy, the policy its library meets" >&2
       exit 1 ;;
esac

# The npm tarball: installed offline (it has no dependencies), imported by name.
mkdir "$scratch/npm"
(cd "$scratch/npm" && npm init -y >/dev/null &&
    npm install --offline --no-audit --no-fund --silent "$dist/velmora-ocr-core-$version.tgz")
out="$(cd "$scratch/npm" && node --input-type=module -e "import { load } from 'velmora-ocr-core'; const voc = await load(); const page = {data: new Uint8Array(240 * 320).fill(60), width: 320, height: 240, channels: 1}; console.log(JSON.stringify(voc.detectDefects(page)));")"
smoke npm "$out"

# The NuGet package: its compiled assembly referenced by a host, its Linux library loaded by Mono.
mkdir "$scratch/nuget"
(cd "$scratch/nuget" && cmake -E tar xf "$dist/Velmora.OcrCore.$version.nupkg")
cat >"$scratch/Smoke.cs" <<'EOF'
using System;
using Velmora.OcrCore;

static class Smoke
{
    static void Main()
    {
        var page = new byte[240 * 320];
        for (int i = 0; i < page.Length; ++i) page[i] = 60;
        Console.WriteLine(string.Join("; ", Detector.DetectDefects(page, 240, 320, 1)));
    }
}
EOF
# The compiled .NET Standard 2.1 assembly beside the host, referenced by path.
cp "$scratch/nuget/lib/netstandard2.1/Velmora.OcrCore.dll" "$scratch/"
mcs -nologo -langversion:7.2 -out:"$scratch/Smoke.exe" -r:"$scratch/Velmora.OcrCore.dll" \
    -r:/usr/lib/mono/4.5/Facades/netstandard.dll "$scratch/Smoke.cs"
out="$(LD_LIBRARY_PATH="$scratch/nuget/runtimes/linux-x64/native" mono "$scratch/Smoke.exe")"
smoke dotnet "$out (lib/netstandard2.1)"
