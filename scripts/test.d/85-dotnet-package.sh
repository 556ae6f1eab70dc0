#!/usr/bin/env bash
# The .NET package: built by its one command from the test builds' libraries, its layout checked,
# and the host of docs/dotnet.md compiled from the package's own sources and run against the
# package's Linux library, printing what the document shows. Seconds when the builds exist.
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
mcs -nologo -warnaserror+ -langversion:7.2 -unsafe -out:"$work/Host.exe" \
    "$work"/unpacked/contentFiles/cs/any/Velmora.OcrCore/*.cs "$work/Host.cs"
LD_LIBRARY_PATH="$work/unpacked/runtimes/linux-x64/native" mono "$work/Host.exe" >"$work/actual.txt"
if ! diff -u "$work/expected.txt" "$work/actual.txt"; then
    echo "the host of docs/dotnet.md printed something else (above)" >&2
    exit 1
fi
echo "docs/dotnet.md host from the package: ok"
