#!/usr/bin/env python3
"""Copies the HTML report's page text (its style, table frame and script: the raw strings
page_* of tools/velmora-ocr/html_report.cpp) into python/velmora_ocr_core/_report.py, whose
report must be the tool's page. Run it after changing the tool's page; python_test_tool_agreement
compares the two reports byte for byte and fails until they agree.

    /usr/bin/python3 scripts/sync-report-page.py [HTML_REPORT_CPP]
"""

import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SOURCE = ROOT / "tools" / "velmora-ocr" / "html_report.cpp"
TARGET = ROOT / "python" / "velmora_ocr_core" / "_report.py"
MARKER = "# The page around the data: the tool's own text (a test compares the two reports).\n"
RAW = re.compile(r'constexpr const char\* (page_\w+) = R"html\((.*?)\)html";', re.S)


def main() -> int:
    module = TARGET.read_text()
    if MARKER not in module:
        sys.exit(f"{TARGET}: the line {MARKER.strip()!r} that starts the page text is missing")
    source = Path(sys.argv[1]) if len(sys.argv) > 1 else SOURCE
    texts = RAW.findall(source.read_text())
    if not texts:
        sys.exit(f"{source}: no page_* raw strings found")
    out = module[:module.index(MARKER) + len(MARKER)]
    for name, text in texts:
        if '"""' in text or text.endswith("\\"):
            sys.exit(f"{source}: {name} cannot be written as a raw Python string")
        out += f'\n{name.upper()} = r"""{text}"""\n'
    TARGET.write_text(out)
    print(f"{TARGET.relative_to(ROOT)}: {', '.join(name.upper() for name, _ in texts)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
