// The manual-page-like text that velmora-ocr --help prints (and the man page is made from), and
// the parts of it that "check --help" and "extend --help" print.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "options.h"
#include "verdict.h"

namespace velmora::cli {
namespace {

// Ends with an empty line, because help_text appends the SYNOPSIS heading directly after it. Only
// the whole manual uses it.
constexpr const char* name = R"(NAME
    velmora-ocr - find quality defects in page images; enlarge image canvases

)";

// Carries no heading of its own: help_text puts it under USAGE for one command and under SYNOPSIS
// in the whole manual. It ends with a single newline, so the text that follows decides whether a
// blank line comes between.
constexpr const char* check_synopsis =
    R"(    velmora-ocr check [--mode MODE] [--json | --jsonl] [-o FILE] [-q | --summary]
                      [--annotate DIR] [--report DIR] [-j N] [--dpi N] [--files-from FILE]
                      [--fail-on-defect] [--fail-on-retake] [--max-pixels N]
                      [--max-memory SIZE] [--timeout SECONDS] [SETTINGS]
                      [ASSESS SETTINGS] PATH...
)";

// The raw string opens on the same line as its first words, since a line break after the
// parenthesis would be printed. In the whole manual this follows check_synopsis without a gap, so
// both must keep the same four-space indent.
constexpr const char* extend_synopsis = R"(    velmora-ocr extend IN OUT --cols N --rows M [--white]
)";

// The figures in this text, such as 300 dpi for vector pages, 8 bytes a pixel for checking, or 160
// MB and 8 MB a worker, are plain words that nothing here computes. Changing one of them where it
// is applied means changing it here by hand too.
constexpr const char* check_description =
    R"(    check reads each PATH, a file or a folder (- for an image on standard input), and
    reports every page's size and every defect found: its kind and the rectangle x, y,
    width, height (width and height are right - left and bottom - top). The kinds are
    impulse noise (isolated very dark or very bright pixels), dark region (all-dark
    20 x 20 blocks), blur (the whole image, when its blur variance, the variance of its
    Laplacian, is below the blur threshold) and bright region (all-bright 10 x 10 blocks).

    Each page also gets a verdict: ready for recognition, or to be taken again (retake)
    with the reasons in words and a score from 0 to 1, from measures of the page (text
    height, sharpness, skew, ink and paper levels, contrast, noise, margins, lighting,
    glare, specks). The score is the character accuracy predicted for the kind of engine
    that will read the pages (--engine: tesseract, the default, or deep, an engine of the
    PP-OCR class; each preset has its own prediction and defaults); a page is retaken when
    it falls below --min-expected-accuracy or a measure passes its own threshold. The
    verdict's sharpness (text height over edge width) is not the blur variance: a page
    without a blur record can still be retaken as "blurred".
    Glare, shadows and text cut off at an edge are located: their rectangles are listed
    (and outlined) beside the defects. A page without text is said to be one.

    Formats are told by the content: PNG, JPEG, TIFF (every page; G3/G4, LZW, Deflate,
    JPEG-in-TIFF; 1, 8, 16-bit gray, RGB, palette, CMYK), PDF (every page), WebP, BMP and
    PBM/PGM/PPM. Transparency is composited onto white and 16-bit samples are scaled to
    8 bits with rounding; an image too large for the library is refused from its header,
    before it is decoded.

    A PDF page that is one image (a scanned page) is checked at that image's own pixels,
    decoded from the file without resampling (JPEG, CCITT G3/G4, JBIG2, Flate and the other
    lossless filters; JPEG 2000 and masked images are rendered at the image's resolution
    instead); a page with images and other content is rendered at the resolution of its
    largest image (72 to 600 dpi), a page of text and vector graphics at 300 dpi. --dpi N
    renders every page at N instead.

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
    its pixels (--max-pixels) and the memory its reading and checking are estimated to take
    from its header (--max-memory; progressive and interlaced images, one-frame WebP, CMYK and
    16-bit samples count their decoder's whole-image buffers, the checking 8 bytes a pixel),
    checked before any pixel is decoded; a PDF page's own image is checked the same way from
    its size. Pages in work together stay within --max-memory, beside a fixed overhead of
    160 MB and 8 MB a worker (-j). PDF pages that are rendered are rendered in a child process
    under an address-space limit of --max-memory and a processor-time limit and wall-clock
    timeout of --timeout per page; a page that runs past them is that page's error ("PDF
    page 3: gave up after 60 s", "needs more than 8.59 GB") and the run goes on. poppler's
    own messages are folded into that line; a PDF locked with a password is reported as
    encrypted.
)";

