#!/usr/bin/env bash
# Writes the description of a built library's interface that the ABI check compares:
#   PREFIX.abi        abidw's description of the exported functions and the types they reach,
#                     with the public header's folder, so only the header's types count (needs a
#                     library built with -g);
#   PREFIX.exports    the exported functions, one a line, with their symbol versions if they have
#                     them (name@@VELMORA_OCR_CORE_<release>; 0.1.0 had none);
#   PREFIX.constants  the header's codes (#define VELMORA_* numbers), "NAME VALUE" a line: the
#                     kind, mode, status and size codes are macros, which debug info does not hold.
# Usage: bash scripts/abi-dump.sh LIBRARY INCLUDE_DIR PREFIX
set -euo pipefail
library="$1" include_dir="$2" prefix="$3"
mkdir -p "$(dirname "$prefix")"
abidw --headers-dir "$include_dir" --drop-private-types --exported-interfaces-only \
    --no-corpus-path --no-comp-dir-path --no-elf-needed --short-locs --type-id-style hash \
    --out-file "$prefix.abi" "$library"
nm -D --defined-only --with-symbol-versions "$library" | awk '$2 == "T" { print $3 }' | sort \
    >"$prefix.exports"
# Every macro the header defines with a number, less the include guard, the export macro and the
# version, which changes with each release.
cc -dM -E -x c "$include_dir/velmora_ocr_core.h" |
    awk '$1 == "#define" && $2 ~ /^VELMORA_/ && $2 !~ /^VELMORA_OCR_CORE_VERSION_/ &&
         NF == 3 && $3 ~ /^[0-9]/ { print $2, $3 }' | sort >"$prefix.constants"
