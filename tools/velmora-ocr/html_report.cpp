// Writes the HTML report: a summary, one sortable and filterable row per page, thumbnails that
// open the annotated copies; one file with its style and script inside, data kept apart from
// markup.
#include "html_report.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "annotate.h"
#include "options.h"
#include "report_page.h"
#include "verdict.h"

namespace velmora::cli {
namespace {

// Upper bound in pixels for the longer side of a thumbnail; thumbnail() scales the other side in
// proportion.
constexpr std::int32_t thumbnail_side = 160;

// The page's pictures: PNG at zlib's fast level (thumbnails are small), JPEG at quality 90 for
// the annotated copy of a JPEG.
constexpr WriteOptions picture_writing{1, 90};

// Indexed by defect kind minus one, so the order must follow kinds 1 to 4. The summary items in
// write_html_report rely on the same order for with_kind.
constexpr const char* kind_keys[] = {"impulse_noise", "dark_region", "blur", "bright_region"};

// JSON that may sit inside a <script> element: every <, > and & (which occur only inside
// strings) written as a \u escape, so that no name can close the element or open a comment.
std::string script_safe(const std::string& json) {
    // A JSON parser turns these escapes back into the plain characters, so the page's script reads
    // the same names that were put in. The reserved size is a lower bound, as an escape takes six
    // bytes in place of one.
    std::string out;
    out.reserve(json.size());
    for (const char ch : json) {
        if (ch == '<') {
            out += "\\u003c";
        } else if (ch == '>') {
            out += "\\u003e";
        } else if (ch == '&') {
            out += "\\u0026";
        } else {
            out += ch;
        }
    }
    return out;
}

// Builds the data object for one row. Its n is one-based, like the "p" id that static_row gives
// the table row and the number in the picture file names, so index must be the row's position in
// the whole report.
std::string row_json(const ReportRow& row, std::size_t index, const VelmoraAssessSettings& assess) {
    const FileReport& r = row.report;
    std::string j = "{\"n\": " + std::to_string(index + 1) + ", \"path\": " + json_string(r.path) +
                    ", \"page\": " + std::to_string(r.page) +
                    ", \"pages\": " + std::to_string(r.pages);
    // A failed page ends here: its object has n, path, page, pages and error, and none of the keys
    // below, so a reader of the data must test for error first.
    if (!r.error.empty()) return j + ", \"error\": " + json_string(r.error) + "}";
    std::int32_t counts[4] = {};
    for (const DefectRecord& d : r.records) {
        // The range test keeps a record of another kind from writing outside the array.
        if (d.kind >= 1 && d.kind <= 4) ++counts[d.kind - 1];
    }
    j += ", \"rows\": " + std::to_string(r.rows) + ", \"cols\": " + std::to_string(r.cols) +
         ", \"kinds\": {";
    for (int k = 0; k < 4; ++k) {
        j += std::string(k ? ", " : "") + "\"" + kind_keys[k] + "\": " + std::to_string(counts[k]);
    }
    j += "}, \"scores\": " + scores_json(r.scores);
    // A size of zero stands for a page without a verdict. The three keys are then left out
    // altogether, and verdict_cell, static_row and the summary make the same test.
    if (r.verdict.assessment.size != 0) {
        std::int32_t found[4] = {};
        for (const DefectRecord& d : r.verdict.findings) {
            // The kind's distance from the glare constant is the index, so the four finding kinds
            // must stay consecutive and in the order of the keys written below: glare, shadow,
            // text cutoff, perspective.
            if (d.kind >= VELMORA_DEFECT_GLARE && d.kind <= VELMORA_DEFECT_PERSPECTIVE)
                ++found[d.kind - VELMORA_DEFECT_GLARE];
        }
        j += ", \"verdict\": " + verdict_json(r.verdict.assessment, assess) +
             ", \"measures\": " + measures_json(r.verdict.assessment) +
             ", \"findings\": {\"glare\": " + std::to_string(found[0]) +
             ", \"shadow\": " + std::to_string(found[1]) +
             ", \"text_cutoff\": " + std::to_string(found[2]) +
             ", \"perspective\": " + std::to_string(found[3]) + "}";
    }
    // An empty name means that the picture was not written, and the key is left out.
    if (!row.thumbnail.empty()) j += ", \"thumb\": " + json_string(row.thumbnail);
    if (!row.annotated.empty()) j += ", \"annotated\": " + json_string(row.annotated);
    return j + "}";
}

// The report's page, report/page.html (embedded at build time), with its slots filled in:
// {{header}} (the run, the summary, the skipped files), {{rows}} and {{data}}.
std::string fill_page(const std::string& header, const std::string& rows, const std::string& data) {
    // The template is walked once from front to back and inserted text is not scanned again, so a
    // file name that contains "{{rows}}" comes out as it is.
    const std::string_view page = report_page_template;
    std::string out;
    out.reserve(page.size() + header.size() + rows.size() + data.size());
    // Offset in the template just past the last slot filled; everything before it has already been
    // copied to out.
    std::size_t at = 0;
    for (;;) {
        const std::size_t open = page.find("{{", at);
        if (open == std::string_view::npos) break;
        const std::size_t close = page.find("}}", open);
        const std::string_view name = page.substr(open + 2, close - open - 2);
        out += page.substr(at, open - at);
        if (name == "header") {
            out += header;
        } else if (name == "rows") {
            out += rows;
        } else if (name == "data") {
            out += data;
        } else {
            // A mistyped slot stops the report instead of leaving the braces in the page. It is a
            // logic_error, not an ImageError, because the template is part of the program and no
            // input can cause it.
            throw std::logic_error("report/page.html: unknown slot {{" + std::string(name) + "}}");
        }
        at = close + 2;
    }
    return out + std::string(page.substr(at));
}

// Text as HTML: valid UTF-8 (other bytes become U+FFFD), and &, <, >, " and ' escaped.
std::string html(const std::string& text) {
    // Going byte by byte is enough, since the five escaped characters are ASCII and cannot occur
    // inside a longer UTF-8 sequence. With both quote marks escaped, the result fits in attribute
    // values as well as in element text.
    std::string out;
    for (const char ch : utf8_text(text)) {
        switch (ch) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += ch;
        }
    }
    return out;
}

// A path as HTML that breaks only after its separators: each part up to and with its '/' kept
// on one line, a <wbr> after it.
std::string html_path(const std::string& path) {
    // The path is split before it is escaped, so an entity such as &amp; is not cut in two. For
    // example, "a/b/c.png" becomes the spans "a/", "b/" and "c.png" with a <wbr> between
    // neighbours.
    std::string out;
    std::size_t start = 0;
    while (start < path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash + 1;
        out += "<span>" + html(path.substr(start, end - start)) + "</span>";
        // No break after the last part, so a path that ends in a slash gets none at its end.
        if (slash != std::string::npos && end < path.size()) out += "<wbr>";
        start = end;
    }
    return out;
}

// Formats with a set number of decimals, so fixed(0.5, 2) gives "0.50". snprintf cuts off whatever
// would not fit in the buffer.
std::string fixed(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

std::string rectangle(const DefectRecord& d) {
    return "x=" + std::to_string(d.x) + " y=" + std::to_string(d.y) +
           " width=" + std::to_string(d.width) + " height=" + std::to_string(d.height);
}

// The defects cell: a badge per kind whose tooltip lists its rectangles (the first 20), and a
// details list of every rectangle.
std::string defects_cell(const FileReport& r) {
    if (r.records.empty()) return "<td>none</td>";
    std::string cell = "<td>";
    // One pass over the records per kind puts the badges in kind order, whatever the order of the
    // records.
    for (std::int32_t kind = 1; kind <= 4; ++kind) {
        std::size_t n = 0;
        std::string tip;
        for (const DefectRecord& d : r.records) {
            if (d.kind != kind) continue;
            // The tooltip stops at 20 rectangles while n goes on counting. With 23 records of a
            // kind, it shows 20 lines and then "(3 more below)", and the badge says 23.
            if (n < 20) tip += (n ? "\n" : "") + rectangle(d);
            ++n;
        }
        if (n == 0) continue;
        if (n > 20) tip += "\n(" + std::to_string(n - 20) + " more below)";
        cell += std::string("<span class=\"kind k-") + kind_key(kind) + "\" title=\"" + html(tip) +
                "\">" + kind_name(kind) + (n > 1 ? " \u00d7" + std::to_string(n) : "") + "</span>";
    }
    cell += "<details><summary>" + std::to_string(r.records.size()) +
            (r.records.size() == 1 ? " rectangle" : " rectangles") + "</summary><ul>";
    // The full list keeps the order of the records and is not grouped by kind.
    for (const DefectRecord& d : r.records) {
        cell += std::string("<li>") + kind_name(d.kind) + ": " + rectangle(d) + "</li>";
    }
    return cell + "</ul></details></td>";
}

// The verdict cell: a ready or retake badge, "a page without text", the library's sentence for
// each reason, and a tag per kind of finding outlined on the annotated copy.
std::string verdict_cell(const FileReport& r, const VelmoraAssessSettings& assess) {
    const VelmoraAssessment& a = r.verdict.assessment;
    // An empty cell is still a cell: without it, the later columns of this row would move one
    // place to the left.
    if (!r.error.empty() || a.size == 0) return "<td class=\"verdict\"></td>";
    std::string cell = std::string("<td class=\"verdict\"><span class=\"badge ") +
                       (a.ready ? "ready\">ready" : "retake\">retake") + "</span>";
    if (without_text(a)) cell += "<span class=\"note\">a page without text</span>";
    const std::vector<std::int32_t> codes = reason_codes(a.reasons);
    if (!codes.empty()) {
        cell += "<ul>";
        for (const std::int32_t code : codes) {
            cell += "<li>" + html(reason_advice(code, a, assess)) + "</li>";
        }
        cell += "</ul>";
    }
    for (std::int32_t kind = VELMORA_DEFECT_GLARE; kind <= VELMORA_DEFECT_PERSPECTIVE; ++kind) {
        // Counts the verdict's findings, not the detector records, which have their own badges in
        // defects_cell.
        const auto n = std::count_if(r.verdict.findings.begin(), r.verdict.findings.end(),
                                     [kind](const DefectRecord& d) { return d.kind == kind; });
        if (n == 0) continue;
        cell += std::string("<span class=\"kind f-") + kind_key(kind) + "\">" + kind_name(kind) +
                " outlined" + (n > 1 ? " \u00d7" + std::to_string(n) : "") + "</span>";
    }
    return cell + "</td>";
}

// Builds one table row. The class list gives the page's script and style something to select by:
// the state of the page, then f- classes for findings and k- classes for detector records. Rows
// with and without an error both have twelve cells, so a new column has to be added to both paths.
std::string static_row(const ReportRow& row, std::size_t index,
                       const VelmoraAssessSettings& assess) {
    const FileReport& r = row.report;
    std::string classes;
    if (!r.error.empty()) classes = "failed";
    const VelmoraAssessment& a = r.verdict.assessment;
    if (r.error.empty() && a.size != 0) {
        classes += std::string(classes.empty() ? "" : " ") + (a.ready ? "v-ready" : "v-retake");
        for (std::int32_t kind = VELMORA_DEFECT_GLARE; kind <= VELMORA_DEFECT_PERSPECTIVE; ++kind) {
            for (const DefectRecord& d : r.verdict.findings) {
                if (d.kind == kind) {
                    classes += std::string(" f-") + kind_key(kind);
                    // One match is enough: a page with five findings of a kind gets that class
                    // once.
                    break;
                }
            }
        }
    }
    // The record classes do not depend on a verdict, so a page without one can still be selected
    // by its defects.
    for (std::int32_t kind = 1; kind <= 4; ++kind) {
        for (const DefectRecord& d : r.records) {
            if (d.kind == kind) {
                classes += std::string(classes.empty() ? "" : " ") + "k-" + kind_key(kind);
                break;
            }
        }
    }
    // The id uses the same one-based number as n in row_json, which ties the table row to its data
    // object.
    std::string tr = "<tr id=\"p" + std::to_string(index + 1) + "\"" +
                     (classes.empty() ? "" : " class=\"" + classes + "\"") + ">";
    tr += "<td class=\"num\">" + std::to_string(index + 1) + "</td><td>";
    if (!row.thumbnail.empty()) {
        // For a file of several pages the text reads like "page 2 of scans/a.pdf"; for a single
        // page it is the path alone.
        const std::string alt =
            (r.pages > 1 ? "page " + std::to_string(r.page) + " of " : std::string()) + r.path;
        const std::string img =
            "<img src=\"" + html(row.thumbnail) + "\" alt=\"" + html(alt) + "\" loading=\"lazy\">";
        // The thumbnail becomes a link when there is an annotated copy to open, and stays a plain
        // image otherwise.
        tr += row.annotated.empty() ? img
                                    : "<a href=\"" + html(row.annotated) +
                                          "\" title=\"annotated copy\">" + img + "</a>";
    }
    tr += "</td>" + verdict_cell(r, assess) + "<td class=\"num\">" +
          (r.error.empty() && a.size != 0 ? fixed(a.score, 2) : std::string()) + "</td>";
    tr += "<td class=\"path\">" + html_path(r.path) + "</td><td class=\"num\">";
    // Page 3 of a 12-page file shows "3 of 12", a single page shows its number, and page 0 of such
    // a file leaves the cell empty.
    tr += r.pages > 1 ? std::to_string(r.page) + " of " + std::to_string(r.pages)
                      : (r.page > 0 ? std::to_string(r.page) : std::string());
    tr += "</td>";
    if (!r.error.empty()) {
        // The error takes the place of the defects cell. The empty cells around it stand for the
        // size, the blur variance, the dark and bright shares and the impulse count.
        return tr + "<td class=\"num\"></td><td class=\"error\">not checked: " + html(r.error) +
               "</td><td class=\"num\"></td><td class=\"num\"></td><td class=\"num\"></td>"
               "<td class=\"num\"></td></tr>\n";
    }
    // The cast comes before the multiplication, so the product is computed in double and cannot
    // overflow a 32-bit integer on a large page.
    const double pixels = static_cast<double>(r.rows) * r.cols;
    const VelmoraScores& s = r.scores;
    // Width comes first here, although the report stores rows before columns.
    tr += "<td class=\"num\">" + std::to_string(r.cols) + " \u00d7 " + std::to_string(r.rows);
    if (r.origin.pdf) {
        // How a PDF page was obtained: its one image's own pixels, or a rendering.
        tr += std::string("<br><small class=\"source\">") +
              (r.origin.rendered ? "rendered at " : "image at ") + dpi_json(r.origin.dpi) +
              " dpi</small>";
    }
    tr += "</td>" + defects_cell(r);
    // NaN means there is no blur value, and the cell stays empty instead of showing "nan".
    tr += "<td class=\"num\">" +
          (std::isnan(s.blur_variance) ? std::string() : fixed(s.blur_variance, 1)) + "</td>";
    // Share of the page in percent: 5000 dark pixels of 1000000 give "0.50". The bright share
    // below is computed in the same way.
    tr += "<td class=\"num\">" + fixed(100.0 * static_cast<double>(s.dark_pixels) / pixels, 2) +
          "</td>";
    tr += "<td class=\"num\">" + fixed(100.0 * static_cast<double>(s.bright_pixels) / pixels, 2) +
          "</td>";
    // A negative count leaves the cell empty, while a real count of zero is printed as 0, so the
    // two can be told apart.
    tr += "<td class=\"num\">" +
          (s.impulse_count < 0 ? std::string() : std::to_string(s.impulse_count)) + "</td></tr>\n";
    return tr;
}

// The detectors run, in words.
std::string modes_text(const std::vector<std::int32_t>& modes) {
    // A mode that fits neither branch is written with its number, so an odd setting stays visible
    // in the report.
    std::string text;
    for (const std::int32_t mode : modes) {
        if (!text.empty()) text += ", ";
        if (mode > VELMORA_MODE_ALL_ABOVE) {
            text += "all four";
        } else if (mode >= 1 && mode <= 4) {
            text += kind_name(mode);
        } else {
            text += "none (mode " + std::to_string(mode) + ")";
        }
    }
    return text;
}

// The run's header: the tool, when, the command line and the settings.
std::string run_header(const ReportSummary& summary) {
    const VelmoraSettings& st = summary.settings;
    std::string settings = "detectors: " + modes_text(summary.modes) + "; blur threshold " +
                           float_json(st.blur_threshold) + "; impulse range " +
                           std::to_string(st.impulse_low) + ":" + std::to_string(st.impulse_high) +
                           "; dark threshold " + std::to_string(st.dark_threshold) + ", block " +
                           std::to_string(st.dark_block) + "; bright threshold " +
                           std::to_string(st.bright_threshold) + ", block " +
                           std::to_string(st.bright_block) + "; PDF pages: ";
    settings +=
        summary.dpi == automatic_dpi
            ? "each at its own resolution (text pages at " + std::to_string(default_dpi) + " dpi)"
            : "rendered at " + std::to_string(summary.dpi) + " dpi";
    // The lookup can give a null pointer; the engine's number is then printed instead. The
    // temporary string behind c_str() lives until the end of the whole statement, which is long
    // enough for the text to be copied.
    const char* engine = velmora_engine_key(summary.assess.engine);
    settings += std::string("; verdict: engine ") +
                (engine != nullptr ? engine : std::to_string(summary.assess.engine).c_str()) +
                ", min expected accuracy " + float_json(summary.assess.min_expected_accuracy);
    return "<dl class=\"run\">\n<dt>Tool</dt><dd>velmora-ocr " VELMORA_TOOL_VERSION
           "</dd>\n"
           "<dt>Started</dt><dd>" +
           html(summary.started) + "</dd>\n<dt>Command</dt><dd><code>" +
           html(summary.command_line) + "</code></dd>\n<dt>Settings</dt><dd>" + html(settings) +
           "</dd>\n</dl>\n";
}

std::string skipped_list(const ReportSummary& summary) {
    if (summary.skipped_files.empty()) return "";
    const std::size_t n = summary.skipped_files.size();
    // The number comes from the list itself, so it agrees with the paths shown below it; the
    // summary line uses the separate count in summary.skipped.
    std::string list = "<details class=\"skipped\"><summary>" + std::to_string(n) +
                       (n == 1 ? " file" : " files") + " skipped (not images)</summary>\n<ul>\n";
    for (const std::string& path : summary.skipped_files) {
        list += "<li>" + html_path(path) + "</li>\n";
    }
    return list + "</ul>\n</details>\n";
}

}  // namespace

// Shrinks by averaging: each output pixel is the rounded mean of the block of source pixels it
// covers, channel by channel. The image must have at least one row and one column.
Image thumbnail(const Image& image, std::int32_t side) {
    // Capped at 1, so a picture smaller than side keeps its size and is not enlarged.
    const double scale =
        std::min(1.0, static_cast<double>(side) / std::max(image.rows, image.cols));
    // At least one pixel per side: a 10000 by 20 image at side 160 has scale 0.016, which would
    // round its 20 columns down to none.
    const std::int32_t rows = std::max(1, static_cast<std::int32_t>(image.rows * scale));
    const std::int32_t cols = std::max(1, static_cast<std::int32_t>(image.cols * scale));
    Image small = make_image(rows, cols, image.channels);
    const std::int32_t ch = image.channels;
    // One row of output cells, used again for each output row. A 32-bit sum has room for about
    // 16.8 million source pixels of value 255 in one cell.
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(cols) * ch);
    for (std::int32_t r = 0; r < rows; ++r) {
        // Integer bounds make the bands meet without gap or overlap: 10 source rows shrunk to 4
        // start at 0, 2, 5 and 7 and end at 10. As the output is no taller than the source, no
        // band is empty.
        const std::int64_t top = std::int64_t{r} * image.rows / rows;
        const std::int64_t bottom = std::int64_t{r + 1} * image.rows / rows;
        std::fill(sums.begin(), sums.end(), 0);
        for (std::int64_t y = top; y < bottom; ++y) {
            const unsigned char* line =
                &image.pixels[static_cast<std::size_t>(y) * image.cols * ch];
            // Source lines are read in memory order, and each line adds its part to all the cells
            // of the output row before the next line is read.
            for (std::int32_t c = 0; c < cols; ++c) {
                const std::int64_t left = std::int64_t{c} * image.cols / cols;
                const std::int64_t right = std::int64_t{c + 1} * image.cols / cols;
                for (std::int64_t x = left; x < right; ++x) {
                    for (std::int32_t k = 0; k < ch; ++k) {
                        sums[static_cast<std::size_t>(c) * ch + k] += line[x * ch + k];
                    }
                }
            }
        }
        for (std::int32_t c = 0; c < cols; ++c) {
            // Cells can differ in size by a row or a column, so the area is worked out per cell
            // from the same bounds as the sums. It is at least 1, which the division below needs.
            const std::int64_t area = (bottom - top) * (std::int64_t{c + 1} * image.cols / cols -
                                                        std::int64_t{c} * image.cols / cols);
            for (std::int32_t k = 0; k < ch; ++k) {
                // Adding half the area rounds to nearest: a sum of 7 over 4 pixels gives (7 + 2) /
                // 4 = 2, where plain division would give 1.
                small.pixels[(static_cast<std::size_t>(r) * cols + c) * ch + k] =
                    static_cast<unsigned char>(
                        (sums[static_cast<std::size_t>(c) * ch + k] + area / 2) / area);
            }
        }
    }
    return small;
}

