// The manual-page-like text that velmora-ocr --help prints.
#include "options.h"

namespace velmora::cli {

const char* help_text() {
    return R"(NAME
    velmora-ocr - find quality defects in page images; enlarge image canvases

SYNOPSIS
    velmora-ocr check [--mode MODE] [--json] [--annotate DIR] [--fail-on-defect] IMAGE...
    velmora-ocr extend IN OUT --cols N --rows M [--white]
    velmora-ocr --help | --version

DESCRIPTION
    check reads each IMAGE (PNG, JPEG, BMP, PBM/PGM/PPM; the format is told by the content)
    and reports its size and every defect found: its kind and the rectangle x, y, width,
    height (width and height are right - left and bottom - top). The kinds are impulse noise
    (isolated very dark or very bright pixels), dark region (all-dark 20 x 20 blocks), blur
    (the whole image) and bright region (all-bright 10 x 10 blocks). A file that cannot be
    read is reported on standard error and the other files are still checked.

    extend writes OUT, the image IN with columns added on the right and rows at the bottom
    up to N columns and M rows, painted black (or white with --white). The format of OUT is
    chosen by its extension: .png, .jpg/.jpeg, .bmp, .pgm/.ppm/.pnm.

    No input file is ever written over.

OPTIONS
    --mode MODE      detectors to run: all (default), noise, dark, blur, bright, or a
                     number passed to the library as it is (1 noise, 2 dark, 3 blur,
                     4 bright, above 100 all, anything else none)
    --json           print one JSON document for the whole run instead of text
    --annotate DIR   also write DIR/NAME.annotated.png for each image: a copy with every
                     defect outlined (red impulse noise, cyan dark region, orange blur,
                     green bright region) and a legend; DIR is created if needed
    --fail-on-defect exit with status 1 when any defect was found
    --cols N         extend: the new number of columns (at least the image's)
    --rows M         extend: the new number of rows (at least the image's)
    --white          extend: paint the added pixels white instead of black
    --help, -h       print this text
    --version        print the version
    Options may come before or after the files; -- ends the options.

OUTPUT
    Text, per file: "PATH: COLS x ROWS pixels, N defects", then one line per defect,
    "  KIND x=X y=Y width=W height=H"; with several files a summary line at the end.
    JSON: {"tool", "version", "mode", "files": [{"path", "rows", "cols", "channels",
    "annotated" (with --annotate), "records": [{"kind", "code", "x", "y", "width",
    "height"}]} or {"path", "error"}]}; kind is impulse_noise, dark_region, blur or
    bright_region and code 1, 2, 3 or 4.
    On a terminal, standard error shows how many files are done while several are checked.

EXIT STATUS
    0   success (no defect, or defects without --fail-on-defect)
    1   --fail-on-defect and at least one defect was found
    2   a usage error, or a file could not be read, checked or written (one line on
        standard error names the file and the reason)

EXAMPLES
    velmora-ocr check --annotate out samples/*.png
    velmora-ocr check --json --mode dark scans/*.jpg > report.json
    velmora-ocr check --fail-on-defect page.png || echo "page needs a rescan"
    velmora-ocr extend page.png bigger.png --cols 2480 --rows 3508 --white
)";
}

}  // namespace velmora::cli
