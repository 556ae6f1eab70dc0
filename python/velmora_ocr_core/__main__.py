"""python3 -m velmora_ocr_core check [--scheduler ADDRESS] [--jsonl] PATH..."""

import sys

from ._command import main

if __name__ == "__main__":
    sys.exit(main())