// Writes the pictures of one page and returns the row that names them. An ImageError while writing
// goes into error instead of being thrown, and error is left untouched otherwise. Pictures already
// written stay named in the row, and the rest stay empty, which the HTML and the data both handle.
ReportRow write_report_pictures(const std::string& dir, std::size_t index, const Image& image,
                                const Image* annotated, const FileReport& report, bool jpeg,
                                const std::function<bool(const std::string&)>& is_input,
                                std::string& error) {
    ReportRow row;
    row.report = report;
    char stem[32];
    // Index 0 gives "pages/000001". The padding keeps names in page order when sorted as text, up
    // to 999999; larger numbers take more digits and still fit the buffer.
    std::snprintf(stem, sizeof stem, "pages/%06zu", index + 1);
    const std::filesystem::path base(dir);
    // Declared at function level because annotated may point to it until the thumbnail has been
    // made.
    Image made;
    const std::vector<DefectRecord> marks = outlined(report);
    // A caller that already has the annotated copy passes it in and saves the drawing; otherwise
    // it is made here, and only if there is something to outline.
    if (!marks.empty() && annotated == nullptr) {
        made = annotate(image, marks);
        annotated = &made;
    }
    const auto write = [&](const std::string& name, const Image& picture) {
        const std::string path = (base / name).string();
        // Checked before the file is opened for writing, so that a report placed among its own
        // inputs cannot overwrite one of them.
        if (is_input(path)) throw ImageError(path + ": not written, it is one of the input files");
        write_image(path, picture, picture_writing);
    };
    try {
        if (!marks.empty()) {
            // The name kept in the row is relative to the report's directory, so the links go on
            // working when the whole directory is moved.
            const std::string name = std::string(stem) + ".annotated." + (jpeg ? "jpg" : "png");
            write(name, *annotated);
            row.annotated = name;
        }
        const std::string name = std::string(stem) + ".thumb.png";
        // Made from the annotated copy when there are marks, so the outlines show in the table
        // too. It comes second: if the annotated copy fails, no thumbnail is written.
        write(name, thumbnail(marks.empty() ? image : *annotated, thumbnail_side));
        row.thumbnail = name;
    } catch (const ImageError& e) {
        error = e.what();
    }
    return row;
}

