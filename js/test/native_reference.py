"""The native library's results for the package's tests, computed in the same test run.

Usage: native_reference.py LIBRARY MANIFEST.json RESULT.json

The manifest lists PNG files to decode to raw pixels ("decode": [{"png", "raw"}]; gray stays
one channel, colour becomes three) and calls to make on raw pixel files ("cases": [{"op":
"detect", "analyze" or "extend", "raw", "width", "height", "channels", ...}]). The calls go
straight to the shared library's status-returning functions through ctypes; records come back as
[x, y, width, height, kind], scores with the blur variance as the bits of its float (so that it
compares exactly, NaN included), and an enlarged image is written to the case's "out" file.
Settings are the library's defaults with the case's fields set; "Infinity", "-Infinity" and
"NaN" stand for those floats.
"""

import ctypes
import json
import struct
import sys

from PIL import Image


class Settings(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32), ("blur_threshold", ctypes.c_float),
                ("impulse_low", ctypes.c_int32), ("impulse_high", ctypes.c_int32),
                ("dark_threshold", ctypes.c_int32), ("dark_block", ctypes.c_int32),
                ("bright_threshold", ctypes.c_int32), ("bright_block", ctypes.c_int32)]


class Scores(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32), ("blur_variance", ctypes.c_float),
                ("impulse_count", ctypes.c_int32), ("dark_blocks", ctypes.c_int32),
                ("bright_blocks", ctypes.c_int32), ("dark_pixels", ctypes.c_int64),
                ("bright_pixels", ctypes.c_int64)]


def analyze(lib, case, pixels):
    settings = None
    if case.get("settings") is not None:
        settings = Settings()
        lib.velmora_default_settings(ctypes.byref(settings))
        for name, value in case["settings"].items():
            setattr(settings, name, float(value) if name == "blur_threshold" else value)
    scores = Scores(size=ctypes.sizeof(Scores))
    records = ctypes.POINTER(ctypes.c_int32)()
    count = ctypes.c_int32(-1)
    status = lib.try_analyze(case["mode"], pixels, case["height"], case["width"], case["channels"],
                             ctypes.byref(settings) if settings is not None else None,
                             ctypes.byref(records), ctypes.byref(count), ctypes.byref(scores))
    result = {"status": status}
    if status != 0 and settings is not None:
        # The field the library names for refused settings (None when the image was refused).
        field = ctypes.c_char_p()
        if lib.velmora_check_settings(ctypes.byref(settings), ctypes.byref(field), None) != 0:
            result["field"] = field.value.decode()
    if status == 0:
        result["records"] = [records[i * 5:i * 5 + 5] for i in range(count.value)]
        lib.release_block(records)
        result["scores"] = {name: getattr(scores, name) for name, _ in Scores._fields_[2:]}
        result["scores"]["blur_variance_bits"] = struct.unpack(
            "<I", struct.pack("<f", scores.blur_variance))[0]
    return result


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
    lib.try_analyze.restype = ctypes.c_int32
    lib.try_analyze.argtypes = [
        ctypes.c_int32, ctypes.c_char_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32,
        ctypes.POINTER(Settings), ctypes.POINTER(ctypes.POINTER(ctypes.c_int32)),
        ctypes.POINTER(ctypes.c_int32), ctypes.POINTER(Scores)]
    lib.velmora_default_settings.restype = None
    lib.velmora_default_settings.argtypes = [ctypes.POINTER(Settings)]
    lib.release_block.restype = None
    lib.release_block.argtypes = [ctypes.c_void_p]
    lib.velmora_check_settings.restype = ctypes.c_int32
    lib.velmora_check_settings.argtypes = [ctypes.POINTER(Settings),
                                           ctypes.POINTER(ctypes.c_char_p), ctypes.c_void_p]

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
        if case["op"] == "analyze":
            result = analyze(lib, case, pixels)
        elif case["op"] == "detect":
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