// Printed alone under DESCRIPTION by "extend --help", and after check's description in the whole
// manual, where help_text adds the blank line between the two. It therefore neither starts nor
// ends with a blank line.
constexpr const char* extend_description =
    R"(    extend writes OUT, the image IN (- for standard input) with columns added on the right
    and rows at the bottom up to N columns and M rows, painted black (or white with
    --white). The format of OUT is chosen by its extension: .png, .jpg/.jpeg, .bmp,
    .pgm/.ppm/.pnm.
)";

// The last line is the heading of the detectors' settings, so settings_help() has to be appended
// directly after this text. The defaults written here (300000000 pixels, 8G, 60 seconds) are
// literal, unlike those of the settings below, which are asked from the library. What an option
// does starts at column 21, counted from 0.
constexpr const char* check_options =
    R"(    --mode MODE      detectors to run: all (default), noise, dark, blur, bright, a comma
                     list of them (dark,blur: each runs in turn, their defects are
                     reported together), or a number passed to the library as it is
                     (1 noise, 2 dark, 3 blur, 4 bright, above 100 all, anything else none)
    --json           print one JSON document for the whole run instead of text
    --jsonl          print JSON Lines: one object per page, each as soon as it and every
                     page before it are done
    -o FILE, --output FILE
                     write the report (text, --json or --jsonl) to FILE instead of
                     standard output; FILE may not be one of the inputs
    -q, --quiet      report only the pages with defects or to retake, then the summary
                     (pages that could not be read are still named on standard error); no
                     progress line
    --summary        report only the summary: one line of text, a JSON document whose
                     "files" is empty, or one JSON line {"summary": ...}
    --annotate DIR   also write an annotated copy of each page: DIR/NAME.annotated.jpg for
                     a JPEG, DIR/NAME.annotated.png otherwise, DIR/NAME.pN.annotated.png
                     for page N of a multi-page file (NAME is stdin for standard input);
                     every defect outlined (red impulse noise, cyan dark region, orange
                     blur, green bright region), every finding with a thicker border
                     (magenta glare, blue shadow, violet text cut off) and a legend; DIR is
                     created if needed
    --report DIR     also write an HTML report: DIR/index.html (the tool's version, the
                     command line, the settings and the time of the run, a summary led by
                     the pages ready and to retake, the files skipped, one row per page
                     with its verdict and reasons, thumbnail, defects, their rectangles and
                     scores; sortable by any column and filterable by verdict, reason and
                     kind when JavaScript runs, a plain table when it does not;
                     self-contained, works from file://) and DIR/pages/ (a thumbnail of
                     every page, an annotated copy of each page with defects or findings)
    -j N, --jobs N   check with N threads (default: the number of processors); a file's
                     pages go out in tasks of 64, and pages are admitted by their memory
                     (--max-memory); the output is in input order whatever N is
    --dpi N          render every PDF page at N dots per inch (1 to 2400) instead of
                     choosing each page's own resolution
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
    --fail-on-retake exit with status 1 when any page is to be taken again
    SETTINGS, the detectors' thresholds (the defaults give the fixed behaviour exactly):
)";

// The detectors' settings after their heading: each option with what it does; its default and
// the values it takes come from the library (velmora_default_settings, velmora_check_settings).
struct SettingOption {
    // At most 25 characters: settings_help indents it by 4 and pads it to 29 columns. The longest
    // now, "--impulse-range LO:HI", has 21 and so leaves 4 blanks.
    const char* option;
    // Stands on the option's own line and holds no newline; the default and the range go on a
    // second line beneath it.
    const char* what;
    std::int32_t field;     // VELMORA_SETTING_*; impulse_low for --impulse-range, which sets two
    // Empty rather than null by default, because settings_help appends it for each row, and
    // appending a null pointer to a string is undefined.
    const char* more = "";  // after the range
};

