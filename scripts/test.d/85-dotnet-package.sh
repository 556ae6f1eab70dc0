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
# Core and .NET 5+) does, the assembly copied beside the host; and the sources a .NET Framework
# project compiles in.
mkdir -p "$work/compiled" "$work/sources"
cp "$work/unpacked/lib/netstandard2.1/Velmora.OcrCore.dll" "$work/compiled/"
mcs -nologo -warnaserror+ -langversion:7.2 -out:"$work/compiled/Host.exe" \
    -r:"$work/compiled/Velmora.OcrCore.dll" -r:/usr/lib/mono/4.5/Facades/netstandard.dll "$work/Host.cs"
mcs -nologo -warnaserror+ -langversion:7.2 -unsafe -out:"$work/sources/Host.exe" \
    "$work"/unpacked/contentFiles/cs/net461/Velmora.OcrCore/*.cs "$work/Host.cs"
for style in compiled sources; do
    LD_LIBRARY_PATH="$work/unpacked/runtimes/linux-x64/native" mono "$work/$style/Host.exe" \
        >"$work/actual-$style.txt"
    if ! diff -u "$work/expected.txt" "$work/actual-$style.txt"; then
        echo "the host of docs/dotnet.md on the package's $style binding printed something else (above)" >&2
        exit 1
    fi
done
echo "docs/dotnet.md host from the package (compiled assembly and sources): ok"
