// The steps of measure_text: the ink threshold, the ink's connected components, the character
// filter, and the measures taken from the characters (height, skew, sharpness, margins).
#pragma once

#include <cstdint>
#include <vector>

#include "assess/page_measures.h"

namespace velmora {
namespace assess {

// An 8-connected component of the ink mask: its bounding box (inclusive) and its pixel count.
struct InkComponent {
    std::int32_t top = 0;
    std::int32_t left = 0;
    std::int32_t bottom = 0;
    std::int32_t right = 0;
    std::int64_t area = 0;

    std::int32_t height() const { return bottom - top + 1; }
    std::int32_t width() const { return right - left + 1; }
};

// The local ink threshold of every pixel of a page, or of the page reduced by `scale` (each
// pixel the mean of scale x scale page pixels): a gray value below it is ink.
class InkThreshold {
  public:
    // requires: levels describe a rows x cols page (an empty or mismatched paper map means one
    //   paper level, levels.paper, everywhere); scale >= 1.
    // throws: std::bad_alloc.
    InkThreshold(const Levels& levels, long rows, long cols, long scale = 1);

    // ensures: fills row (the image's cols values) with the thresholds of image row r: the
    //   paper level less max(0.35 contrast, min(0.5 contrast, 3 sigma)), the contrast being
    //   paper less ink and sigma the noise sigma over the scale, rounded to the nearest
    //   integer; 0 (nothing is ink) where the paper is not at least 8 gray levels brighter than
    //   the ink. Each pixel takes the lowest threshold of the paper map's tiles whose centres
    //   surround it (up to four; beyond the outer centres the outer tiles).
    void fill_row(long r, unsigned char* row) const;

    // ensures: fills row with the paper levels of image row r, the lowest of the surrounding
    //   tiles as for the thresholds.
    void fill_paper_row(long r, unsigned char* row) const;

    // ensures: whether the page has any contrast at all (the paper above the ink somewhere).
    bool any_contrast() const { return any_contrast_; }

  private:
    void interpolate(const std::vector<float>& tiles, long r, unsigned char* row) const;

