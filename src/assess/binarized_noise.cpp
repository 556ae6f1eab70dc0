// What a global binarization makes of the noise around the text: the clear pixels of the
// characters' boxes (inside a stroke or on the paper) that a threshold midway between ink and
// paper puts on the other side than the mean of a stroke-wide box around them does, over the
// sampled rows; and that share per pixel of stroke width, since a flipped pixel takes less of a
// wider stroke.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "assess/text_ops.h"
#include "assess/tiles.h"

namespace velmora {
namespace assess {
namespace {

// Paper this close to the ink leaves no threshold between them (as for the ink threshold).
constexpr int min_contrast = 8;

// A span of columns of one row, inclusive.
struct Span {
    long first;
    long last;
};

// The disjoint spans, in column order, that the boxes crossing row r cover, clipped to
// [low, high].
void covered_spans(const std::vector<const InkComponent*>& active, long r, long low, long high,
                   std::vector<Span>& spans) {
    spans.clear();
    for (const InkComponent* c : active) {
        if (c->top > r || c->bottom < r) continue;
        const long first = std::max<long>(low, c->left), last = std::min<long>(high, c->right);
        if (first <= last) spans.push_back(Span{first, last});
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
        return a.first < b.first || (a.first == b.first && a.last < b.last);
    });
    std::size_t kept = 0;
    for (const Span& s : spans) {
        if (kept > 0 && s.first <= spans[kept - 1].last + 1) {
            spans[kept - 1].last = std::max(spans[kept - 1].last, s.last);
        } else {
            spans[kept++] = s;
        }
    }
    spans.resize(kept);
}

}  // namespace

long binarized_noise_radius(float height) {
    return std::max(1L, static_cast<long>(height / 24.0f));
}

BinarizedNoise binarized_noise(const GrayImage& gray, const Levels& levels,
                               const std::vector<InkComponent>& characters, float height) {
    BinarizedNoise out;
    const long rows = gray.nr(), cols = gray.nc();
    const int ink = static_cast<int>(levels.ink), paper = static_cast<int>(levels.paper);
    if (characters.empty() || paper - ink < min_contrast) return out;
    const long radius = binarized_noise_radius(height);
    const long side = 2 * radius + 1;
    if (rows < side || cols < side) return out;
    // Ink below the midway threshold; the box mean below it is sum < threshold * side^2.
    const int threshold = (ink + paper + 1) / 2;
    const std::int64_t box_threshold = static_cast<std::int64_t>(threshold) * side * side;
    // A pixel counts where its box mean lies a quarter of the contrast or more from the
    // threshold: inside a stroke or on the paper beside it, not on the edges, whose pixels a
    // clean page's anti-aliasing already puts on either side.
    const std::int64_t margin = static_cast<std::int64_t>((paper - ink) / 4) * side * side;

    // The characters by their top row, ties in their order (std::sort, not std::stable_sort,
    // whose buffer falls back silently when memory runs out), entering the active set as the
    // sampled rows reach them and leaving it once past their bottom.
    std::vector<const InkComponent*> order;
    order.reserve(characters.size());
    for (const InkComponent& c : characters) order.push_back(&c);
    std::sort(order.begin(), order.end(), [](const InkComponent* a, const InkComponent* b) {
        return a->top < b->top || (a->top == b->top && a < b);
    });
    std::vector<const InkComponent*> active;
    std::size_t next = 0;
    std::vector<Span> spans;
    std::vector<std::int32_t> column_sums(static_cast<std::size_t>(cols));
    std::int64_t counted = 0, flips = 0, reference_ink = 0, runs = 0;
    const long step = row_step(rows, cols);
    for (long k = 0, r = 0; (r = sampled_row(k, step)) < rows; ++k) {
        if (r < radius || r + radius >= rows) continue;
        while (next < order.size() && order[next]->top <= r) active.push_back(order[next++]);
        active.erase(std::remove_if(active.begin(), active.end(),
                                    [r](const InkComponent* c) { return c->bottom < r; }),
                     active.end());
        covered_spans(active, r, radius, cols - 1 - radius, spans);
        const unsigned char* g = &gray[r][0];
        for (const Span& s : spans) {
            // Column sums over the box's rows for every column any box of the span reads.
            for (long c = s.first - radius; c <= s.last + radius; ++c) {
                std::int32_t sum = 0;
                for (long d = r - radius; d <= r + radius; ++d) sum += gray[d][c];
                column_sums[static_cast<std::size_t>(c)] = sum;
            }
            std::int64_t box = 0;
            for (long c = s.first - radius; c <= s.first + radius; ++c) {
                box += column_sums[static_cast<std::size_t>(c)];
            }
            bool before = false;
            for (long c = s.first;; ++c) {
                const bool reference = box < box_threshold;
                const bool sure = box <= box_threshold - margin || box >= box_threshold + margin;
                const bool raw = g[c] < threshold;
                flips += sure && raw != reference;
                counted += sure;
                reference_ink += reference;
                runs += reference && !before;
                before = reference;
                if (c == s.last) break;
                box += column_sums[static_cast<std::size_t>(c + radius + 1)] -
                       column_sums[static_cast<std::size_t>(c - radius)];
            }
        }
    }
    if (counted == 0) return out;
    out.flip_fraction =
        static_cast<float>(static_cast<double>(flips) / static_cast<double>(counted));
    out.stroke_width_px =
        runs == 0
            ? 0.0f
            : static_cast<float>(static_cast<double>(reference_ink) / static_cast<double>(runs));
    out.value = out.flip_fraction / std::max(1.0f, out.stroke_width_px);
    return out;
}

}  // namespace assess
}  // namespace velmora
