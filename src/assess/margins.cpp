// The ink-free margins at the four edges, and the edges that cut characters.
#include <algorithm>
#include <vector>

#include "assess/text_ops.h"
#include "velmora_ocr_core.h"

namespace velmora {
namespace assess {
namespace {

// A text component is at most this many text heights high and wide (a few glyphs run together
// by blur); one at least a text height on both sides fills at most this share of its box (a cut
// stem may be solid, a solid square of that size is a piece of a band).
constexpr float max_height_per_text = 2.5f;
constexpr float max_width_per_text = 8.0f;
constexpr float max_fill = 0.9f;

}  // namespace

void text_margins(const std::vector<InkComponent>& characters, float height, long rows, long cols,
                  TextMeasures& measures) {
    for (std::int32_t& m : measures.margin) m = -1;
    measures.text_cutoff_edges = 0;
    measures.cutoff.clear();
    // Characters at least half the text height in one direction: dots, commas and dust of
    // character size are left out, a character cut by an edge still counts. Components larger
    // than a few characters (a dark band along the edge, background around a photographed page,
    // a shadow taken as ink) or solid blocks (a band cut into pieces) are no text: they
    // neither set a margin nor cut text.
    std::vector<const InkComponent*> kept;
    for (const InkComponent& c : characters) {
        const auto h = static_cast<float>(c.height()), w = static_cast<float>(c.width());
        if (2.0f * std::max(h, w) < height) continue;
        if (h > max_height_per_text * height || w > max_width_per_text * height) continue;
        if (std::min(h, w) >= height && static_cast<float>(c.area) > max_fill * h * w) continue;
        kept.push_back(&c);
    }
    if (kept.empty()) return;
    const auto last_col = static_cast<std::int32_t>(cols - 1);
    const auto last_row = static_cast<std::int32_t>(rows - 1);
    std::int32_t left = last_col, top = last_row, right = 0, bottom = 0;
    for (const InkComponent* c : kept) {
        left = std::min(left, c->left);
        top = std::min(top, c->top);
        right = std::max(right, c->right);
        bottom = std::max(bottom, c->bottom);
    }
    measures.margin[0] = left;
    measures.margin[1] = top;
    measures.margin[2] = last_col - right;
    measures.margin[3] = last_row - bottom;
    // Per edge, the box of the characters that touch it: the strip where text is cut.
    const std::uint32_t bits[4] = {VELMORA_EDGE_LEFT, VELMORA_EDGE_TOP, VELMORA_EDGE_RIGHT,
                                   VELMORA_EDGE_BOTTOM};
    for (int edge = 0; edge < 4; ++edge) {
        bool found = false;
        dlib::rectangle strip;
        for (const InkComponent* c : kept) {
            const bool touches = (edge == 0 && c->left == 0) || (edge == 1 && c->top == 0) ||
                                 (edge == 2 && c->right == last_col) ||
                                 (edge == 3 && c->bottom == last_row);
            if (!touches) continue;
            strip += dlib::rectangle(c->left, c->top, c->right, c->bottom);
            found = true;
        }
        if (!found) continue;
        measures.text_cutoff_edges |= bits[edge];
        measures.cutoff.push_back(strip);
    }
}

}  // namespace assess
}  // namespace velmora
