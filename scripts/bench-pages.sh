#!/usr/bin/env bash
# Times velmora-ocr check on one file of many pages (not a test): TIFF files of 1,000, 4,000
# and 10,000 pages of 8 x 8 pixels and PDF files of as many one-inch pages (300 x 300 pixels at
# the default 300 dpi), made by fuzz/hostile_files.py, at -j 1 and at the default -j; prints the
# seconds (best of three), the peak memory, and each count's time over the 1,000 pages' time
# (each file is opened once and its pages read in order: 10,000 pages should cost about 10 x).
#   VELMORA_BENCH_TOOL: a velmora-ocr to time instead of building build/release.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tool="${VELMORA_BENCH_TOOL:-}"
if [ -z "$tool" ]; then
    bash "$root/scripts/deps.sh" build-essential cmake ninja-build libdlib-dev libpng-dev \
        libjpeg-dev libtiff-dev zlib1g-dev libvips-dev libqpdf-dev libjbig2dec0-dev \
        libpoppler-glib-dev libcairo2-dev libfreetype-dev \
        pkg-config python3
    cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DVELMORA_BUILD_TESTS=OFF >/dev/null
    cmake --build "$root/build/release" --target velmora-ocr >/dev/null
    tool="$root/build/release/tools/velmora-ocr"
fi
work="$root/build/bench-pages"
mkdir -p "$work"
counts=(1000 4000 10000)
for n in "${counts[@]}"; do
    for kind in tif pdf; do
        [ -f "$work/pages-$n.$kind" ] || /usr/bin/python3 "$root/fuzz/hostile_files.py" "$work" \
            "pages-$n.$kind"
    done
done

# "SECONDS PEAK_KB" of the best of three runs, the output thrown away.
measure() {
    local best="" peak=""
    for _ in 1 2 3; do
        local start end
        start=$(date +%s.%N)
        /usr/bin/time -f "%M" -o "$work/peak" "$tool" check --jsonl "$@" >/dev/null 2>&1 ||
            [ $? -eq 1 ]
        end=$(date +%s.%N)
        local took
        took=$(python3 -c "print($end - $start)")
        if [ -z "$best" ] || python3 -c "import sys; sys.exit(0 if $took < $best else 1)"; then
            best=$took
            peak=$(cat "$work/peak")
        fi
    done
    echo "$best $peak"
}

echo "velmora-ocr check, one file of N pages ($(nproc) processors:" \
    "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'))"
printf '%-5s %-6s %7s %10s %9s %10s\n' kind jobs pages seconds "x 1,000" "peak MB"
for kind in tif pdf; do
    for jobs in 1 default; do
        base=""
        for n in "${counts[@]}"; do
            args=("$work/pages-$n.$kind")
            [ "$jobs" = default ] || args+=(-j "$jobs")
            read -r took peak < <(measure "${args[@]}")
            [ -n "$base" ] || base=$took
            printf '%-5s %-6s %7d %10.2f %9.1f %10.0f\n' "$kind" "$jobs" "$n" "$took" \
                "$(python3 -c "print($took / $base)")" "$(python3 -c "print($peak / 1024)")"
        done
    done
done