    long cols_, scale_;
    long tile_ = 0, tile_rows_ = 0, tile_cols_ = 0;
    std::vector<float> paper_;      // tile paper levels, or the single page level
    std::vector<float> threshold_;  // their thresholds
    bool any_contrast_ = false;
};

// ensures: the image at half its size, ceil(rows / 2) x ceil(cols / 2), each pixel the mean of a
//   2 x 2 block (a last odd row or column paired with itself): (v0 + v1 + 1) / 2 of its columns'
//   (top + bottom + 1) / 2, within 3/4 of a gray level of the exact mean.
// throws: std::bad_alloc.
GrayImage halve(const GrayImage& gray);

// ensures: the 8-connected components of the pixels of gray below their threshold, in the order
//   of their first run (top to bottom, left to right), found in one pass over run-lengths with
//   a union-find.
// throws: std::bad_alloc.
std::vector<InkComponent> ink_components(const GrayImage& gray, const InkThreshold& threshold);

// ensures: the components of a rows x cols page that may be characters (see docs/assess.md,
//   "Text measures"): neither specks nor lines, rules, borders, frames or large dark areas.
// throws: std::bad_alloc.
std::vector<InkComponent> character_components(const std::vector<InkComponent>& components,
                                               long rows, long cols);

// ensures: the median height of the components in pixels, interpolated within its pixel (the
//   median of heights grouped in unit bins centred on the whole heights); 0 without
//   components.
// throws: std::bad_alloc.
float median_height(const std::vector<InkComponent>& characters);

// requires: characters are components of image (or their boxes in its pixels), threshold of
//   image's scale.
// ensures: the median of the characters' coverage heights, each the sum over the rows of its
//   box and the row above and below of the row's deepest ink (the paper level less the gray
//   value, over the box's columns) divided by the deepest row's: a row the ink only partly
//   covers counts by its share (see docs/assess.md, "Characters"). 0 without characters.
// throws: std::bad_alloc.
float coverage_height(const GrayImage& image, const InkThreshold& threshold,
                      const std::vector<InkComponent>& characters);

// requires: components = ink_components of a page, height = the median box height of its
//   characters, in the same pixels.
// ensures: the share of the ink of the components about one line high (0.5 to 3 times height)
//   that lies in solid components wider than 2 times height, their ink over half their box (see
//   docs/assess.md, "Merged characters"), 0..1; 0 when there is no such component or height is
//   0.
float merged_ink_fraction(const std::vector<InkComponent>& components, float height);

// requires: height = median_height(characters) > 0.
// ensures: the angle of the text lines in degrees, counter-clockwise positive on the image as
//   shown (rows downwards), in [-15, 15]: the angle whose projection profile of the
//   characters' centres is the most peaked; 0 with fewer than 8 characters.
// throws: std::bad_alloc.
float skew_degrees(const std::vector<InkComponent>& characters, float height);

// The fewest characters a half of the page needs for its own angle.
constexpr std::size_t min_region_characters = 32;
// The most characters a half's angle is searched over (every k-th of them beyond).
constexpr std::size_t max_region_characters = 2048;

// The text lines' angle in the page's halves: top, bottom, left, right (by the characters'
// centres against the image's centre).
struct RegionalSkew {
    float degrees[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // as skew_degrees, where measured
    bool measured[4] = {false, false, false, false};
    float spread = 0.0f;  // the largest angle less the smallest over the measured halves
};

// requires: height = the characters' median box height; characters in page coordinates of a
//   rows x cols image.
// ensures: skew_degrees over the characters of each half that holds at least
//   min_region_characters of them (every k-th beyond max_region_characters); the spread over at
//   least two measured halves, else 0.
// throws: std::bad_alloc.
RegionalSkew regional_skew(const std::vector<InkComponent>& characters, float height, long rows,
                           long cols);

// What a global binarization leaves of the strokes under noise (see docs/assess.md, "Binarized
// noise").
struct BinarizedNoise {
    float stroke_width_px = 0.0f;  // mean length of the reference ink's runs along rows, pixels
    float flip_fraction = 0.0f;    // share of the clear pixels the two thresholds disagree on
    float value = 0.0f;            // flip_fraction / max(1, stroke_width_px)
};

// ensures: the radius of the reference box for characters of this median box height:
//   max(1, floor(height / 24)), a box about the width of a stroke.
long binarized_noise_radius(float height);

// requires: characters in page coordinates of gray, height their median box height > 0,
//   levels from estimate_levels(gray).
// ensures: over the sampled rows (row_step, sampled_row), every pixel inside a character's box
//   at least the box radius from the image's edges is counted; it flips where g < t and the
//   mean of the (2 radius + 1)^2 box around it < t disagree, t = (ink + paper + 1) / 2 of the
//   integer levels. Only the clear pixels count towards the flips, those whose box mean lies
//   (paper - ink) / 4 or more from t; the stroke width is the box-mean ink's pixels over its
//   runs within the spans. All zero without characters, a contrast below 8 or nothing counted.
// throws: std::bad_alloc.
BinarizedNoise binarized_noise(const GrayImage& gray, const Levels& levels,
                               const std::vector<InkComponent>& characters, float height);
// The contrast of the text per tile of the paper map.
struct TileContrast {
    std::int32_t tiles = 0;    // text tiles; 0 leaves the other fields unmeasured
    float low = 0.0f;          // nearest-rank 10th percentile of their contrast, gray levels
    float faint_share = 0.0f;  // their area's share below half the page's contrast, 0..1
};

// requires: levels from estimate_levels(gray); characters in page coordinates; height = their
//   median box height.
// ensures: over the text tiles (see docs/assess.md, "Contrast per text tile": the tiles, not of
//   the background, within the characters' area widened by two heights, that hold a
//   character's centre, or that show ink of depth max(8, 6 sigma) or more, or whose paper a
//   highlight lifts to saturation), each tile's contrast: its paper less the median of its
//   characters' darkest middle-row pixels, else the 90th percentile of the depth (darkest less
//   brightest) of runs of about half a height along 4 of its rows.
// throws: std::bad_alloc.
TileContrast tile_contrast(const GrayImage& gray, const Levels& levels,
                           const std::vector<InkComponent>& characters, float height);

// Edge sharpness of the text.
struct Sharpness {
    float overall = 0.0f;      // text height over the median edge width
    float directional = 1.0f;  // weakest direction's sharpness over the strongest, 0..1
};

// requires: height > 0, threshold of gray's page.
// ensures: the sharpness of the ink edges relative to height (see docs/assess.md); overall 0
//   and directional 1 when no ink edge is found.
// throws: std::bad_alloc.
Sharpness edge_sharpness(const GrayImage& gray, const Levels& levels, const InkThreshold& threshold,
                         float height);

// requires: height = median_height(characters).
// ensures: margin, text_cutoff_edges and cutoff of *measures for the characters of a rows x cols
//   page (see docs/assess.md).
// throws: std::bad_alloc.
void text_margins(const std::vector<InkComponent>& characters, float height, long rows, long cols,
                  TextMeasures& measures);

}  // namespace assess
}  // namespace velmora