void write_html_report(const std::string& dir, const std::vector<ReportRow>& rows,
                       const ReportSummary& summary) {
    std::size_t failed = 0, clean = 0, ready = 0, retake = 0, blank = 0;
    std::size_t with_kind[4] = {};
    std::size_t with_reason[VELMORA_REASON_COUNT] = {};
    for (const ReportRow& row : rows) {
        const FileReport& r = row.report;
        // Failed pages count here and among all pages, and in none of the other tallies.
        if (!r.error.empty()) {
            ++failed;
            continue;
        }
        // Marks kinds instead of counting records, so a page with five blur records adds one to
        // the blur line: the summary counts pages.
        bool seen[4] = {};
        for (const DefectRecord& d : r.records) {
            if (d.kind >= 1 && d.kind <= 4) seen[d.kind - 1] = true;
        }
        for (int k = 0; k < 4; ++k) with_kind[k] += seen[k];
        // Clean refers to the detector records alone, so a page can be counted both as clean and
        // as one to retake.
        if (r.records.empty()) ++clean;
        const VelmoraAssessment& a = r.verdict.assessment;
        if (a.size == 0) continue;
        ++(a.ready ? ready : retake);
        if (without_text(a)) ++blank;
        // A page with two reasons is counted under both, so the reason lines can add up to more
        // than the number of pages to retake.
        for (const std::int32_t code : reason_codes(a.reasons)) {
            if (code < VELMORA_REASON_COUNT) ++with_reason[code];
        }
    }
    // The page's header: the run, the summary and the skipped files.
    std::string page = run_header(summary);
    // The summary holds numbers and fixed words only.
    const auto item = [&page](std::size_t n, const char* what, const char* cls) {
        page += std::string("<li") + (cls[0] ? std::string(" class=\"") + cls + "\"" : "") +
                "><b>" + std::to_string(n) + "</b>" + what + "</li>\n";
    };
    page += "<ul class=\"summary\" aria-label=\"summary\">\n";
    item(ready, "ready", "ready");
    item(retake, "to retake", "retake");
    // The reasons found, each as its key in words ("text_too_small": "text too small").
    for (std::int32_t code = 0; code < VELMORA_REASON_COUNT; ++code) {
        if (with_reason[code] == 0) continue;
        std::string words = velmora_reason_key(code);
        std::replace(words.begin(), words.end(), '_', ' ');
        // Runs after the underscores are gone, so "text_cutoff" would read "text cut off".
        if (const auto at = words.find("cutoff"); at != std::string::npos) {
            words.replace(at, 6, "cut off");
        }
        item(with_reason[code], words.c_str(), "retake");
    }
    if (blank > 0) item(blank, "without text", "");
    item(rows.size(), "pages", "");
    item(summary.files, "files", "");
    item(clean, "clean", "");
    // The class suffixes repeat the entries of kind_keys at the same index; a change to one needs
    // the other.
    item(with_kind[0], "with impulse noise records", "k-impulse_noise");
    item(with_kind[1], "with dark region records", "k-dark_region");
    item(with_kind[2], "with blur records", "k-blur");
    item(with_kind[3], "with bright region records", "k-bright_region");
    item(failed, "not checked", "failed");
    if (summary.skipped > 0) item(summary.skipped, "skipped (not images)", "");
    page += "</ul>\n";
    page += skipped_list(summary);
    std::string table;
    // Table and data are built from the same rows with the same index, which keeps the ids and the
    // n values in step.
    for (std::size_t i = 0; i < rows.size(); ++i) table += static_row(rows[i], i, summary.assess);
    std::string data =
        "{\"tool\": \"velmora-ocr\", \"version\": \"" VELMORA_TOOL_VERSION "\", \"mode\": " +
        modes_json(summary.modes) + ", \"settings\": " + settings_json(summary.settings) +
        ", \"assess_settings\": " + assess_settings_json(summary.assess) + ", \"pages\": [";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        data += (i ? ",\n" : "\n") + row_json(rows[i], i, summary.assess);
    }
    data += "]}";
    // Only the data goes through script_safe. The header and the rows are markup whose variable
    // text was escaped as it was put in, and escaping them here would destroy their tags.
    page = fill_page(page, table, script_safe(data));

    const std::string path = (std::filesystem::path(dir) / "index.html").string();
    // The handle closes the file on every way out, including the throws below. Binary mode writes
    // the bytes as built, without newline translation.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                         &std::fclose);
    if (!file) throw ImageError(std::string("cannot create: ") + std::strerror(errno));
    // The flush pushes buffered bytes out while the result can still be checked. A full disk may
    // show up only at that point, and the handle discards what fclose returns.
    if (std::fwrite(page.data(), 1, page.size(), file.get()) != page.size() ||
        std::fflush(file.get()) != 0) {
        throw ImageError(std::string("write failed: ") + std::strerror(errno));
    }
}

}  // namespace velmora::cli