// Printed in this order. A new setting needs a row here, a case in accepted_values (without one
// its range shows as "?") and a case in settings_help, whose default branch prints the bright
// block's value.
constexpr SettingOption setting_options[] = {
    {"--blur-threshold F", "a blur record when the blur variance is below F",
     VELMORA_SETTING_BLUR_THRESHOLD, ", inf and -inf allowed"},
    {"--impulse-range LO:HI", "gray values below LO or above HI are extreme",
     VELMORA_SETTING_IMPULSE_LOW},
    {"--dark-threshold N", "gray values below N are dark", VELMORA_SETTING_DARK_THRESHOLD},
    {"--dark-block N", "side of the dark grid blocks", VELMORA_SETTING_DARK_BLOCK},
    {"--bright-threshold N", "gray values at or above N are bright",
     VELMORA_SETTING_BRIGHT_THRESHOLD},
    {"--bright-block N", "side of the bright grid blocks", VELMORA_SETTING_BRIGHT_BLOCK},
};

// The values the library takes for one field, in its own words: the text velmora_check_settings
// gives when that field alone is refused (NaN for the threshold, the least whole number else).
std::string accepted_values(std::int32_t field) {
    VelmoraSettings s{};
    // Starting from the defaults leaves the one field changed below as the only reason for a
    // refusal, so the text that comes back belongs to that field.
    velmora_default_settings(&s);
    // The least 32-bit value, -2147483648, serves as the refused value for the whole-number
    // fields. This works as long as the library's range for a field does not reach down to it.
    const std::int32_t least = std::numeric_limits<std::int32_t>::min();
    switch (field) {
        case VELMORA_SETTING_BLUR_THRESHOLD:
            // Infinite thresholds are accepted, so neither a huge nor a tiny number would do here;
            // NaN is the value that gets refused.
            s.blur_threshold = NAN;
            break;
        case VELMORA_SETTING_IMPULSE_LOW:
            s.impulse_low = least;
            break;
        // No row of setting_options names this field: settings_help asks for it beside the low
        // end, to describe both halves of --impulse-range.
        case VELMORA_SETTING_IMPULSE_HIGH:
            s.impulse_high = least;
            break;
        case VELMORA_SETTING_DARK_THRESHOLD:
            s.dark_threshold = least;
            break;
        case VELMORA_SETTING_DARK_BLOCK:
            s.dark_block = least;
            break;
        case VELMORA_SETTING_BRIGHT_THRESHOLD:
            s.bright_threshold = least;
            break;
        case VELMORA_SETTING_BRIGHT_BLOCK:
            s.bright_block = least;
            break;
        default:
            // A field without a case shows as "?" in the help instead of stopping it.
            return "?";
    }
    const char* accepted = nullptr;
    // The comparison and the null test together form the condition of the ?: operator. && runs its
    // left side first, so the call has set accepted before it is tested. If the library accepts
    // the value, names another field or gives no text, the help shows "?" rather than a range that
    // belongs to something else.
    return velmora_check_settings(&s, nullptr, &accepted) == field && accepted ? accepted : "?";
}

