"""The benchmark's ctypes view of the readiness structs matches the header, field by field."""

import ctypes
import re
from pathlib import Path

import pytest

import library

HEADER = Path(__file__).resolve().parents[3] / "include" / "velmora_ocr_core.h"
C_TYPES = {"uint32_t": ctypes.c_uint32, "int32_t": ctypes.c_int32, "int64_t": ctypes.c_int64,
           "float": ctypes.c_float}


def header_fields(name):
    text = HEADER.read_text()
    match = re.search(r"typedef struct %s \{(.*?)\} %s;" % (name, name), text, re.S)
    assert match, f"{name} is not in {HEADER}"
    body = re.sub(r"/\*.*?\*/", "", match.group(1), flags=re.S)
    return [(field, C_TYPES[kind]) for kind, field in re.findall(r"(\w+)\s+(\w+)\s*;", body)]


@pytest.mark.parametrize("struct", [library.VelmoraAssessSettings, library.VelmoraAssessment,
                                    library.VelmoraScores, library.DefectRecord])
def test_struct_matches_the_header(struct):
    assert list(struct._fields_) == header_fields(struct.__name__)


def test_reason_keys_follow_the_header_codes():
    text = HEADER.read_text()
    codes = dict((k.lower(), int(v)) for k, v in
                 re.findall(r"#define VELMORA_REASON_(\w+) (\d+)", text) if k != "COUNT")
    assert [library.REASONS.index(k) for k in codes] == list(codes.values())
