// The exported readiness check, its defaults, and the reasons in words.
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "assess/advice.h"
#include "assess/verdict.h"
#include "boundary/assess_buffer.h"
#include "boundary/flatten_defects.h"
#include "boundary/status.h"
#include "velmora_ocr_core.h"

// C entry points that check raw arguments, pass the work to the assess namespace and report
// failure as a status, a null key or -1. Settings filled by a defaults call can go into
// try_assess, which judges the page and writes an assessment and, on request, a block of findings.
// That assessment, with the same settings, can then be given to velmora_reason_advice to put one
// of its reasons into words. No state is kept here between calls, so the caller carries both
// structs from one to the next.
extern "C" void velmora_default_assess_settings(VelmoraAssessSettings* settings) {
    *settings = velmora::assess::default_assess_settings();
}

extern "C" int32_t velmora_default_assess_settings_for(int32_t engine,
                                                       VelmoraAssessSettings* settings) {
    // A null key marks an engine outside the known ones, which default_assess_settings requires to
    // be ruled out first; *settings then stays untouched.
    if (settings == nullptr || velmora::assess::engine_key(engine) == nullptr) {
        return VELMORA_STATUS_INVALID_ARGUMENT;
    }
    *settings = velmora::assess::default_assess_settings(engine);
    return VELMORA_STATUS_OK;
}

extern "C" const char* velmora_engine_key(int32_t engine) {
    return velmora::assess::engine_key(engine);
}

extern "C" int32_t try_assess(const unsigned char* data, int32_t rows, int32_t cols,
                              int32_t bytes_per_pixel, const VelmoraAssessSettings* settings,
                              VelmoraAssessment* assessment, DefectRecord** findings,
                              int32_t* finding_count) {
    return velmora::status_of([&] {
        const VelmoraAssessSettings chosen = velmora::read_assess_settings(settings);
        if (assessment == nullptr) throw std::invalid_argument("assessment must not be null");
        // The size is read from the caller's own struct, so it must be set before the call.
        if (assessment->size < VELMORA_ASSESSMENT_SIZE_VERDICT) {
            throw std::invalid_argument("assessment.size must be at least 16");
        }
        // Null findings skips the flattening, and finding_count is then left unwritten even if
        // given.
        if (findings != nullptr && finding_count == nullptr) {
            throw std::invalid_argument("finding_count must not be null when findings is not");
        }
        const velmora::GrayImage gray =
            velmora::gray_from_buffer(data, rows, cols, bytes_per_pixel);
        const velmora::assess::PageAssessment page = velmora::assess::assess_page(gray, chosen);
        velmora::DefectBlock block;
        if (findings != nullptr) block = velmora::flatten_defects(page.findings);
        // Nothing below can throw: the out-pointers are written only on success.
        velmora::write_assessment(page.assessment, assessment);
        // release() gives up the block's ownership, so the records outlive this call and belong to
        // the caller.
        if (findings != nullptr) {
            *finding_count = static_cast<int32_t>(block.count);
            *findings = reinterpret_cast<DefectRecord*>(block.bytes.release());
        }
    });
}

extern "C" const char* velmora_reason_key(int32_t reason) {
    return velmora::assess::reason_key(reason);
}

extern "C" int32_t velmora_reason_advice(int32_t reason, const VelmoraAssessment* assessment,
                                         const VelmoraAssessSettings* settings, char* text,
                                         int32_t capacity) {
    if (assessment == nullptr || velmora::assess::reason_key(reason) == nullptr) return -1;
    try {
        // The assessment is read within its size; fields beyond it count as 0.
        VelmoraAssessment known{};
        const std::size_t size = assessment->size < sizeof known ? assessment->size : sizeof known;
        std::memcpy(&known, assessment, size);
        const VelmoraAssessSettings chosen = velmora::read_assess_settings(settings);
        const std::string sentence = velmora::assess::reason_advice(reason, known, chosen);
        const std::int32_t length = static_cast<std::int32_t>(sentence.size());
        if (text != nullptr && capacity > 0) {
            // One byte is kept for the terminator: with capacity 10, a 25-byte sentence starts at
            // kept = 9. If byte 9 is a UTF-8 continuation byte, kept moves back to that
            // character's lead byte, dropping the whole character.
            std::size_t kept = sentence.size() < static_cast<std::size_t>(capacity)
                                   ? sentence.size()
                                   : static_cast<std::size_t>(capacity) - 1;
            // A cut sentence ends before a character, not within its UTF-8 bytes.
            while (kept > 0 && kept < sentence.size() &&
                   (static_cast<unsigned char>(sentence[kept]) & 0xC0) == 0x80) {
                --kept;
            }
            std::memcpy(text, sentence.data(), kept);
            text[kept] = '\0';
        }
        // The full length even when the text was cut, so a call with null text or capacity 0
        // measures the buffer needed: length + 1.
        return length;
    } catch (...) {
        // No exception may cross the C boundary.
        return -1;
    }
}
