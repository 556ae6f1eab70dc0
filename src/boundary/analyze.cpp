// The exported analysis entry point, the settings defaults and the check of a host's settings.
#include <cstdint>

#include "boundary/detect_buffer.h"
#include "boundary/read_settings.h"
#include "boundary/status.h"
#include "velmora_ocr_core.h"

// The values come from a default-constructed DetectSettings, so a default changed there reaches
// callers without an edit here, while a new field needs its own line. settings is written
// unconditionally and must not be null.
extern "C" void velmora_default_settings(VelmoraSettings* settings) {
    const velmora::DetectSettings d;
    settings->size = sizeof(VelmoraSettings);
    settings->blur_threshold = d.blur_threshold;
    settings->impulse_low = d.impulse_low;
    settings->impulse_high = d.impulse_high;
    settings->dark_threshold = d.dark_threshold;
    settings->dark_block = static_cast<int32_t>(d.dark_block);
    settings->bright_threshold = d.bright_threshold;
    settings->bright_block = static_cast<int32_t>(d.bright_block);
}

// The work runs inside the callable given to status_of, whose result is the return value. records
// and defect_count must not be null. On success the released block belongs to the caller through
// *records.
extern "C" int32_t try_analyze(int32_t mode, const unsigned char* data, int32_t rows, int32_t cols,
                               int32_t bytes_per_pixel, const VelmoraSettings* settings,
                               DefectRecord** records, int32_t* defect_count,
                               VelmoraScores* scores) {
    return velmora::status_of([&] {
        const velmora::DetectSettings chosen = velmora::read_settings(settings);
        // A null scores tells the analysis that no scores are wanted.
        velmora::Analysis found = velmora::analyze_buffer(mode, data, rows, cols, bytes_per_pixel,
                                                          chosen, scores != nullptr);
        // Nothing below can throw: the out-pointers are written only on success.
        *defect_count = static_cast<int32_t>(found.block.count);
        *records = reinterpret_cast<DefectRecord*>(found.block.bytes.release());
        // Called for a null scores too, so write_scores has to keep accepting one.
        velmora::write_scores(found.scores, scores);
    });
}

// Either text pointer may be null when the caller needs only the returned field.
extern "C" int32_t velmora_check_settings(const VelmoraSettings* settings, const char** field_name,
                                          const char** accepted) {
    // Null settings are not examined: they report the same default-constructed RefusedSetting
    // values.
    const velmora::RefusedSetting refused =
        settings == nullptr ? velmora::RefusedSetting{} : velmora::first_refused_setting(*settings);
    if (field_name != nullptr) *field_name = refused.name;
    if (accepted != nullptr) *accepted = refused.accepted;
    return refused.field;
}