// Builds two lines for each row of setting_options: the option with what it does, then its default
// and range. Both values are asked from the library on each call, so the help follows the library
// when its defaults or ranges change.
std::string settings_help() {
    VelmoraSettings d{};
    velmora_default_settings(&d);
    char blur[32];
    // %g drops trailing zeros, so a threshold of 100 reads "100" where std::to_string would give
    // "100.000000". It keeps six significant digits, and its longest results, such as
    // -1.79769e+308, fit well within the 32 bytes.
    std::snprintf(blur, sizeof blur, "%g", static_cast<double>(d.blur_threshold));
    std::string text;
    for (const SettingOption& o : setting_options) {
        std::string shown;
        switch (o.field) {
            case VELMORA_SETTING_BLUR_THRESHOLD:
                shown = blur;
                break;
            case VELMORA_SETTING_IMPULSE_LOW:
                // Written the way the option takes it, LO:HI, so that a default can be copied to
                // the command line: a low of 10 and a high of 245 would show as 10:245.
                shown = std::to_string(d.impulse_low) + ":" + std::to_string(d.impulse_high);
                break;
            case VELMORA_SETTING_DARK_THRESHOLD:
                shown = std::to_string(d.dark_threshold);
                break;
            case VELMORA_SETTING_DARK_BLOCK:
                shown = std::to_string(d.dark_block);
                break;
            case VELMORA_SETTING_BRIGHT_THRESHOLD:
                shown = std::to_string(d.bright_threshold);
                break;
            // Of the present rows only --bright-block gets here. A row added without its own case
            // would show this default as its own.
            default:
                shown = std::to_string(d.bright_block);
                break;
        }
        // The impulse row covers two fields, each with its own range, so the library is asked
        // twice, once with each field refused, and the answers are joined as "LO ..., HI ...".
        const std::string range = o.field == VELMORA_SETTING_IMPULSE_LOW
                                      ? "LO " + accepted_values(VELMORA_SETTING_IMPULSE_LOW) +
                                            ", HI " + accepted_values(VELMORA_SETTING_IMPULSE_HIGH)
                                      : accepted_values(o.field);
        std::string option = std::string("    ") + o.option;
        // Fills up to column 29: "--dark-block N" is 14 characters, 18 with the indent, so 11
        // blanks follow. The subtraction is unsigned; an option too long for the column would wrap
        // it to a huge count and make the string constructor throw.
        option += std::string(29 - option.size(), ' ');
        // The second line is indented by the same 29 columns, so the bracket stands under the
        // description. For the blur threshold o.more continues the range inside the bracket:
        // "(default D; RANGE, inf and -inf allowed)".
        text += option + o.what + "\n" + std::string(29, ' ') + "(default " + shown + "; " + range +
                o.more + ")\n";
    }
    return text;
}

// After the assess options' heading come their lines, from the library (assess_settings_help).
constexpr const char* assess_heading =
    R"(    ASSESS SETTINGS, the verdict's preset and thresholds (F a number; the defaults are the
    library's, calibrated per preset, and a threshold given overrides the preset's
    whatever the order on the line; a value out of the range the library takes is a
    usage error; why each default: docs/assess.md):
)";

// Each line starts with "extend:" because in the whole manual these lines follow the assess
// settings of check without a heading between them.
constexpr const char* extend_options =
    R"(    --cols N         extend: the new number of columns (at least the image's)
    --rows M         extend: the new number of rows (at least the image's)
    --white          extend: paint the added pixels white instead of black
)";

// Closes the option list in each form of the help, so what it says has to hold for both commands.
constexpr const char* common_options =
    R"(    --help, -h       print this text (after a command: that command's part)
    --version        print the version
    Options may come before or after the files; -- ends the options.
)";

