// The share of the text's ink in solid components a few characters wide: letters that blur ran
// together, their counters filled, into word- or line-sized blobs.
#include <cstdint>
#include <vector>

#include "assess/text_ops.h"

namespace velmora {
namespace assess {
namespace {

// Components from half to three text heights high are text: letters, words and up to a few
// lines run together; lower ones are punctuation, rules and specks, higher ones frames and bands.
constexpr std::int64_t min_height_halves = 1;  // height >= height / 2
constexpr std::int64_t max_height_times = 3;   // height <= 3 height
// Merged: wider than twice the text height (two or three letters at least) and filling more
// than half its box. A clean word's strokes fill about a third of its box, however its letters
// touch; blurred letters run together with their counters filled in.
constexpr std::int64_t min_width_times = 2;
constexpr std::int64_t min_fill_halves = 1;  // area > box / 2

}  // namespace

float merged_ink_fraction(const std::vector<InkComponent>& components, float height) {
    if (!(height > 0.0f)) return 0.0f;
    // Compared in doubles: heights are whole pixels, the text height a float.
    const double text_height = static_cast<double>(height);
    std::int64_t text = 0, merged = 0;
    for (const InkComponent& c : components) {
        const double h = c.height(), w = c.width();
        if (2.0 * h < static_cast<double>(min_height_halves) * text_height ||
            h > static_cast<double>(max_height_times) * text_height) {
            continue;
        }
        text += c.area;
        const std::int64_t box = static_cast<std::int64_t>(c.width()) * c.height();
        if (w > static_cast<double>(min_width_times) * text_height &&
            2 * c.area > min_fill_halves * box) {
            merged += c.area;
        }
    }
    return text > 0 ? static_cast<float>(static_cast<double>(merged) / static_cast<double>(text))
                    : 0.0f;
}

}  // namespace assess
}  // namespace velmora
