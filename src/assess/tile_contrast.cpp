// The contrast of the text per tile of the paper map: the worst tiles and the share of the text
// that is faint, so that a highlight, a shadow or a dim corner over part of the text shows where
// the page-wide contrast is set by the rest.
#include <algorithm>
#include <vector>

#include "assess/light_parts.h"
#include "assess/text_ops.h"
#include "assess/tiles.h"

namespace velmora {
namespace assess {
namespace {

// Rows read in a tile that holds no character.
constexpr long rows_per_tile = 4;

// The darkest pixel of the character's middle row, every `step`-th pixel of it: its strokes'
// core.
int darkest_in_middle_row(const GrayImage& gray, const InkComponent& c, long step) {
    const unsigned char* row = &gray[(c.top + c.bottom) / 2][0];
    unsigned char lo = 255;
    for (long x = c.left; x <= c.right; x += step) lo = std::min(lo, row[x]);
    return lo;
}

// Counts in h the darkest less the brightest of every `step`-th pixel (at most 8 a run) of
// each whole run of `run` pixels of row[left..right].
void count_runs(const unsigned char* row, long left, long right, long run, long step,
                Histogram& h) {
    for (long c = left; c + run - 1 <= right; c += run) {
        unsigned char lo = 255, hi = 0;
        for (long x = c; x < c + run; x += step) {
            lo = std::min(lo, row[x]);
            hi = std::max(hi, row[x]);
        }
        ++h[hi - lo];
    }
}

// The depth of the ink in a tile without characters: over rows_per_tile of its rows (each
// jittered within its band, as the page-wide samples are), cut into runs of `run` pixels (4,
// 8, 16 or 32; every run / 8-th pixel of it read, as strokes are wider), the 90th percentile
// of the runs' darkest less brightest pixel. Within a run the light is even, so a shadow's
// slope over the tile does not count as ink.
int sampled_depth(const GrayImage& gray, long top, long bottom, long left, long right, long run) {
    Histogram h{};
    const long step = std::max(1L, (bottom - top + 1) / rows_per_tile);
    for (long k = 0, r = 0; (r = top + sampled_row(k, step)) <= bottom; ++k) {
        const unsigned char* g = &gray[r][0];
        count_runs(g, left, right, run, std::max(1L, run / 8), h);
    }
    return percentile(h, 9, 10);
}

}  // namespace

TileContrast tile_contrast(const GrayImage& gray, const Levels& levels,
                           const std::vector<InkComponent>& characters, float height) {
    TileContrast out;
    const PaperMap& map = levels.map;
    const long rows = gray.nr(), cols = gray.nc();
    if (characters.empty() || map.tile <= 0 || map.tile_rows != (rows + map.tile - 1) / map.tile ||
        map.tile_cols != (cols + map.tile - 1) / map.tile) {
        return out;
    }
    // Each character's ink, by the tile that holds its box's centre; and the text's area: the
    // characters' boxes together, widened by two text heights (a line or two) on every side.
    std::vector<std::pair<std::int32_t, std::uint8_t>> ink;  // tile, darkest gray
    ink.reserve(characters.size());
    long top = rows, left = cols, bottom = -1, right = -1;
    // A stroke is about a tenth of the text height wide: every height / 16-th pixel meets it.
    const long pixel_step = std::max(1L, static_cast<long>(height / 16.0f));
    for (const InkComponent& c : characters) {
        const long tr = (c.top + c.bottom) / 2 / map.tile, tc = (c.left + c.right) / 2 / map.tile;
        ink.emplace_back(static_cast<std::int32_t>(tr * map.tile_cols + tc),
                         static_cast<std::uint8_t>(darkest_in_middle_row(gray, c, pixel_step)));
        top = std::min<long>(top, c.top);
        left = std::min<long>(left, c.left);
        bottom = std::max<long>(bottom, c.bottom);
        right = std::max<long>(right, c.right);
    }
    std::sort(ink.begin(), ink.end());
    const long widen = static_cast<long>(2.0f * height);
    top = std::max(0L, top - widen) / map.tile;
    left = std::max(0L, left - widen) / map.tile;
    bottom = std::min(rows - 1, bottom + widen) / map.tile;
    right = std::min(cols - 1, right + widen) / map.tile;

    // Runs of about half a text height: the largest of 4, 8, 16 and 32 pixels not above it.
    long run = 4;
    while (run < 32 && static_cast<float>(2 * run) <= 0.5f * height) run *= 2;
    const int depth_floor = std::max(8, static_cast<int>(6.0f * levels.noise_sigma));
    const int lit_level =
        std::max(saturated_level,
                 static_cast<int>(levels.paper + std::max(6.0f, 2.0f * levels.noise_sigma)));
    std::vector<int> contrast;
    std::vector<std::int64_t> area;
    auto next = ink.begin();
    for (long tr = top; tr <= bottom; ++tr) {
        for (long tc = left; tc <= right; ++tc) {
            const std::int32_t at = static_cast<std::int32_t>(tr * map.tile_cols + tc);
            // The characters of this tile: ink is sorted by tile, and tiles are visited in order.
            while (next != ink.end() && next->first < at) ++next;
            auto last = next;
            while (last != ink.end() && last->first == at) ++last;
            if (map.background[at]) {
                next = last;
                continue;
            }
            const long y0 = tr * map.tile, x0 = tc * map.tile;
            const long y1 = std::min(rows, y0 + map.tile) - 1,
                       x1 = std::min(cols, x0 + map.tile) - 1;
            const int paper = map.paper[at];
            int depth;
            if (last != next) {
                // The paper less the median character's darkest pixel (the lower middle of an
                // even count).
                depth = std::max(0, paper - (next + (last - next - 1) / 2)->second);
            } else {
                depth = sampled_depth(gray, y0, y1, x0, x1, run);
                // Blank paper holds no text unless a highlight has washed it out.
                if (depth < depth_floor && paper < lit_level) continue;
            }
            next = last;
            contrast.push_back(depth);
            area.push_back(static_cast<std::int64_t>(y1 - y0 + 1) * (x1 - x0 + 1));
        }
    }
    if (contrast.empty()) return out;
    out.tiles = static_cast<std::int32_t>(contrast.size());
    const float faint_below = 0.5f * (levels.paper - levels.ink);
    std::int64_t all = 0, faint = 0;
    for (std::size_t k = 0; k < contrast.size(); ++k) {
        all += area[k];
        if (static_cast<float>(contrast[k]) < faint_below) faint += area[k];
    }
    out.faint_share = static_cast<float>(static_cast<double>(faint) / static_cast<double>(all));
    const std::size_t rank = (contrast.size() + 9) / 10;  // nearest rank of the 10th percentile
    const auto at_rank = contrast.begin() + static_cast<long>(rank - 1);
    std::nth_element(contrast.begin(), at_rank, contrast.end());
    out.low = static_cast<float>(*at_rank);
    return out;
}

}  // namespace assess
}  // namespace velmora
