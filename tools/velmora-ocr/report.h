// What velmora-ocr found in each file, printed as text lines or as one JSON document.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "velmora_ocr_core.h"

namespace velmora::cli {

struct FileReport {
    std::string path;
    std::string error;  // non-empty: the file could not be checked, for this reason
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    std::int32_t channels = 0;
    std::vector<DefectRecord> records;
    std::string annotated;  // the annotated copy written, if any
};

// Kind names: for people ("impulse noise") and as JSON values ("impulse_noise").
const char* kind_name(std::int32_t kind);
const char* kind_key(std::int32_t kind);

// Text: one header line per file, then one indented line per defect.
void print_text(std::FILE* out, const FileReport& report);
// The closing line of a run over several files.
struct RunCounts {
    std::size_t files = 0;
    std::size_t with_defects = 0;
    std::size_t not_checked = 0;
};
void print_text_summary(std::FILE* out, const RunCounts& counts);

// JSON, streamed: the opening, one entry per file as it is checked, the
// closing. Keys are stable; the README lists them.
class JsonWriter {
  public:
    JsonWriter(std::FILE* out, std::int32_t mode);
    void add(const FileReport& report);
    void finish();

  private:
    std::FILE* out_;
    bool first_ = true;
};

}  // namespace velmora::cli
