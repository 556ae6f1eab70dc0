// The host's VelmoraSettings and VelmoraScores, checked and converted at the boundary.
#pragma once

#include <cstdint>

#include "detect/settings.h"
#include "velmora_ocr_core.h"

namespace velmora {

// The first field of the host's settings that read_settings refuses: its number (a
// VELMORA_SETTING_* code, VELMORA_SETTING_NONE when all are accepted), its name in the header
// and the values it takes.
struct RefusedSetting {
    std::int32_t field = VELMORA_SETTING_NONE;
    const char* name = nullptr;
    const char* accepted = nullptr;
};
RefusedSetting first_refused_setting(const VelmoraSettings& settings) noexcept;

// ensures: the defaults for a null pointer, else the host's fields.
// throws: std::invalid_argument naming the field when size is below the first version of the
//   struct, blur_threshold is NaN, a threshold lies outside the range where it still tells gray
//   values apart (impulse_low, dark_threshold, bright_threshold 0..256, impulse_high -1..255),
//   or a block side is below 1. Reads nothing beyond the first version's fields.
DetectSettings read_settings(const VelmoraSettings* settings);

// ensures: writes each field of scores that lies wholly within scores->size; a null pointer
//   writes nothing.
void write_scores(const DetectScores& from, VelmoraScores* scores) noexcept;

}  // namespace velmora
