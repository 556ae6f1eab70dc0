#!/usr/bin/env bash
# The .NET package: built by its one command from the test builds' libraries, its layout checked,
# and the host of docs/dotnet.md compiled against the package's assembly and from its sources,
# each run against the package's Linux library, printing what the document shows. Seconds when
# the builds exist.
set -euo pipefail
root="$VELMORA_ROOT"
bash "$root/scripts/deps.sh" mono-devel cmake
if [ -f "$root/build/test/CMakeCache.txt" ]; then export VELMORA_LINUX_BUILD="$root/build/test"; fi
if [ -f "$root/build/mingw/CMakeCache.txt" ]; then export VELMORA_WINDOWS_BUILD="$root/build/mingw"; fi
out="$root/build/package"
bash "$root/scripts/package-dotnet.sh" "$out" >/dev/null
packages=("$out"/Velmora.OcrCore.*.nupkg)
if [ "${#packages[@]}" -ne 1 ]; then
    echo "expected one package in $out, found: ${packages[*]}" >&2
    exit 1
fi
work="$root/build/package-check"
rm -rf "$work"
mkdir -p "$work/unpacked"
mcs -nologo -warnaserror+ -r:System.IO.Compression -r:System.IO.Compression.FileSystem \
    -r:System.Xml.Linq -out:"$work/check_package.exe" "$root/dotnet/package/check_package.cs"
mono "$work/check_package.exe" "${packages[0]}" "$root"

(cd "$work/unpacked" && cmake -E tar xf "${packages[0]}")
# The document's C# block, and the text block after it: the output it shows.
awk '/^```csharp$/ {on = 1; next} /^```$/ {on = 0} on' "$root/docs/dotnet.md" >"$work/Host.cs"
awk '/^```csharp$/ {seen = 1} seen && /^```text$/ {on = 1; next} on && /^```$/ {exit} on' \
    "$root/docs/dotnet.md" >"$work/expected.txt"
# Two ways a project takes the package: the compiled .NET Standard 2.1 assembly, referenced by
# path as a packages.config project's HintPath (and an SDK project's PackageReference on .NET
# Core and .NET 5+) does, the assembly copied beside the host: the document's own block for
# Mono's mcs (the one after "Mono's `mcs`, against the package's assembly", with the netstandard
# facade), run from a folder that stands for the repository's root; and the sources a .NET
# Framework project compiles in.
mkdir -p "$work/root/build" "$work/sources"
ln -s "$out" "$work/root/build/package"
cp "$work/Host.cs" "$work/root/Host.cs"
awk '/against the package.s assembly/ {seen = 1} seen && /^  ```sh$/ {on = 1; next}
     on && /^  ```$/ {exit} on {sub(/^  /, ""); print}' "$root/docs/dotnet.md" >"$work/mcs-host.sh"
if ! grep -q "Facades/netstandard.dll" "$work/mcs-host.sh"; then
    echo "docs/dotnet.md: no mcs block with the netstandard facade found" >&2
    exit 1
fi
(cd "$work/root" && bash -euo pipefail "$work/mcs-host.sh") >"$work/actual-compiled.txt"
mcs -nologo -warnaserror+ -langversion:7.2 -unsafe -out:"$work/sources/Host.exe" \
    "$work"/unpacked/contentFiles/cs/net461/Velmora.OcrCore/*.cs "$work/Host.cs"
LD_LIBRARY_PATH="$work/unpacked/runtimes/linux-x64/native" mono "$work/sources/Host.exe" \
    >"$work/actual-sources.txt"
for style in compiled sources; do
    if ! diff -u "$work/expected.txt" "$work/actual-$style.txt"; then
        echo "the host of docs/dotnet.md on the package's $style binding printed something else (above)" >&2
        exit 1
    fi
done
echo "docs/dotnet.md host from the package (compiled assembly and sources): ok"
