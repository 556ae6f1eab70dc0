"""Pages per second of check_files on generated 12-megapixel pages: in this process, on local
worker processes, and on a LocalCluster of Dask worker processes. A benchmark, not a test.

    PYTHONPATH=python /usr/bin/python3 scripts/bench-python.py [--pages 200] [--workers 3]

Uses the library the binding finds (a build tree, or VELMORA_OCR_CORE_LIBRARY). The pages are
JPEG photos of 4000 x 3000 text-like pages, a few distinct ones copied to make up the count
(the work per page is the same; the page cache holds them all either way). The serial run
goes twice: with this process's allocators as they are, then tuned as the worker processes
tune theirs (velmora_ocr_core.ALLOCATOR_ENVIRONMENT, also given to the LocalCluster's workers).
"""

import argparse
import os
import shutil
import tempfile
import time

import numpy as np
from PIL import Image


def draw_page(seed: int) -> Image.Image:
    """White paper, dark strokes in lines like text, a scanner band and some dust."""
    rng = np.random.default_rng(seed)
    rows, cols = 3000, 4000
    page = np.full((rows, cols), 245, np.uint8)
    for top in range(200, rows - 200, 60):
        x = 250
        while x < cols - 300:
            width = int(rng.integers(20, 90))
            page[top:top + 28, x:x + width:3] = rng.integers(10, 60)
            x += width + int(rng.integers(15, 40))
    page[:, :40] = 15  # the scanner's band
    page[rng.integers(0, rows, 300), rng.integers(0, cols, 300)] = 0
    noise = rng.normal(0, 4, (rows, cols))
    gray = np.clip(page + noise, 0, 255).astype(np.uint8)
    tint = np.array([1.0, 0.98, 0.95])
    return Image.fromarray((gray[..., None] * tint).astype(np.uint8), "RGB")


def make_pages(folder: str, count: int, distinct: int = 8) -> list:
    originals = []
    for seed in range(distinct):
        path = os.path.join(folder, f"original-{seed}.jpg")
        draw_page(seed).save(path, quality=90)
        originals.append(path)
    paths = []
    for number in range(count):
        path = os.path.join(folder, f"page-{number:04d}.jpg")
        shutil.copyfile(originals[number % distinct], path)
        paths.append(path)
    return paths


def timed(label: str, run, pages: int) -> list:
    started = time.perf_counter()
    results = list(run())
    seconds = time.perf_counter() - started
    assert len(results) == pages and not any(r.error for r in results), label
    print(f"{label:<44} {seconds:7.2f} s  {pages / seconds:7.1f} pages/s", flush=True)
    return results


def main() -> None:
    import velmora_ocr_core as voc
    from distributed import Client, LocalCluster

    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--pages", type=int, default=200)
    parser.add_argument("--workers", type=int, default=3)
    args = parser.parse_args()
    cores = len(os.sched_getaffinity(0))
    model = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo")
                  if line.startswith("model name")), "unknown CPU")
    print(f"library: {voc.library_path()}; {cores} cores available ({model}), "
          f"load average {os.getloadavg()[0]:.1f}")
    folder = tempfile.mkdtemp(prefix="velmora-bench-")
    try:
        started = time.perf_counter()
        paths = make_pages(folder, args.pages)
        print(f"{args.pages} pages of 4000 x 3000 RGB JPEG written in "
              f"{time.perf_counter() - started:.1f} s")
        serial = timed("serial (jobs=1, this process)",
                       lambda: voc.check_files(paths, jobs=1), args.pages)
        # What the local worker processes do for themselves, here for the serial run too.
        voc.tune_allocators()
        tuned = timed("serial, allocators tuned (as the workers)",
                      lambda: voc.check_files(paths, jobs=1), args.pages)
        local = timed(f"local processes (jobs={cores})",
                      lambda: voc.check_files(paths), args.pages)
        # The workers start with the allocator settings the local processes give themselves.
        os.environ.update(voc.ALLOCATOR_ENVIRONMENT)
        with LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                          host="127.0.0.1", dashboard_address="127.0.0.1:0") as cluster, \
                Client(cluster) as client:
            dask = timed(f"LocalCluster ({args.workers} worker processes, 1 thread each)",
                         lambda: voc.check_files(paths, client=client), args.pages)
        assert serial == tuned == local == dask
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
