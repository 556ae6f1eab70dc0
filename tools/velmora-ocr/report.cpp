// Prints check results: aligned text for people, JSON with fixed keys for programs.
#include "report.h"

namespace velmora::cli {
namespace {

void print_json_string(std::FILE* out, const std::string& text) {
    std::fputc('"', out);
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            std::fprintf(out, "\\%c", ch);
        } else if (ch == '\n') {
            std::fputs("\\n", out);
        } else if (ch == '\t') {
            std::fputs("\\t", out);
        } else if (byte < 0x20) {
            std::fprintf(out, "\\u%04x", byte);
        } else {
            std::fputc(ch, out);
        }
    }
    std::fputc('"', out);
}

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
};

constexpr KindNames unknown_kind{0, "unknown", "unknown"};

const KindNames& names_of(std::int32_t kind) {
    for (const KindNames& k : kind_names) {
        if (k.kind == kind) return k;
    }
    return unknown_kind;
}

}  // namespace

const char* kind_name(std::int32_t kind) { return names_of(kind).name; }

const char* kind_key(std::int32_t kind) { return names_of(kind).key; }

void print_text(std::FILE* out, const FileReport& report) {
    if (!report.error.empty()) return;  // already reported on standard error
    const std::size_t n = report.records.size();
    std::fprintf(out, "%s: %d x %d pixels, ", report.path.c_str(), report.cols, report.rows);
    if (n == 0) {
        std::fputs("no defects\n", out);
    } else {
        std::fprintf(out, "%zu defect%s\n", n, n == 1 ? "" : "s");
    }
    for (const DefectRecord& r : report.records) {
        std::fprintf(out, "  %-14s x=%d y=%d width=%d height=%d\n", kind_name(r.kind), r.x, r.y,
                     r.width, r.height);
    }
    if (!report.annotated.empty()) std::fprintf(out, "  annotated: %s\n", report.annotated.c_str());
}

void print_text_summary(std::FILE* out, const RunCounts& counts) {
    std::fprintf(out, "%zu file%s: %zu with defects, %zu clean, %zu not checked\n", counts.files,
                 counts.files == 1 ? "" : "s", counts.with_defects,
                 counts.files - counts.with_defects - counts.not_checked, counts.not_checked);
}

JsonWriter::JsonWriter(std::FILE* out, std::int32_t mode) : out_(out) {
    std::fprintf(out_,
                 "{\n  \"tool\": \"velmora-ocr\",\n  \"version\": \"%s\",\n  \"mode\": %d,\n"
                 "  \"files\": [",
                 VELMORA_TOOL_VERSION, mode);
}

void JsonWriter::add(const FileReport& report) {
    std::fputs(first_ ? "\n    {\"path\": " : ",\n    {\"path\": ", out_);
    first_ = false;
    print_json_string(out_, report.path);
    if (!report.error.empty()) {
        std::fputs(", \"error\": ", out_);
        print_json_string(out_, report.error);
        std::fputs("}", out_);
        return;
    }
    std::fprintf(out_, ", \"rows\": %d, \"cols\": %d, \"channels\": %d", report.rows, report.cols,
                 report.channels);
    if (!report.annotated.empty()) {
        std::fputs(", \"annotated\": ", out_);
        print_json_string(out_, report.annotated);
    }
    std::fputs(", \"records\": [", out_);
    for (std::size_t i = 0; i < report.records.size(); ++i) {
        const DefectRecord& r = report.records[i];
        std::fprintf(out_,
                     "%s\n      {\"kind\": \"%s\", \"code\": %d, \"x\": %d, \"y\": %d, "
                     "\"width\": %d, \"height\": %d}",
                     i == 0 ? "" : ",", kind_key(r.kind), r.kind, r.x, r.y, r.width, r.height);
    }
    std::fputs(report.records.empty() ? "]}" : "\n    ]}", out_);
}

void JsonWriter::finish() { std::fputs(first_ ? "]\n}\n" : "\n  ]\n}\n", out_); }

}  // namespace velmora::cli
