"""The native library's results for the package's tests, computed in the same test run.

Usage: native_reference.py LIBRARY MANIFEST.json RESULT.json

The manifest lists PNG files to decode to raw pixels ("decode": [{"png", "raw"}]; gray stays
one channel, colour becomes three) and calls to make on raw pixel files ("cases": [{"op":
"detect" or "extend", "raw", "width", "height", "channels", ...}]). The calls go straight to the
shared library's status-returning functions through ctypes; records come back as
[x, y, width, height, kind] and an enlarged image is written to the case's "out" file.
"""

import ctypes
import json
import sys

from PIL import Image


def main(library_path, manifest_path, result_path):
    lib = ctypes.CDLL(library_path)
    lib.try_detect_defects.restype = ctypes.c_int32
    lib.try_detect_defects.argtypes = [
        ctypes.c_int32, ctypes.c_char_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32,
        ctypes.POINTER(ctypes.POINTER(ctypes.c_int32)), ctypes.POINTER(ctypes.c_int32)]
    lib.try_extend.restype = ctypes.c_int32
    lib.try_extend.argtypes = [
        ctypes.c_char_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32,
        ctypes.c_int32, ctypes.c_uint8, ctypes.POINTER(ctypes.POINTER(ctypes.c_uint8))]
    lib.release_block.restype = None
    lib.release_block.argtypes = [ctypes.c_void_p]

    with open(manifest_path) as f:
        manifest = json.load(f)
    decoded = []
    for item in manifest.get("decode", []):
        image = Image.open(item["png"])
        image = image.convert("L" if image.mode in ("1", "L", "I;16", "I") else "RGB")
        with open(item["raw"], "wb") as f:
            f.write(image.tobytes())
        decoded.append({"width": image.width, "height": image.height,
                        "channels": 1 if image.mode == "L" else 3})

    results = []
    for case in manifest.get("cases", []):
        with open(case["raw"], "rb") as f:
            pixels = f.read()
        if case["op"] == "detect":
            records = ctypes.POINTER(ctypes.c_int32)()
            count = ctypes.c_int32(-1)
            status = lib.try_detect_defects(case["mode"], pixels, case["height"], case["width"],
                                            case["channels"], ctypes.byref(records),
                                            ctypes.byref(count))
            result = {"status": status}
            if status == 0:
                result["records"] = [records[i * 5:i * 5 + 5] for i in range(count.value)]
                lib.release_block(records)
        else:
            block = ctypes.POINTER(ctypes.c_uint8)()
            status = lib.try_extend(pixels, case["width"], case["height"], case["cols"],
                                    case["rows"], case["channels"], 1 if case["white"] else 0,
                                    ctypes.byref(block))
            result = {"status": status}
            if status == 0:
                length = case["cols"] * case["rows"] * case["channels"]
                with open(case["out"], "wb") as f:
                    f.write(ctypes.string_at(block, length))
                lib.release_block(block)
        results.append(result)

    with open(result_path, "w") as f:
        json.dump({"decoded": decoded, "results": results}, f)


if __name__ == "__main__":
    main(*sys.argv[1:4])
