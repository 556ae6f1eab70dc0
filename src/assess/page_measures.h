// The measures of a page that the readiness verdict is made from, as plain records, and the
// operations that compute them from the page's gray image.
//
// Two families: the photometric measures (ink and paper levels, noise, lighting over tiles,
// glare, specks), which need no knowledge of the text, and the text measures (character-sized
// ink components, their height, sharpness, skew, margins), which take the levels and the paper
// map as given. assess_page runs both and the verdict over them.
#pragma once

#include <dlib/array2d.h>
#include <dlib/geometry/rectangle.h>

#include <cstdint>
#include <vector>

namespace velmora {
namespace assess {

using GrayImage = dlib::array2d<unsigned char>;

// The paper level per tile of a regular grid over the page (tile side `tile` pixels, the last
// row and column of tiles possibly smaller). Made by estimate_levels; the text measures may use
// it for a local ink threshold under uneven light.
struct PaperMap {
    long tile = 0;                     // side of a tile in pixels
    long tile_rows = 0;                // tiles down
    long tile_cols = 0;                // tiles across
    std::vector<unsigned char> paper;  // tile_rows * tile_cols paper levels, row-major
    // Per tile, row-major like paper: the 90th less the 10th percentile of the tile's cell means
    // (how much the tile varies: ink, texture), and 1 for a tile of the background around a
    // photographed page (a uniform, clearly darker area reached from the image border).
    std::vector<unsigned char> spread;
    std::vector<unsigned char> background;
};

// The photometric measures of a page.
struct Levels {
    float ink = 0.0f;          // typical gray value of the ink (0..255)
    float paper = 255.0f;      // typical gray value of the paper (0..255)
    float noise_sigma = 0.0f;  // standard deviation of the paper's noise, gray levels
    PaperMap map;              // the paper level per tile
    // The share of the page's pixels clearly darker than their paper (see ink_contrast).
    float ink_fraction = 0.0f;
    // The means of the page's 4 x 4 pixel cells (the last row and column of cells possibly
    // smaller, averaged over their own pixels), truncated: the page at a quarter of its size.
    GrayImage cells;
};

// ensures: the levels of the page; a page without pixels gives the defaults.
Levels estimate_levels(const GrayImage& gray);

// What the text measures found.
struct TextMeasures {
    std::int32_t components = 0;         // character-sized ink components
    float height_px = 0.0f;              // their median height in pixels (0 without text)
    float sharpness = 0.0f;              // edge sharpness relative to the text height
    float directional_sharpness = 1.0f;  // weakest over strongest direction, 0..1
    float skew_degrees = 0.0f;           // text lines' angle, counter-clockwise positive
    // The lines' angle in the top, bottom, left and right halves, and which were measured.
    float region_skew[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool region_measured[4] = {false, false, false, false};
    float skew_spread = 0.0f;  // the largest less the smallest measured half's angle
    // What a global binarization makes of the noise around the characters: the mean run length
    // of their ink along rows, the share of their boxes' clear pixels that flip, and that share
    // per pixel of the run length.
    float stroke_width_px = 0.0f;
    float ink_flip_fraction = 0.0f;
    float binarized_noise = 0.0f;
    float merged_ink = 0.0f;   // share of the text's ink in wide components, 0..1
    // The contrast per text tile (see tile_contrast): the tiles, their 10th percentile, the
    // share of their area below half the page's contrast.
    std::int32_t text_tiles = 0;
    float tile_contrast_low = 0.0f;
    float faint_text_share = 0.0f;
    std::int32_t margin[4] = {-1, -1, -1, -1};  // ink-free pixels: left, top, right, bottom
    std::uint32_t text_cutoff_edges = 0;        // VELMORA_EDGE_* bits where ink touches the edge
    std::vector<dlib::rectangle> cutoff;        // the strips where it does (inclusive bounds)
};

// requires: levels from estimate_levels(gray).
// ensures: the text measures; a page without ink components gives components 0.
TextMeasures measure_text(const GrayImage& gray, const Levels& levels);

// The areas where the light fails the page.
struct LightMeasures {
    float lighting_spread = 0.0f;             // spread of the tile paper levels, relative, 0..1
    float glare_fraction = 0.0f;              // share of the image in glare, 0..1
    float dark_fraction = 0.0f;               // share of the image shadowed or dark, 0..1
    float speck_density = 0.0f;               // specks per million pixels
    std::uint32_t document_cutoff_edges = 0;  // VELMORA_EDGE_* bits
    // The dark bands along the edges, left, top, right, bottom: their widths in pixels and as a
    // share of the image across the edge (its columns for left and right, else its rows).
    std::int32_t dark_border_px[4] = {0, 0, 0, 0};
    float dark_border[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::vector<dlib::rectangle> glare;   // glare areas (inclusive bounds)
    std::vector<dlib::rectangle> shadow;  // shadowed or dark areas (inclusive bounds)
};

// requires: levels from estimate_levels(gray).
LightMeasures measure_light(const GrayImage& gray, const Levels& levels);

}  // namespace assess
}  // namespace velmora
