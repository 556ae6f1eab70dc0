// What a global binarization makes of noise around the text: exact counts on a drawn stroke, and
// the measure's course over noise and resolution on text pages.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "assess/page_measures.h"
#include "assess/text_ops.h"
#include "text_page.h"

namespace velmora::assess {
namespace {

// A 60 x 60 page of paper 200 with a solid 20 px wide ink block (rows and columns 20..39) inside
// one character box (rows and columns 8..51), its pixels set to `flipped` gray at `spots`.
BinarizedNoise block_page(const std::vector<std::pair<long, long>>& spots) {
    GrayImage gray;
    gray.set_size(60, 60);
    for (long r = 0; r < 60; ++r) {
        for (long c = 0; c < 60; ++c) {
            gray[r][c] = (r >= 20 && r < 40 && c >= 20 && c < 40) ? 0 : 200;
        }
    }
    for (const auto& [r, c] : spots) gray[r][c] = gray[r][c] == 0 ? 200 : 0;
    InkComponent box;
    box.top = box.left = 8;
    box.bottom = box.right = 51;
    box.area = 400;
    // Height 30: a 3 x 3 reference box.
    return binarized_noise(gray, test::known_levels(0, 200), {box}, 30.0f);
}

TEST(BinarizedNoise, CountsTheFlippedClearPixels) {
    const BinarizedNoise clean = block_page({});
    EXPECT_EQ(clean.flip_fraction, 0.0f);
    EXPECT_EQ(clean.value, 0.0f);
    // The block's every row is one run of box-mean ink, 20 pixels but in the first and last
    // row, whose two corners (4 of 9 box pixels ink) fall on the paper side: 396 / 20.
    EXPECT_FLOAT_EQ(clean.stroke_width_px, 19.8f);
    // Isolated spots, each on paper or ink far from the block's edge: each a flip, the stroke
    // unchanged (a spot's box mean stays on its side), so twice the spots twice the share.
    const std::vector<std::pair<long, long>> four = {{12, 12}, {12, 46}, {25, 25}, {34, 30}};
    std::vector<std::pair<long, long>> eight = four;
    for (const auto& s : std::vector<std::pair<long, long>>{{46, 12}, {46, 46}, {30, 25}, {25, 34}})
        eight.push_back(s);
    const BinarizedNoise a = block_page(four), b = block_page(eight);
    EXPECT_GT(a.flip_fraction, 0.0f);
    EXPECT_FLOAT_EQ(b.flip_fraction, 2.0f * a.flip_fraction);
    EXPECT_FLOAT_EQ(a.stroke_width_px, 19.8f);
    EXPECT_FLOAT_EQ(a.value, a.flip_fraction / 19.8f);
}

TEST(BinarizedNoise, IsZeroWithoutCharactersOrContrast) {
    GrayImage gray;
    gray.set_size(40, 40);
    for (long r = 0; r < 40; ++r)
        for (long c = 0; c < 40; ++c)
            gray[r][c] = static_cast<unsigned char>((r * 7 + c * 13) % 256);
    InkComponent box;
    box.top = box.left = 5;
    box.bottom = box.right = 30;
    const BinarizedNoise none = binarized_noise(gray, test::known_levels(0, 200), {}, 20.0f);
    const BinarizedNoise flat = binarized_noise(gray, test::known_levels(100, 106), {box}, 20.0f);
    for (const BinarizedNoise& n : {none, flat}) {
        EXPECT_EQ(n.flip_fraction, 0.0f);
        EXPECT_EQ(n.stroke_width_px, 0.0f);
        EXPECT_EQ(n.value, 0.0f);
    }
}

// A page of text at "300 dpi" (glyphs 32 px high) or the same page at half the resolution; ink
// 70 on paper 210, the midway threshold 70 from either.
std::vector<double> text_page(long scale_down) {
    test::TextPage page;
    page.rows = 640 / scale_down;
    page.cols = 800 / scale_down;
    page.height = 32.0 / static_cast<double>(scale_down);
    page.margin = 40.0 / static_cast<double>(scale_down);
    page.supersample = 3;
    page.ink = 70;
    page.paper = 210;
    return test::render_float(page);
}

TextMeasures measured(std::vector<double> image, long rows, long cols, double sigma) {
    test::add_noise(image, sigma);
    const GrayImage gray = test::to_gray_image(image, rows, cols);
    return measure_text(gray, estimate_levels(gray));
}

TEST(BinarizedNoise, GrowsWithNoiseAndWeighsMoreOnNarrowerStrokes) {
    const std::vector<double> fine = text_page(1), coarse = text_page(2);
    const double sigmas[] = {0.0, 20.0, 50.0, 80.0};
    TextMeasures at_fine[4], at_coarse[4];
    for (int k = 0; k < 4; ++k) {
        at_fine[k] = measured(fine, 640, 800, sigmas[k]);
        at_coarse[k] = measured(coarse, 320, 400, sigmas[k]);
        ASSERT_GT(at_fine[k].components, 100) << sigmas[k];
        ASSERT_GT(at_coarse[k].components, 100) << sigmas[k];
    }
    // Clean text: its edges are not counted, so hardly anything flips.
    EXPECT_LT(at_fine[0].ink_flip_fraction, 0.002f);
    EXPECT_LT(at_coarse[0].ink_flip_fraction, 0.005f);
    // Strokes 0.16 of the glyph height (5.1 and 2.6 px); bars make the mean run longer.
    EXPECT_GT(at_fine[0].stroke_width_px, 5.0f);
    EXPECT_LT(at_fine[0].stroke_width_px, 12.0f);
    EXPECT_NEAR(at_fine[0].stroke_width_px / at_coarse[0].stroke_width_px, 2.0f, 0.4f);
    // sigma 20 leaves the threshold 3.5 sigmas away: a binarization keeps the strokes, and the
    // measure stays at the clean page's (a few residues of thin stroke ends); from 50 up it
    // grows with the noise.
    EXPECT_LT(at_fine[1].ink_flip_fraction, 0.002f);
    EXPECT_LT(at_coarse[1].ink_flip_fraction, 0.008f);
    for (int k = 2; k < 4; ++k) {
        EXPECT_GT(at_fine[k].binarized_noise, 10.0f * at_fine[1].binarized_noise) << sigmas[k];
        EXPECT_GT(at_coarse[k].binarized_noise, 10.0f * at_coarse[1].binarized_noise) << sigmas[k];
        EXPECT_GT(at_fine[k].binarized_noise, at_fine[k - 1].binarized_noise) << sigmas[k];
        EXPECT_GT(at_coarse[k].binarized_noise, at_coarse[k - 1].binarized_noise) << sigmas[k];
    }
    // The same noise flips about as many pixels at either resolution, but a pixel is more of a
    // narrower stroke.
    for (int k = 0; k < 4; ++k) {
        EXPECT_GT(at_coarse[k].binarized_noise, 1.4f * at_fine[k].binarized_noise) << sigmas[k];
    }
    // sigma 50 puts a pixel past the threshold 1.4 sigmas away about one time in twelve.
    EXPECT_GT(at_fine[2].ink_flip_fraction, 0.04f);
    EXPECT_LT(at_fine[2].ink_flip_fraction, 0.12f);
}

TEST(BinarizedNoise, FollowsSaltAndPepper) {
    std::vector<double> image = text_page(1);
    std::uint32_t state = 99u;
    long spots = 0;
    for (double& v : image) {
        state = state * 1664525u + 1013904223u;
        const std::uint32_t draw = state >> 16;  // 0..65535
        // 4 % of the pixels: half salt, half pepper.
        if (draw < 1311)
            v = 0.0, ++spots;
        else if (draw < 2622)
            v = 255.0, ++spots;
    }
    ASSERT_GT(spots, 0);
    const GrayImage gray = test::to_gray_image(image, 640, 800);
    const TextMeasures m = measure_text(gray, estimate_levels(gray));
    ASSERT_GT(m.components, 100);
    // Pepper on the paper and salt on the ink flip: about half the spots, 2 % of the pixels.
    EXPECT_GT(m.ink_flip_fraction, 0.012f);
    EXPECT_LT(m.ink_flip_fraction, 0.03f);
}

}  // namespace
}  // namespace velmora::assess
