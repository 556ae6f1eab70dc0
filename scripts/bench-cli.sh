#!/usr/bin/env bash
# Times velmora-ocr check on generated batches (not a test): 12-megapixel photo-like JPEGs and
# multi-page A4 TIFF scans (G4 and LZW), at -j 1 and -j N (N = the processors, or
# VELMORA_BENCH_JOBS), and at -j N with --annotate and with --report; prints pages per second,
# the speed-up and the machine. The batches are written once into build/bench-cli/.
#   VELMORA_BENCH_PHOTOS (72), VELMORA_BENCH_SCANS (16), VELMORA_BENCH_PAGES (6 per scan); enough
#   pages per job that the first touch of each job's page buffers does not dominate.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${VELMORA_BENCH_JOBS:-$(nproc)}"
photos="${VELMORA_BENCH_PHOTOS:-72}"
scans="${VELMORA_BENCH_SCANS:-16}"
pages="${VELMORA_BENCH_PAGES:-6}"
bash "$root/scripts/deps.sh" build-essential cmake ninja-build libdlib-dev libpng-dev libjpeg-dev \
    libtiff-dev zlib1g-dev libvips-dev libqpdf-dev libjbig2dec0-dev \
    libpoppler-glib-dev libcairo2-dev libfreetype-dev pkg-config python3-numpy python3-pil
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVELMORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build/release" --target velmora-ocr >/dev/null
tool="$root/build/release/tools/velmora-ocr"
work="$root/build/bench-cli"
batch="$work/batch-$photos-$scans-$pages"
if [ ! -d "$batch" ]; then
    echo "writing the batches into $batch ..."
    rm -rf "$batch.tmp"
    /usr/bin/python3 "$root/bench/make_cli_batch.py" "$batch.tmp" "$photos" "$scans" "$pages"
    mv "$batch.tmp" "$batch"
fi

# Seconds of one run (the best of three), the output thrown away.
seconds() {
    local best=""
    for _ in 1 2 3; do
        rm -rf "$work/out"
        local start end
        start=$(date +%s.%N)
        "$tool" check --jsonl "$@" >/dev/null 2>&1 || [ $? -eq 1 ]
        end=$(date +%s.%N)
        best=$(python3 -c "import sys; t=$end-$start; b='$best'; print(t if not b else min(t, float(b)))")
    done
    echo "$best"
}

# The same pages split over N separate processes at -j 1, run at once: what the machine gives
# N independent workers, the ceiling for -j N.
split_seconds() {
    local dir="$1" start end
    mapfile -t files < <(find "$dir" -type f | sort)
    start=$(date +%s.%N)
    for ((k = 0; k < jobs; ++k)); do
        part=()
        for ((i = k; i < ${#files[@]}; i += jobs)); do part+=("${files[i]}"); done
        if ((${#part[@]})); then "$tool" check --jsonl -j 1 "${part[@]}" >/dev/null 2>&1 & fi
    done
    wait || true
    end=$(date +%s.%N)
    python3 -c "print($end - $start)"
}

model="$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo "machine: $(nproc) processors, $model; -j $jobs; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-44s %8s %10s %9s\n' "batch, options" "seconds" "pages/s" "speed-up"
for kind in photos scans; do
    count=$("$tool" check --jsonl -j "$jobs" "$batch/$kind" | wc -l)
    one=$(seconds -j 1 "$batch/$kind")
    many=$(seconds -j "$jobs" "$batch/$kind")
    annotate=$(seconds -j "$jobs" --annotate "$work/out" "$batch/$kind")
    report=$(seconds -j "$jobs" --report "$work/out" "$batch/$kind")
    split=$(split_seconds "$batch/$kind")
    python3 - "$kind" "$count" "$one" "$many" "$annotate" "$report" "$split" "$jobs" <<'PY'
import sys
kind, count = sys.argv[1], int(sys.argv[2])
one, many, annotate, report, split = map(float, sys.argv[3:8])
jobs = sys.argv[8]
label = f"{count} {'12-Mpx JPEG photos' if kind == 'photos' else 'A4 TIFF pages'}"
for what, t in ((f"-j 1", one), (f"-j {jobs}", many), (f"-j {jobs} --annotate", annotate),
                (f"-j {jobs} --report", report), (f"{jobs} processes at -j 1", split)):
    print(f"{label + ', ' + what:<44} {t:8.2f} {count / t:10.1f} {one / t:8.1f}x")
PY
done
rm -rf "$work/out"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
