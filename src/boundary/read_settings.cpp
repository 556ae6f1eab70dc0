// Checks a host's settings field by field and writes the scores that fit the host's struct.
#include "boundary/read_settings.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace velmora {
namespace {

// Copies the field at `offset` when it lies wholly within the host's `size` bytes.
template <typename Field>
void put(VelmoraScores* scores, std::size_t offset, Field value) noexcept {
    if (offset + sizeof(Field) <= scores->size) {
        std::memcpy(reinterpret_cast<unsigned char*>(scores) + offset, &value, sizeof value);
    }
}

}  // namespace

RefusedSetting first_refused_setting(const VelmoraSettings& s) noexcept {
    // Each field in the struct's order with the values it takes: a threshold where it still
    // tells gray values apart, a block of at least one pixel.
    struct Range {
        std::int32_t field;
        const char* name;
        std::int32_t value, low, high;
        const char* accepted;
    };
    constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max();
    if (s.size < VELMORA_SETTINGS_SIZE_V1) {
        return {VELMORA_SETTING_SIZE, "size", "at least 32 (sizeof(VelmoraSettings))"};
    }
    if (std::isnan(s.blur_threshold)) {
        return {VELMORA_SETTING_BLUR_THRESHOLD, "blur_threshold", "any number but NaN"};
    }
    const Range ranges[] = {
        {VELMORA_SETTING_IMPULSE_LOW, "impulse_low", s.impulse_low, 0, 256, "0 to 256"},
        {VELMORA_SETTING_IMPULSE_HIGH, "impulse_high", s.impulse_high, -1, 255, "-1 to 255"},
        {VELMORA_SETTING_DARK_THRESHOLD, "dark_threshold", s.dark_threshold, 0, 256, "0 to 256"},
        {VELMORA_SETTING_DARK_BLOCK, "dark_block", s.dark_block, 1, most, "1 or more"},
        {VELMORA_SETTING_BRIGHT_THRESHOLD, "bright_threshold", s.bright_threshold, 0, 256,
         "0 to 256"},
        {VELMORA_SETTING_BRIGHT_BLOCK, "bright_block", s.bright_block, 1, most, "1 or more"},
    };
    for (const Range& r : ranges) {
        if (r.value < r.low || r.value > r.high) return {r.field, r.name, r.accepted};
    }
    return {};
}

DetectSettings read_settings(const VelmoraSettings* settings) {
    DetectSettings out;
    if (settings == nullptr) return out;
    const RefusedSetting refused = first_refused_setting(*settings);
    if (refused.field != VELMORA_SETTING_NONE) {
        throw std::invalid_argument(std::string("settings.") + refused.name + " must be " +
                                    refused.accepted);
    }
    out.blur_threshold = settings->blur_threshold;
    out.impulse_low = settings->impulse_low;
    out.impulse_high = settings->impulse_high;
    out.dark_threshold = settings->dark_threshold;
    out.dark_block = settings->dark_block;
    out.bright_threshold = settings->bright_threshold;
    out.bright_block = settings->bright_block;
    return out;
}

void write_scores(const DetectScores& from, VelmoraScores* scores) noexcept {
    if (scores == nullptr) return;
    // The counts fit: no image has 2^31 specks or blocks.
    put(scores, offsetof(VelmoraScores, blur_variance), from.blur_variance);
    put(scores, offsetof(VelmoraScores, impulse_count),
        static_cast<std::int32_t>(from.impulse_count));
    put(scores, offsetof(VelmoraScores, dark_blocks), static_cast<std::int32_t>(from.dark_blocks));
    put(scores, offsetof(VelmoraScores, bright_blocks),
        static_cast<std::int32_t>(from.bright_blocks));
    put(scores, offsetof(VelmoraScores, dark_pixels), from.dark_pixels);
    put(scores, offsetof(VelmoraScores, bright_pixels), from.bright_pixels);
}

}  // namespace velmora
