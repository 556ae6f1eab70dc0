// Checks a host's settings field by field and writes the scores that fit the host's struct.
#include "boundary/read_settings.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>

namespace velmora {
namespace {

int in_range(const char* name, std::int32_t value, std::int32_t low, std::int32_t high) {
    if (value < low || value > high) {
        throw std::invalid_argument(std::string("settings.") + name + " must be " +
                                    std::to_string(low) + " to " + std::to_string(high) + ", not " +
                                    std::to_string(value));
    }
    return value;
}

long block_side(const char* name, std::int32_t value) {
    if (value < 1) {
        throw std::invalid_argument(std::string("settings.") + name + " must be 1 or more, not " +
                                    std::to_string(value));
    }
    return value;
}

// Copies the field at `offset` when it lies wholly within the host's `size` bytes.
template <typename Field>
void put(VelmoraScores* scores, std::size_t offset, Field value) noexcept {
    if (offset + sizeof(Field) <= scores->size) {
        std::memcpy(reinterpret_cast<unsigned char*>(scores) + offset, &value, sizeof value);
    }
}

}  // namespace

DetectSettings read_settings(const VelmoraSettings* settings) {
    DetectSettings out;
    if (settings == nullptr) return out;
    if (settings->size < VELMORA_SETTINGS_SIZE_V1) {
        throw std::invalid_argument("settings.size must be at least " +
                                    std::to_string(VELMORA_SETTINGS_SIZE_V1) + ", not " +
                                    std::to_string(settings->size));
    }
    if (std::isnan(settings->blur_threshold)) {
        throw std::invalid_argument("settings.blur_threshold must not be NaN");
    }
    out.blur_threshold = settings->blur_threshold;
    out.impulse_low = in_range("impulse_low", settings->impulse_low, 0, 256);
    out.impulse_high = in_range("impulse_high", settings->impulse_high, -1, 255);
    out.dark_threshold = in_range("dark_threshold", settings->dark_threshold, 0, 256);
    out.dark_block = block_side("dark_block", settings->dark_block);
    out.bright_threshold = in_range("bright_threshold", settings->bright_threshold, 0, 256);
    out.bright_block = block_side("bright_block", settings->bright_block);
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
