// Fuzz target for try_assess: sizes, stride, pixels and a few thresholds come from the input;
// the assessment is checked against its own invariants (ranges of every measure, the verdict
// agreeing with the reasons, findings inside the image and of the readiness kinds), against a
// verdict-sized call, and against the same page at another stride.
//
// Input: the pixel bytes (repeated to fill the image), then 6 bytes: rows, cols,
// bytes_per_pixel (each int8), flags (bit 0: rows * 2^16, bit 1: cols * 2^16, bit 2:
// bytes_per_pixel * 2^24, bit 3: settings from the next two bytes, bit 4: the deep preset),
// then two setting bytes
// (max_skew_degrees = byte / 4, min_margin_px = byte / 8).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "velmora_ocr_core.h"

namespace {

using namespace velmora::fuzz;

bool in_unit(float v) { return v >= 0.0f && v <= 1.0f; }

void check_assessment(const VelmoraAssessment& a, std::int32_t rows, std::int32_t cols,
                      const VelmoraAssessSettings& s) {
    // Sent back exactly with a reason; ready never below the expected accuracy wanted.
    FUZZ_CHECK(a.ready == (a.reasons == 0 ? 1 : 0));
    FUZZ_CHECK(in_unit(a.score));
    FUZZ_CHECK(a.reasons >> VELMORA_REASON_COUNT == 0);
    if (a.ready) FUZZ_CHECK(a.score >= s.min_expected_accuracy);
    FUZZ_CHECK(a.text_components >= 0);
    if (a.text_components == 0) {
        const std::uint32_t text_only =
            (1u << VELMORA_REASON_BLURRED) | (1u << VELMORA_REASON_MOTION_BLUR) |
            (1u << VELMORA_REASON_TEXT_TOO_SMALL) | (1u << VELMORA_REASON_SKEWED) |
            (1u << VELMORA_REASON_PERSPECTIVE);
        FUZZ_CHECK((a.reasons & text_only) == 0);
        FUZZ_CHECK(a.merged_ink_fraction == 0.0f);
    }
    FUZZ_CHECK(in_unit(a.merged_ink_fraction));
    FUZZ_CHECK(a.text_height_px >= 0.0f && a.sharpness >= 0.0f);
    FUZZ_CHECK(in_unit(a.directional_sharpness));
    FUZZ_CHECK(std::fabs(a.skew_degrees) <= 90.0f);
    FUZZ_CHECK(a.ink_level >= 0.0f && a.ink_level <= a.paper_level && a.paper_level <= 255.0f);
    FUZZ_CHECK(a.contrast == a.paper_level - a.ink_level);
    FUZZ_CHECK(a.noise_sigma >= 0.0f && a.noise_sigma <= 255.0f && a.contrast_to_noise >= 0.0f);
    const std::int32_t margins[4] = {a.margin_left, a.margin_top, a.margin_right, a.margin_bottom};
    const std::int32_t sides[4] = {cols, rows, cols, rows};
    for (int e = 0; e < 4; ++e) FUZZ_CHECK(margins[e] >= -1 && margins[e] <= sides[e]);
    FUZZ_CHECK(a.text_cutoff_edges <= 15u && a.document_cutoff_edges <= 15u);
    FUZZ_CHECK(in_unit(a.lighting_spread) && in_unit(a.glare_fraction) && in_unit(a.dark_fraction));
    FUZZ_CHECK(a.speck_density >= 0.0f && a.speck_density <= 1e6f);
    FUZZ_CHECK(a.stroke_width_px >= 0.0f && in_unit(a.ink_flip_fraction) &&
               in_unit(a.binarized_noise) && a.binarized_noise <= a.ink_flip_fraction);
    // The worst text tiles' contrast is a gray difference; without text it is the page's.
    FUZZ_CHECK(a.tile_contrast_low >= 0.0f && a.tile_contrast_low <= 255.0f);
    FUZZ_CHECK(a.tile_contrast_to_noise_low >= 0.0f && in_unit(a.faint_text_share));
    if (a.text_components == 0) {
        FUZZ_CHECK(a.stroke_width_px == 0.0f && a.ink_flip_fraction == 0.0f &&
                   a.binarized_noise == 0.0f);
        FUZZ_CHECK(a.tile_contrast_low == a.contrast && a.faint_text_share == 0.0f);
    }
}

void check_findings(const DefectRecord* f, std::int32_t count, std::int32_t rows,
                    std::int32_t cols) {
    std::int32_t previous = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const DefectRecord& d = f[i];
        FUZZ_CHECK(d.kind >= VELMORA_DEFECT_GLARE && d.kind <= VELMORA_DEFECT_PERSPECTIVE);
        FUZZ_CHECK(d.kind >= previous);  // grouped by kind, in kind order
        previous = d.kind;
        FUZZ_CHECK(d.x >= 0 && d.y >= 0 && d.width >= 0 && d.height >= 0);
        FUZZ_CHECK(std::int64_t{d.x} + d.width <= cols - 1);
        FUZZ_CHECK(std::int64_t{d.y} + d.height <= rows - 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Input in(data, size, 6);
    if (!in.valid()) return 0;
    CapturedStdout& out = captured_stdout();
    out.clear();
    const std::uint8_t flags = in.byte(3);
    const std::int32_t rows = scaled(in.int8(0), flags & 1);
    const std::int32_t cols = scaled(in.int8(1), flags & 2);
    const std::int32_t bpp = (flags & 4) ? in.int8(2) * (1 << 24) : in.int8(2);
    VelmoraAssessSettings settings;
    velmora_default_assess_settings(&settings);
    if (flags & 16)
        FUZZ_CHECK(velmora_default_assess_settings_for(VELMORA_ENGINE_DEEP, &settings) == 0);
    if (flags & 8) {
        settings.max_skew_degrees = static_cast<float>(in.byte(4)) / 4.0f;  // up to 63.75
        settings.min_margin_px = static_cast<float>(in.byte(5)) / 8.0f;
    }

    VelmoraAssessment a;
    std::memset(&a, 0x5A, sizeof a);
    a.size = sizeof a;
    const bool refused =
        !valid_stride(bpp) || rows < 0 || cols < 0 || block_bytes(rows, cols, bpp) >= limit_bytes;
    if (refused) {
        const VelmoraAssessment untouched = a;
        DefectRecord* findings = reinterpret_cast<DefectRecord*>(&a);
        std::int32_t count = -99;
        FUZZ_CHECK(try_assess(nullptr, rows, cols, bpp, &settings, &a, &findings, &count) ==
                   VELMORA_STATUS_INVALID_ARGUMENT);
        FUZZ_CHECK(std::memcmp(&a, &untouched, sizeof a) == 0);
        FUZZ_CHECK(findings == reinterpret_cast<DefectRecord*>(&a) && count == -99);
        return 0;
    }
    const std::int64_t bytes = std::int64_t{rows} * cols * bpp;
    if (bytes > max_fuzz_bytes) return 0;
    const std::vector<unsigned char> pixels = in.pixels(bytes);
    const unsigned char* px = pixels.empty() ? nullptr : pixels.data();

    DefectRecord* findings = nullptr;
    std::int32_t count = -1;
    FUZZ_CHECK(try_assess(px, rows, cols, bpp, &settings, &a, &findings, &count) ==
               VELMORA_STATUS_OK);
    FUZZ_CHECK(findings != nullptr && count >= 0);
    check_assessment(a, rows, cols, settings);
    check_findings(findings, count, rows, cols);
    release_block(findings);

    // The verdict alone is the same verdict.
    VelmoraAssessment verdict;
    std::memset(&verdict, 0x5A, sizeof verdict);
    verdict.size = VELMORA_ASSESSMENT_SIZE_VERDICT;
    FUZZ_CHECK(try_assess(px, rows, cols, bpp, &settings, &verdict, nullptr, nullptr) ==
               VELMORA_STATUS_OK);
    FUZZ_CHECK(verdict.ready == a.ready && verdict.reasons == a.reasons &&
               std::memcmp(&verdict.score, &a.score, sizeof a.score) == 0);
    FUZZ_CHECK(verdict.text_components == static_cast<std::int32_t>(0x5A5A5A5A));

    // The same gray page at one byte per pixel gives the same assessment.
    if (bpp != 1) {
        std::vector<unsigned char> gray(static_cast<std::size_t>(rows) * cols);
        for (std::size_t i = 0; i < gray.size(); ++i) {
            const unsigned char* p = px + i * static_cast<std::size_t>(bpp);
            gray[i] = static_cast<unsigned char>((p[0] + p[1] + p[2]) / 3);
        }
        VelmoraAssessment g;
        g.size = sizeof g;
        FUZZ_CHECK(try_assess(gray.empty() ? nullptr : gray.data(), rows, cols, 1, &settings, &g,
                              nullptr, nullptr) == VELMORA_STATUS_OK);
        FUZZ_CHECK(std::memcmp(&g, &a, sizeof g) == 0);
    }
    // Every reason has a key and a sentence.
    for (std::int32_t reason = 0; reason < VELMORA_REASON_COUNT; ++reason) {
        FUZZ_CHECK(velmora_reason_key(reason) != nullptr);
        char text[160];
        FUZZ_CHECK(velmora_reason_advice(reason, &a, &settings, text, sizeof text) > 0);
    }
    FUZZ_CHECK(out.equals(""));  // never prints
    return 0;
}
