// Prints check results: aligned text for people, JSON with fixed keys for programs.
#include "report.h"

#include <charconv>
#include <cmath>

namespace velmora::cli {
namespace {

// Each kind's name for people and its key in JSON.
struct KindNames {
    std::int32_t kind;
    const char* name;
    const char* key;
};

constexpr KindNames kind_names[] = {
    {VELMORA_DEFECT_IMPULSE_NOISE, "impulse noise", "impulse_noise"},
    {VELMORA_DEFECT_DARK_REGION, "dark region", "dark_region"},
    {VELMORA_DEFECT_BLUR, "blur", "blur"},
    {VELMORA_DEFECT_BRIGHT_REGION, "bright region", "bright_region"},
    {VELMORA_DEFECT_GLARE, "glare", "glare"},
    {VELMORA_DEFECT_SHADOW, "shadow", "shadow"},
    {VELMORA_DEFECT_TEXT_CUTOFF, "text cut off", "text_cutoff"},
    {VELMORA_DEFECT_PERSPECTIVE, "perspective", "perspective"},
};

// The fallback for a code that has no row above. In page_json the number itself still appears
// under "code", so an unknown kind stays identifiable there.
constexpr KindNames unknown_kind{0, "unknown", "unknown"};

// The reference points into constants with static storage, so the pointers that kind_name and
// kind_key hand out stay valid for the whole run and must not be freed.
const KindNames& names_of(std::int32_t kind) {
    for (const KindNames& k : kind_names) {
        if (k.kind == kind) return k;
    }
    return unknown_kind;
}

// The length of the valid UTF-8 sequence at text[i], or 0 when the bytes there are not one.
std::size_t utf8_length(const std::string& text, std::size_t i) {
    // Plain char may be signed, and a byte such as 0xE2 would then compare as negative and pass
    // for ASCII. Every read therefore goes through unsigned char.
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = at(i);
    if (lead < 0x80) return 1;
    std::size_t n = 0;
    std::uint32_t value = 0;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of values below
    // 0x80. That is why the overlong test further down needs no case for two bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        value = lead & 0x07;
    } else {
        // Reached by continuation bytes standing alone (0x80 to 0xBF), by 0xC0 and 0xC1, and by
        // 0xF5 and above.
        return 0;
    }
    // A sequence cut off by the end of the text is invalid. Testing this first keeps the loop
    // below from reading past the end.
    if (i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((at(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits. For E2 82 AC the value goes from 0x2 to 0x82 to
        // 0x20AC, the euro sign.
        value = (value << 6) | (at(i + k) & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 would decode to 0, ED A0 80 to the
    // surrogate 0xD800, and F4 90 80 80 to 0x110000, past the last code point.
    const bool overlong = (n == 3 && value < 0x800) || (n == 4 && value < 0x10000);
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    if (overlong || surrogate || value > 0x10FFFF) return 0;
    return n;
}

std::string hex_of(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char ch : bytes) {
        // Without the unsigned cast, a byte above 0x7F could shift to a negative value and index
        // outside digits. 0xE9 gives "e9".
        const auto b = static_cast<unsigned char>(ch);
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

}  // namespace

const char* kind_name(std::int32_t kind) { return names_of(kind).name; }

const char* kind_key(std::int32_t kind) { return names_of(kind).key; }

std::string utf8_text(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8_length(text, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Moves on by a single byte, so a valid sequence right after a bad byte is still
            // found. A text ending in the cut-off pair E2 82 yields two replacement characters,
            // one for each byte.
            ++i;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

// Stops at the first bad byte; an empty text is valid.
bool valid_utf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8_length(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const char ch = text[i];
        const auto byte = static_cast<unsigned char>(ch);
        // Validity is settled before any escaping, so the branches below see only whole sequences.
        // The characters they escape are all ASCII with n equal to 1, which lets the shared step
        // at the end of the loop serve every branch.
        const std::size_t n = utf8_length(text, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD for a byte that starts no valid sequence
            ++i;
            continue;
        }
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (ch == '\n') {
            out += "\\n";
        } else if (ch == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out.append(text, i, n);
        }
        i += n;
    }
    return out + "\"";
}

std::string float_json(float value) {
    // JSON has no literal for NaN or the infinities, and to_chars would write words that make the
    // document unparsable, so both are handled before it.
    if (std::isnan(value)) return "null";
    if (std::isinf(value)) return value > 0 ? "1e999" : "-1e999";  // read back as infinities
    char text[40];
    // Widening to double first makes the digits those of the exact stored value: 0.1f is written
    // as 0.10000000149011612, not 0.1. The shortest form of a double fits easily in 40 characters.
    // to_chars writes no terminating zero, hence the string built from the end pointer.
    const auto done = std::to_chars(text, text + sizeof text, static_cast<double>(value));
    return std::string(text, done.ptr);
}

std::string dpi_json(double dpi) {
    // Whole numbers as they are; an image's own resolution to a tenth.
    char text[40];
    // Rounding comes before the choice of format, so a value that rounds to a whole number loses
    // its decimal: 299.97 becomes 300 and prints as "300", while 72.27 prints as "72.3".
    const double tenth = std::round(dpi * 10) / 10;
    std::snprintf(text, sizeof text, tenth == std::round(tenth) ? "%.0f" : "%.1f", tenth);
    return text;
}

// A negative impulse_count is written as the number it is; print_text words the same case as "not
// counted".
std::string scores_json(const VelmoraScores& s) {
    return "{\"blur_variance\": " + float_json(s.blur_variance) +
           ", \"impulse_count\": " + std::to_string(s.impulse_count) +
           ", \"dark_blocks\": " + std::to_string(s.dark_blocks) +
           ", \"bright_blocks\": " + std::to_string(s.bright_blocks) +
           ", \"dark_pixels\": " + std::to_string(s.dark_pixels) +
           ", \"bright_pixels\": " + std::to_string(s.bright_pixels) + "}";
}

std::string settings_json(const VelmoraSettings& s) {
    return "{\"blur_threshold\": " + float_json(s.blur_threshold) +
           ", \"impulse_low\": " + std::to_string(s.impulse_low) +
           ", \"impulse_high\": " + std::to_string(s.impulse_high) +
           ", \"dark_threshold\": " + std::to_string(s.dark_threshold) +
           ", \"dark_block\": " + std::to_string(s.dark_block) +
           ", \"bright_threshold\": " + std::to_string(s.bright_threshold) +
           ", \"bright_block\": " + std::to_string(s.bright_block) + "}";
}

std::vector<DefectRecord> outlined(const FileReport& report) {
    std::vector<DefectRecord> marks = report.records;
    marks.insert(marks.end(), report.verdict.findings.begin(), report.verdict.findings.end());
    return marks;
}

std::string terminal_safe(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // In UTF-8 the C1 controls are two bytes, C2 followed by 80 to 9F. The bounds test comes
        // before the reads of the second byte, so a C2 at the very end is copied as it stands.
        const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (byte < 0x20 || byte == 0x7F || c1) {
            // For a C1 pair the increment also consumes the second byte, so C2 9B comes out as the
            // single escape \x9b.
            const unsigned code = c1 ? static_cast<unsigned char>(text[++i]) : byte;
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", code);
            out += escaped;
        } else if (text[i] == '\\') {
            // Doubling keeps a name that really contains the characters \x1b distinct from an
            // escaped control byte.
            out += "\\\\";
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string page_label(const FileReport& report) {
    const std::string path = terminal_safe(report.path);
    if (report.pages > 1 && report.page > 0) return path + " page " + std::to_string(report.page);
    return path;
}

void print_text(std::FILE* out, const FileReport& report,
                const VelmoraAssessSettings& assess_settings) {
    if (!report.error.empty()) return;  // already reported on standard error
    // Counts only the detectors' records. The verdict's findings are listed further down but not
    // included, so a page headed "no defects" can still show finding lines.
    const std::size_t n = report.records.size();
    std::fprintf(out, "%s: %d x %d pixels, ", page_label(report).c_str(), report.cols, report.rows);
    if (n == 0) {
        std::fputs("no defects\n", out);
    } else {
        std::fprintf(out, "%zu defect%s\n", n, n == 1 ? "" : "s");
    }
    // The scores: blur variance, ink (dark pixels) and bright shares of the page, specks.
    const VelmoraScores& s = report.scores;
    // The cast applies before the multiplication, so the product is computed in double and cannot
    // overflow a 32-bit integer on a large page.
    const double pixels = static_cast<double>(report.rows) * report.cols;
    std::fputs("  scores         blur variance ", out);
    if (std::isnan(s.blur_variance)) {
        std::fputs("not measured", out);
    } else {
        std::fprintf(out, "%.1f", static_cast<double>(s.blur_variance));
    }
    std::fprintf(out, ", ink %.2f %%, bright %.2f %%, specks ",
                 100.0 * static_cast<double>(s.dark_pixels) / pixels,
                 100.0 * static_cast<double>(s.bright_pixels) / pixels);
    if (s.impulse_count < 0) {
        std::fputs("not counted\n", out);
    } else {
        std::fprintf(out, "%d\n", s.impulse_count);
    }
    // A size of zero stands for a page without an assessment; the verdict and measures lines are
    // then left out. page_json uses the same test.
    if (report.verdict.assessment.size != 0) {
        std::fprintf(out, "  verdict        %s\n",
                     verdict_text(report.verdict.assessment, assess_settings).c_str());
        print_measures_text(out, report.verdict.assessment);
    }
    for (const DefectRecord& r : report.records) {
        std::fprintf(out, "  %-14s x=%d y=%d width=%d height=%d\n", kind_name(r.kind), r.x, r.y,
                     r.width, r.height);
    }
    for (const DefectRecord& r : report.verdict.findings) {
        std::fprintf(out, "  %-14s x=%d y=%d width=%d height=%d\n", kind_name(r.kind), r.x, r.y,
                     r.width, r.height);
    }
    if (!report.annotated.empty())
        std::fprintf(out, "  annotated: %s\n", terminal_safe(report.annotated).c_str());
}

void print_text_summary(std::FILE* out, const RunCounts& counts) {
    // The counts are unsigned, so a page must not be counted both as defective and as not checked,
    // or the difference could wrap to a huge number. With 10 pages, 3 defective and 1 not checked,
    // 6 are clean.
    const std::size_t clean = counts.pages - counts.with_defects - counts.not_checked;
    // With equal counts the number of pages would only repeat the number of files, so the shorter
    // wording is used.
    if (counts.pages == counts.files) {
        std::fprintf(out, "%zu file%s: %zu with defects, %zu clean, %zu not checked", counts.files,
                     counts.files == 1 ? "" : "s", counts.with_defects, clean, counts.not_checked);
    } else {
        std::fprintf(out, "%zu pages in %zu file%s: %zu with defects, %zu clean, %zu not checked",
                     counts.pages, counts.files, counts.files == 1 ? "" : "s", counts.with_defects,
                     clean, counts.not_checked);
    }
    std::fprintf(out, "; %zu ready, %zu to retake", counts.ready, counts.retake);
    if (counts.skipped > 0) {
        std::fprintf(out, "; %zu file%s skipped (not images)", counts.skipped,
                     counts.skipped == 1 ? "" : "s");
    }
    std::fputc('\n', out);
}

std::string page_json(const FileReport& report, bool one_line,
                      const VelmoraAssessSettings& assess_settings) {
    std::string j = "{\"path\": " + json_string(report.path);
    // json_string replaces invalid bytes and so loses the real name; the hex form lets a program
    // recover the path exactly.
    if (!valid_utf8(report.path)) j += ", \"path_hex\": \"" + hex_of(report.path) + "\"";
    if (report.page > 0) j += ", \"page\": " + std::to_string(report.page);
    // A failed page ends here, so readers must look for "error" before expecting sizes, records or
    // scores.
    if (!report.error.empty()) return j + ", \"error\": " + json_string(report.error) + "}";
    j += ", \"rows\": " + std::to_string(report.rows) +
         ", \"cols\": " + std::to_string(report.cols) +
         ", \"channels\": " + std::to_string(report.channels);
    if (report.origin.pdf) {
        j += std::string(", \"source\": \"") + (report.origin.rendered ? "rendered" : "image") +
             "\", \"dpi\": " + dpi_json(report.origin.dpi);
    }
    if (!report.annotated.empty()) j += ", \"annotated\": " + json_string(report.annotated);
    j += ", \"records\": [";
    const char* const record_start = one_line ? "" : "\n      ";
    for (std::size_t i = 0; i < report.records.size(); ++i) {
        const DefectRecord& r = report.records[i];
        // The fixed text, the longest key and five integers of up to 11 characters stay below 140
        // characters, so nothing is truncated. A much longer key in the table would need this
        // checked again.
        char record[200];
        std::snprintf(record, sizeof record,
                      "%s%s{\"kind\": \"%s\", \"code\": %d, \"x\": %d, \"y\": %d, "
                      "\"width\": %d, \"height\": %d}",
                      i == 0 ? "" : (one_line ? ", " : ","), record_start, kind_key(r.kind), r.kind,
                      r.x, r.y, r.width, r.height);
        j += record;
    }
    // An empty list closes on the same line as "[]", and one-line output must hold no line break,
    // since in JSON Lines a break ends the entry.
    j += report.records.empty() || one_line ? "]" : "\n    ]";
    j += ", \"scores\": " + scores_json(report.scores);
    const PageVerdict& verdict = report.verdict;
    if (verdict.assessment.size != 0) {
        j += ", \"verdict\": " + verdict_json(verdict.assessment, assess_settings) +
             ", \"measures\": " + measures_json(verdict.assessment) +
             ", \"findings\": " + findings_json(verdict.findings, one_line);
    }
    return j + "}";
}

// Writes the opening at once and leaves the "files" array open, so the skipped count must be final
// beforehand and the document is complete only after finish. mode_json is inserted unescaped and
// must already be valid JSON. The stream stays the caller's: it must outlive the writer, which
// does not close it.
JsonWriter::JsonWriter(std::FILE* out, const std::string& mode_json,
                       const VelmoraSettings& settings, std::int32_t dpi, std::size_t skipped,
                       const VelmoraAssessSettings& assess_settings)
    : out_(out), assess_settings_(assess_settings) {
    std::fprintf(out_,
                 "{\n  \"tool\": \"velmora-ocr\",\n  \"version\": \"%s\",\n  \"mode\": %s,\n"
                 "  \"settings\": %s,\n  \"assess_settings\": %s,\n  \"dpi\": %d,\n"
                 "  \"dpi_forced\": %s,\n  \"skipped\": %zu,\n  \"files\": [",
                 VELMORA_TOOL_VERSION, mode_json.c_str(), settings_json(settings).c_str(),
                 assess_settings_json(assess_settings).c_str(),
                 dpi == automatic_dpi ? default_dpi : dpi, dpi == automatic_dpi ? "false" : "true",
                 skipped);
}

void JsonWriter::add(const FileReport& report) {
    // The comma goes before each entry except the first, because while streaming it is not known
    // whether another page will follow.
    std::fputs(first_ ? "\n    " : ",\n    ", out_);
    first_ = false;
    std::fputs(page_json(report, false, assess_settings_).c_str(), out_);
}

void JsonWriter::finish(const RunCounts& counts) {
    // If add was never called, first_ is still true and the array closes as "[]". Call this once,
    // after the last add, since it also closes the outer object.
    std::fputs(first_ ? "],\n" : "\n  ],\n", out_);
    std::fprintf(out_, "  \"summary\": %s\n}\n", summary_json(counts).c_str());
}

std::string summary_json(const RunCounts& counts) {
    // The same difference as in print_text_summary, with the same condition on the counts; change
    // both together so text and JSON agree.
    const std::size_t clean = counts.pages - counts.with_defects - counts.not_checked;
    return "{\"files\": " + std::to_string(counts.files) +
           ", \"pages\": " + std::to_string(counts.pages) +
           ", \"with_defects\": " + std::to_string(counts.with_defects) +
           ", \"clean\": " + std::to_string(clean) +
           ", \"not_checked\": " + std::to_string(counts.not_checked) +
           ", \"skipped\": " + std::to_string(counts.skipped) +
           ", \"ready\": " + std::to_string(counts.ready) +
           ", \"retake\": " + std::to_string(counts.retake) + "}";
}

}  // namespace velmora::cli
