// The reasons in words: their keys and a sentence with the measure for a person to act on.
#pragma once

#include <cstdint>
#include <string>

#include "velmora_ocr_core.h"

namespace velmora {
namespace assess {

// ensures: the key of a preset engine ("tesseract", "deep"); nullptr for a code out of range.
const char* engine_key(std::int32_t engine);

// ensures: the key of a reason code ("blurred", ...); nullptr for a code out of range.
const char* reason_key(std::int32_t reason);

// requires: 0 <= reason < VELMORA_REASON_COUNT.
// ensures: one English sentence, lower-case first, without a final full stop, giving the
//   measure of the reason from assessment (and the threshold of settings where it helps) and
//   what to do. Numbers are written with a full stop for the decimals whatever the locale;
//   the angle carries the degree sign in UTF-8 (C2 B0), every other character is ASCII.
// throws: std::bad_alloc.
std::string reason_advice(std::int32_t reason, const VelmoraAssessment& assessment,
                          const VelmoraAssessSettings& settings);

}  // namespace assess
}  // namespace velmora
