// The manual-page-like text that velmora-ocr --help prints.
#include "options.h"

namespace velmora::cli {

const char* help_text() {
    return R"(NAME
    velmora-ocr - find quality defects in page images; enlarge image canvases

SYNOPSIS
    velmora-ocr check [--mode MODE] [--json | --jsonl] [--annotate DIR] [--report DIR]
                      [-j N] [--dpi N] [--files-from FILE] [--fail-on-defect]
                      [--max-pixels N] [--max-memory SIZE] [--timeout SECONDS] [SETTINGS]
                      PATH...
    velmora-ocr extend IN OUT --cols N --rows M [--white]
    velmora-ocr --help | --version

DESCRIPTION
    check reads each PATH, a file or a folder, and reports every page's size and every
    defect found: its kind and the rectangle x, y, width, height (width and height are
    right - left and bottom - top). The kinds are impulse noise (isolated very dark or very
    bright pixels), dark region (all-dark 20 x 20 blocks), blur (the whole image) and bright
    region (all-bright 10 x 10 blocks).

    Formats are told by the content: PNG, JPEG, TIFF (every page; G3/G4, LZW, Deflate,
    JPEG-in-TIFF; 1, 8, 16-bit gray, RGB, palette, CMYK), PDF (every page, rendered at
    --dpi), WebP, BMP and PBM/PGM/PPM. Transparency is composited onto white and 16-bit
    samples are scaled to 8 bits with rounding; an image too large for the library is
    refused from its header, before it is decoded.

    A folder is walked recursively, in byte order of the paths; hidden entries (names
    starting with a dot) are left out, files that are not images by their content are
    skipped and counted, and a symbolic link back into the walk is not followed. Only
    regular files are opened: a FIFO, device or socket is reported and skipped, never read;
    an entry that cannot be examined (a permission, too long a path, a link loop) is
    reported with the reason. A file named on the command line is always checked. A file
    or page that cannot be read is reported on standard error (and counts as a failure)
    and the other pages and files are still checked; a JPEG whose scan is cut short is
    refused, whatever marker follows the cut.

    Each file is opened once and its pages read in order. Every page is held to budgets:
    its pixels (--max-pixels) and the memory its reading is estimated to take from its
    header (--max-memory; progressive and interlaced images, one-frame WebP, CMYK and 16-bit
    samples count their decoder's whole-image buffers), checked before any pixel is decoded.
    Pages in work together stay within --max-memory. PDF pages are rendered in a child
    process under an address-space limit of --max-memory and a processor-time limit and
    wall-clock timeout of --timeout per page; a page that runs past them is that page's
    error ("PDF page 3: gave up after 60 s", "needs more than 8.59 GB") and the run goes on.
    poppler's own messages are folded into that line; a PDF locked with a password is
    reported as encrypted.

    extend writes OUT, the image IN with columns added on the right and rows at the bottom
    up to N columns and M rows, painted black (or white with --white). The format of OUT is
    chosen by its extension: .png, .jpg/.jpeg, .bmp, .pgm/.ppm/.pnm.

    No input file is ever written over.

OPTIONS
    --mode MODE      detectors to run: all (default), noise, dark, blur, bright, or a
                     number passed to the library as it is (1 noise, 2 dark, 3 blur,
                     4 bright, above 100 all, anything else none)
    --json           print one JSON document for the whole run instead of text
    --jsonl          print JSON Lines: one object per page, each as soon as it and every
                     page before it are done
    --annotate DIR   also write an annotated copy of each page: DIR/NAME.annotated.jpg for
                     a JPEG, DIR/NAME.annotated.png otherwise, DIR/NAME.pN.annotated.png
                     for page N of a multi-page file; every defect outlined (red impulse
                     noise, cyan dark region, orange blur, green bright region) and a
                     legend; DIR is created if needed
    --report DIR     also write an HTML report: DIR/index.html (a summary, one row per page
                     with its thumbnail, defects and scores, sortable by any column,
                     filterable by kind; self-contained, works from file://) and DIR/pages/
                     (a thumbnail of every page, an annotated copy of each page with defects)
    -j N, --jobs N   check with N threads (default: the number of processors); a file's
                     pages go out in tasks of 64, and pages are admitted by their memory
                     (--max-memory); the output is in input order whatever N is
    --dpi N          render PDF pages at N dots per inch (default 300, 1 to 2400)
    --files-from FILE
                     also check the paths listed in FILE, one a line (- for standard
                     input), read as the run goes; a line over 4096 bytes is an error
    --max-pixels N   refuse a page of more than N pixels (default 300000000)
    --max-memory SIZE
                     the memory pages in work may take together, and one page at most
                     (bytes, or with K, M, G, T; default 8G)
    --timeout SECONDS
                     the most one PDF page may render, in wall-clock and processor time
                     (default 60)
    --fail-on-defect exit with status 1 when any defect was found
    SETTINGS, the detectors' thresholds (the defaults give the fixed behaviour exactly):
    --blur-threshold F       blurred when the blur variance is below F (default 150;
                             any number but NaN, inf and -inf allowed)
    --impulse-range LO:HI    gray values below LO or above HI are extreme (default
                             30:225; LO 0 to 256, HI -1 to 255)
    --dark-threshold N       gray values below N are dark (default 50; 0 to 256)
    --dark-block N           side of the dark grid blocks (default 20; 1 or more)
    --bright-threshold N     gray values at or above N are bright (default 251; 0 to 256)
    --bright-block N         side of the bright grid blocks (default 10; 1 or more)
    --cols N         extend: the new number of columns (at least the image's)
    --rows M         extend: the new number of rows (at least the image's)
    --white          extend: paint the added pixels white instead of black
    --help, -h       print this text
    --version        print the version
    Options may come before or after the files; -- ends the options.

OUTPUT
    Text, per page: "PATH: COLS x ROWS pixels, N defects" ("PATH page P: ..." for a page
    of a multi-page file), a scores line ("  scores  blur variance V, ink I %, bright B %,
    specks S": the ink share is dark pixels / pixels), then one line per defect,
    "  KIND x=X y=Y width=W height=H"; with several pages a summary line at the end.
    JSON: {"tool", "version", "mode", "settings", "dpi", "skipped", "files": [{"path",
    "page", "rows", "cols", "channels", "annotated" (with --annotate), "records": [{"kind",
    "code", "x", "y", "width", "height"}], "scores": {"blur_variance", "impulse_count",
    "dark_blocks", "bright_blocks", "dark_pixels", "bright_pixels"}} or {"path", "page",
    "error"}]}; kind is impulse_noise, dark_region, blur or bright_region and code 1, 2, 3
    or 4; a score whose detector did not run is -1 (the variance null). A file that could not be
    opened has no "page". --jsonl prints the objects of "files", one a line.
    JSON is always valid UTF-8: in "path" a byte that is not UTF-8 becomes U+FFFD, and
    "path_hex" (present only then) holds the path's bytes in hex.
    On a terminal, standard error shows pages done, pages per second and the time left.

EXIT STATUS
    0   success (no defect, or defects without --fail-on-defect)
    1   --fail-on-defect and at least one defect was found
    2   a usage error, or a file or page could not be read, checked or written (one line
        on standard error names the file, the page and the reason; control characters in
        names are shown as \xHH there and in the text report)

EXAMPLES
    velmora-ocr check --annotate out samples/
    velmora-ocr check --report out/report scans/   # then open out/report/index.html
    velmora-ocr check --json --mode dark scans/*.jpg > report.json
    find /archive -name '*.tif' | velmora-ocr check --jsonl --files-from - > pages.jsonl
    velmora-ocr check --fail-on-defect page.png || echo "page needs a rescan"
    velmora-ocr extend page.png bigger.png --cols 2480 --rows 3508 --white
)";
}

}  // namespace velmora::cli