// Opens with a line break, unlike the other texts, to set OUTPUT apart from the option list before
// it. Being a raw string, it prints \xHH and the JSON quotes as they stand, where an ordinary
// literal would read \x as an escape. The text must not contain a closing parenthesis directly
// followed by a double quote, which would end the literal.
constexpr const char* rest = R"(
OUTPUT
    Text, per page: "PATH: COLS x ROWS pixels, N defects" ("PATH page P: ..." for a page
    of a multi-page file), a scores line ("  scores  blur variance V, ink I %, bright B %,
    specks S": the ink share is dark pixels / pixels), then one line per defect,
    "  KIND x=X y=Y width=W height=H"; with several pages (or -q, --summary) a summary
    line at the end. Standard input is named "-". After the scores line comes the
    verdict line, "  verdict  ready" or "  verdict  retake: ADVICE; ADVICE", then the
    score in parentheses (", a page without text" after the word when the page has
    none), then a measures line; the located findings (glare, shadow, text cut off)
    follow the defects. The summary ends "N ready, M to retake".
    JSON: {"tool", "version", "mode", "settings", "dpi", "dpi_forced", "skipped", "files":
    [{"path", "page", "rows", "cols", "channels", "source" and "dpi" (PDF pages),
    "annotated" (with --annotate), "records": [{"kind", "code", "x", "y", "width",
    "height"}], "scores": {"blur_variance", "impulse_count", "dark_blocks",
    "bright_blocks", "dark_pixels", "bright_pixels"}} or {"path", "page", "error"}],
    "summary": {"files", "pages", "with_defects", "clean", "not_checked", "skipped",
    "ready", "retake"}};
    kind is impulse_noise, dark_region, blur or bright_region and code 1, 2, 3 or 4; a
    score whose detector did not run is -1 (the blur variance null). "mode" is a number, or an
    array of the detectors' codes for a comma list. "source" is "image" for a PDF page
    checked at its one image's pixels (then "dpi" is that image's resolution) and
    "rendered" otherwise (then "dpi" is the rendering's). A file that could not be opened
    has no "page". --jsonl prints the objects of "files", one a line (and, with -q or
    --summary, a last line {"summary": ...}). After "scores" each page has "verdict":
    {"ready", "score", "reasons" (keys such as "skewed"), "advice" (sentences),
    "without_text"}, "measures" (keyed by the names of VelmoraAssessment; "margins":
    {"left", "top", "right", "bottom"}) and "findings" (records of kind glare, shadow or
    text_cutoff, codes 5 to 7); the document has "assess_settings" after "settings"
    ({"engine": the preset's key, then each threshold by its name in the C header).
    JSON is always valid UTF-8: in "path" a byte that is not UTF-8 becomes U+FFFD, and
    "path_hex" (present only then) holds the path's bytes in hex.
    On a terminal, standard error shows pages done, pages per second and the time left.

ENVIRONMENT
    TMPDIR     where an image read from standard input is kept while it is checked
    NO_COLOR   honoured: the tool writes no colours at all

EXIT STATUS
    0   success (no defect, or defects without --fail-on-defect)
    1   --fail-on-defect and at least one defect was found, or --fail-on-retake and at
        least one page is to be taken again
    2   a usage error, or a file or page could not be read, checked or written (one line
        on standard error names the file, the page and the reason; control characters in
        names are shown as \xHH there and in the text report)

EXAMPLES
    velmora-ocr check --annotate out samples/
    velmora-ocr check --report out/report scans/   # then open out/report/index.html
    velmora-ocr check --json --mode dark,blur -o report.json scans/*.jpg
    find /archive -name '*.tif' | velmora-ocr check --jsonl --files-from - > pages.jsonl
    velmora-ocr check -q scans/   # only the pages to look at, and the counts
    velmora-ocr check --fail-on-defect page.png || echo "page needs a rescan"
    velmora-ocr check --fail-on-retake --max-skew-degrees 1.5 photo.jpg || echo "retake"
    velmora-ocr check --engine deep --min-expected-accuracy 0.9 photos/
    scanimage --format=png | velmora-ocr check -   # a page straight from the scanner
    velmora-ocr extend page.png bigger.png --cols 2480 --rows 3508 --white
)";

std::string check_options_text() {
    // The order matters: check_options ends with the heading that settings_help() fills in, and
    // assess_heading introduces the lines of assess_settings_help(). The first part is made a
    // std::string because two const char pointers cannot be added with +.
    return std::string(check_options) + settings_help() + assess_heading + assess_settings_help();
}

}  // namespace

// Gives one command's part for check and extend, and the whole manual for other values of command.
// Both forms are joined from the same pieces, so an edit to a synopsis, description or option list
// shows in each. The text is built anew on each call, since parts of it come from the library.
std::string help_text(Command command) {
    if (command == Command::check || command == Command::extend) {
        // This local hides no enumerator: Command's values are reached only through Command::.
        const bool check = command == Command::check;
        // The texts end with one newline each, so the "\n" before DESCRIPTION and OPTIONS makes
        // the blank line between sections. Where the option list is chosen, a std::string meets a
        // const char pointer, and the result is a std::string. Only the chosen side is evaluated,
        // so the help for extend does not ask the library for settings.
        return std::string("USAGE\n") + (check ? check_synopsis : extend_synopsis) +
               "\nDESCRIPTION\n" + (check ? check_description : extend_description) +
               "\nOPTIONS\n" + (check ? check_options_text() : extend_options) + common_options +
               "\nThe whole manual: velmora-ocr --help, or man velmora-ocr.\n";
    }
    // Both commands share each section here: synopses, then descriptions, then options, with
    // common_options once after both lists and rest last. The sentence about input files is added
    // here, so the help of a single command does not show it.
    return std::string(name) + "SYNOPSIS\n" + check_synopsis + extend_synopsis +
           "    velmora-ocr --help | --version\n\nDESCRIPTION\n" + check_description + "\n" +
           extend_description + "\n    No input file is ever written over.\n\nOPTIONS\n" +
           check_options_text() + extend_options + common_options + rest;
}

}  // namespace velmora::cli
