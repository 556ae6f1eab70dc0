"""Times the native library's try_detect_defects on raw RGBA pages for js/bench/bench.mjs.

Usage: native_timing.py LIBRARY MANIFEST.json: the manifest lists {"raw", "width", "height",
"mode", "runs"}; prints one JSON list of the median milliseconds per call, in that order.
"""

import ctypes
import json
import statistics
import sys
import time


def main(library_path, manifest_path):
    lib = ctypes.CDLL(library_path)
    lib.try_detect_defects.restype = ctypes.c_int32
    lib.try_detect_defects.argtypes = [
        ctypes.c_int32, ctypes.c_char_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32,
        ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_int32)]
    lib.release_block.argtypes = [ctypes.c_void_p]
    with open(manifest_path) as f:
        cases = json.load(f)
    medians = []
    for case in cases:
        with open(case["raw"], "rb") as f:
            pixels = f.read()
        times = []
        for _ in range(case["runs"] + 1):  # the first run warms caches and is dropped
            records = ctypes.c_void_p()
            count = ctypes.c_int32()
            start = time.perf_counter()
            status = lib.try_detect_defects(case["mode"], pixels, case["height"], case["width"], 4,
                                            ctypes.byref(records), ctypes.byref(count))
            times.append((time.perf_counter() - start) * 1000)
            if status != 0:
                raise SystemExit(f"native status {status}")
            lib.release_block(records)
        medians.append(statistics.median(times[1:]))
    print(json.dumps(medians))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
