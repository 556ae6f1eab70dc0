#!/usr/bin/env bash
# The interface only grows: the library built now (with debug info) against every release
# recorded in abi/ (0.1.0, 0.2.0 and 0.3.0). abidiff must find no removed or changed function
# and no changed type (a struct's layout, a field's type) reachable from one; every recorded
# export and header code must still be there with its value; and the Windows DLL must export
# every recorded name. Added
# functions, types and codes pass, and so do fields added at the end of the size-carrying
# structs. About a minute on 2 cores (two when it builds the DLL itself).
set -euo pipefail
root="$VELMORA_ROOT"
jobs="${VELMORA_JOBS:-$(nproc)}"
bash "$root/scripts/deps.sh" abigail-tools build-essential cmake ninja-build libdlib-dev binutils \
    g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
build="$root/build/abi"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS=-g \
    -DCMAKE_CXX_FLAGS=-g -DVELMORA_WERROR=ON -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_TOOLS=OFF \
    -DVELMORA_BUILD_EXAMPLES=OFF -DVELMORA_BUILD_DOTNET=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target velmora_ocr_core >/dev/null
current="$build/dump/current"
bash "$root/scripts/abi-dump.sh" "$(readlink -f "$build/src/libvelmora_ocr_core.so")" \
    "$root/include" "$current"

# The DLL of the Windows stage, or one built the same way.
mingw="$root/build/mingw"
if [ ! -f "$mingw/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$mingw" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_WERROR=ON \
        -DVELMORA_BUILD_EXAMPLES=OFF -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
        >/dev/null
fi
cmake --build "$mingw" -j "$jobs" --target velmora_ocr_core >/dev/null
x86_64-w64-mingw32-objdump -p "$mingw/bin/velmora_ocr_core.dll" |
    awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && /^\t\[/ { print $NF; next }
         { on = 0 }' | sort >"$build/dump/dll.exports"

failed=0
fail() {
    echo "ABI check against $release: $*" >&2
    failed=1
}
baselines=("$root"/abi/velmora_ocr_core-*.abi)
if [ ! -f "${baselines[0]}" ]; then
    echo "no recorded release in $root/abi" >&2
    exit 1
fi
# Symbol versions are compared in the export lists, not by abidiff, which does not pair an
# unversioned function of 0.1.0 with the same function under a version.
unversioned() {
    sed -E -e "s/ version='[^']*' is-default-version='[^']*'//" \
        -e "s/(elf-symbol-id='[^'@]*)@[^']*'/\1'/" "$1"
}
unversioned "$current.abi" >"$current.unversioned.abi"
sed 's/@.*//' "$current.exports" >"$current.names"
for baseline in "${baselines[@]}"; do
    recorded="${baseline%.abi}"
    release="${recorded##*-}"
    unversioned "$baseline" >"$build/dump/$release.unversioned.abi"
    # abidiff: 0 for no change; additions are left out of the report and of the status, and so
    # are the changes abi/suppressions.abignore allows (fields added at the end of the structs
    # that carry their size).
    if ! report="$(abidiff --no-added-syms --suppressions "$root/abi/suppressions.abignore" \
        "$build/dump/$release.unversioned.abi" "$current.unversioned.abi")"; then
        fail "abidiff reports a removed or changed interface"
        echo "$report" >&2
    fi
    # A recorded export with a version must keep it; one without (0.1.0) must keep its name.
    while read -r export; do
        case "$export" in
            *@*) grep -qxF "$export" "$current.exports" ;;
            *) grep -qxF "$export" "$current.names" ;;
        esac || fail "the shared library no longer exports $export"
        grep -qxF "${export%%@*}" "$build/dump/dll.exports" ||
            fail "velmora_ocr_core.dll does not export ${export%%@*}"
    done <"$recorded.exports"
    while read -r name value; do
        now="$(awk -v name="$name" '$1 == name { print $2 }' "$current.constants")"
        case "$name" in
            # A count of appended codes (the reasons) only grows; every other code keeps its value.
            *_COUNT) [ -n "$now" ] && [ "$now" -ge "$value" ] ||
                fail "$name was $value, is now '${now:-not defined}' (a count may only grow)" ;;
            *) [ "$now" = "$value" ] || fail "$name was $value, is now '${now:-not defined}'" ;;
        esac
    done <"$recorded.constants"
    [ "$failed" -ne 0 ] || echo "ABI of $release: kept ($(wc -l <"$recorded.exports") recorded" \
        "functions of $(wc -l <"$current.exports") exported, the DLL's as well;" \
        "$(wc -l <"$recorded.constants") header codes)"
done
exit "$failed"
