// The text measures of a page: its characters, their height, sharpness, skew and margins.
#include <algorithm>

#include "assess/page_measures.h"
#include "assess/text_ops.h"
#include "assess/tiles.h"

namespace velmora {
namespace assess {
namespace {

// A reduced page serves when its characters are at least this many of its pixels high: text
// from 16 or 8 px is found at a quarter or half of the page's size, at a sixteenth or a quarter
// of the work, with the height still known to a few percent (the median interpolated within its
// pixel).
constexpr float min_reduced_height = 4.0f;

// The characters found at one scale, in that scale's pixels, their boxes' median height and
// the median of their coverage heights.
struct Found {
    std::vector<InkComponent> characters;
    float height = 0.0f;
    float coverage_height = 0.0f;
    float merged_ink = 0.0f;  // merged_ink_fraction of all the components
};

Found find_characters(const GrayImage& image, const Levels& levels, long rows, long cols,
                      long scale) {
    Found found;
    const InkThreshold threshold(levels, rows, cols, scale);
    const std::vector<InkComponent> components = ink_components(image, threshold);
    found.characters = character_components(components, image.nr(), image.nc());
    found.height = median_height(found.characters);
    found.merged_ink = merged_ink_fraction(components, found.height);
    if (found.height >= min_reduced_height || scale == 1) {
        found.coverage_height = coverage_height(image, threshold, found.characters);
    }
    return found;
}

// Boxes at scale s in page pixels: each reduced pixel covers s x s of them.
void to_page(std::vector<InkComponent>& characters, long scale, long rows, long cols) {
    if (scale == 1) return;
    const auto s = static_cast<std::int32_t>(scale);
    const auto last_row = static_cast<std::int32_t>(rows - 1);
    const auto last_col = static_cast<std::int32_t>(cols - 1);
    for (InkComponent& c : characters) {
        c.top *= s;
        c.left *= s;
        c.bottom = std::min(last_row, c.bottom * s + s - 1);
        c.right = std::min(last_col, c.right * s + s - 1);
        c.area *= static_cast<std::int64_t>(s) * s;
    }
}

}  // namespace

TextMeasures measure_text(const GrayImage& gray, const Levels& levels) {
    TextMeasures measures;
    const long rows = gray.nr(), cols = gray.nc();
    if (rows <= 0 || cols <= 0) return measures;
    // From the quarter-size page down to the page itself, the first scale whose characters are
    // large enough.
    // The quarter-size page is the levels' cells when they are the page's.
    Found found;
    long scale = 4;
    if (levels.cells.nr() == (rows + 3) / 4 && levels.cells.nc() == (cols + 3) / 4) {
        found = find_characters(levels.cells, levels, rows, cols, 4);
    } else {
        found = find_characters(cell_means(gray), levels, rows, cols, 4);
    }
    if (found.height < min_reduced_height) {
        scale = 2;
        found = find_characters(halve(gray), levels, rows, cols, 2);
    }
    if (found.height < min_reduced_height) {
        scale = 1;
        found = find_characters(gray, levels, rows, cols, 1);
    }
    if (found.characters.empty()) return measures;
    measures.components = static_cast<std::int32_t>(found.characters.size());
    // The boxes' median height chooses the scale and is the length the other text measures
    // are taken against; the reported height is the characters' coverage height at the scale
    // they were found at (where noise is averaged over the reduction).
    measures.height_px = static_cast<float>(scale) * found.coverage_height;
    const float box_height = static_cast<float>(scale) * found.height;
    to_page(found.characters, scale, rows, cols);
    const InkThreshold threshold(levels, rows, cols);
    measures.skew_degrees = skew_degrees(found.characters, box_height);
    const RegionalSkew regions = regional_skew(found.characters, box_height, rows, cols);
    for (int r = 0; r < 4; ++r) {
        measures.region_skew[r] = regions.degrees[r];
        measures.region_measured[r] = regions.measured[r];
    }
    measures.skew_spread = regions.spread;
    measures.merged_ink = found.merged_ink;
    const Sharpness sharpness = edge_sharpness(gray, levels, threshold, box_height);
    measures.sharpness = sharpness.overall;
    measures.directional_sharpness = sharpness.directional;
    const BinarizedNoise flips = binarized_noise(gray, levels, found.characters, box_height);
    measures.stroke_width_px = flips.stroke_width_px;
    measures.ink_flip_fraction = flips.flip_fraction;
    measures.binarized_noise = flips.value;
    text_margins(found.characters, box_height, rows, cols, measures);
    const TileContrast tiles = tile_contrast(gray, levels, found.characters, box_height);
    measures.text_tiles = tiles.tiles;
    measures.tile_contrast_low = tiles.low;
    measures.faint_text_share = tiles.faint_share;
    return measures;
}

}  // namespace assess
}  // namespace velmora
