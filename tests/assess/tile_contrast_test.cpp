// The contrast per text tile: a highlight over white paper, a shadowed corner and a clean page,
// each against the page-wide measures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "assess/verdict.h"
#include "text_page.h"

namespace velmora::assess {
namespace {

test::TextPage page_of_text() {
    test::TextPage page;
    page.rows = 1000;
    page.cols = 1400;
    page.height = 16.0;
    page.margin = 80.0;
    page.paper = 244;
    page.ink = 40;
    page.supersample = 2;
    return page;
}

// Lifts the image towards white by up to `strength` within a disc of the given radius (a
// highlight), falling off smoothly over its outer half.
void highlight(std::vector<double>& image, long rows, long cols, double cx, double cy,
               double radius, double strength) {
    for (long r = 0; r < rows; ++r) {
        for (long c = 0; c < cols; ++c) {
            const double d = std::hypot(c - cx, r - cy) / radius;
            const double a = d <= 0.5 ? 1.0 : d >= 1.0 ? 0.0 : 2.0 * (1.0 - d);
            double& v = image[static_cast<std::size_t>(r * cols + c)];
            v += strength * a * (255.0 - v);
        }
    }
}

// Darkens the image by up to `depth` towards the bottom right corner, over `reach` pixels.
void shadow_corner(std::vector<double>& image, long rows, long cols, double reach, double depth) {
    for (long r = 0; r < rows; ++r) {
        for (long c = 0; c < cols; ++c) {
            const double d =
                std::hypot(static_cast<double>(cols - c), static_cast<double>(rows - r));
            const double a = d >= reach ? 0.0 : 1.0 - d / reach;
            image[static_cast<std::size_t>(r * cols + c)] *= 1.0 - depth * a;
        }
    }
}

VelmoraAssessment assess(const std::vector<double>& image, long rows, long cols) {
    return assess_page(test::to_gray_image(image, rows, cols), default_assess_settings())
        .assessment;
}

// The share of the text block's pixels where the drawn light leaves less than half the ink's
// contrast: the truth faint_text_share approaches at the resolution of its tiles.
template <typename Factor>
double faint_truth(const test::TextPage& page, Factor contrast_factor) {
    long all = 0, faint = 0;
    for (long r = static_cast<long>(page.margin); r < page.rows - page.margin; ++r) {
        for (long c = static_cast<long>(page.margin); c < page.cols - page.margin; ++c) {
            ++all;
            faint += contrast_factor(r, c) < 0.5;
        }
    }
    return static_cast<double>(faint) / static_cast<double>(all);
}

// A highlight over white paper washes out the ink under it: its characters are not found, yet
// its tiles count as text, with the contrast they keep. The page-wide contrast, set by the
// rest of the page, and the glare (none on white paper) barely move; a shadowed corner shows
// likewise. A clean page's worst tiles have the page's contrast and none is faint.
TEST(TileContrast, FollowsAHighlightAndAShadowOverPartOfTheText) {
    const test::TextPage page = page_of_text();
    std::vector<double> clean = test::render_float(page);
    test::add_noise(clean, 2.0);
    const VelmoraAssessment plain = assess(clean, page.rows, page.cols);
    EXPECT_NEAR(plain.tile_contrast_low, plain.contrast, 0.03f * plain.contrast);
    EXPECT_EQ(plain.faint_text_share, 0.0f);
    EXPECT_FLOAT_EQ(plain.tile_contrast_to_noise_low, plain.tile_contrast_low / plain.noise_sigma);

    struct Case {
        const char* name;
        bool shadow;
        double x, y, reach, strength;
    };
    const Case cases[] = {
        {"highlight", false, 900, 400, 300, 0.9},
        {"highlight at the left", false, 350, 600, 250, 0.95},
        {"shadowed corner", true, 0, 0, 700, 0.75},
        {"deep shadowed corner", true, 0, 0, 900, 0.9},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<double> image = clean;
        double truth;
        if (k.shadow) {
            shadow_corner(image, page.rows, page.cols, k.reach, k.strength);
            truth = faint_truth(page, [&](long r, long c) {
                const double d = std::hypot(static_cast<double>(page.cols - c),
                                            static_cast<double>(page.rows - r));
                return 1.0 - k.strength * (d >= k.reach ? 0.0 : 1.0 - d / k.reach);
            });
        } else {
            highlight(image, page.rows, page.cols, k.x, k.y, k.reach, k.strength);
            truth = faint_truth(page, [&](long r, long c) {
                const double d = std::hypot(c - k.x, r - k.y) / k.reach;
                return 1.0 - k.strength * (d <= 0.5 ? 1.0 : d >= 1.0 ? 0.0 : 2.0 * (1.0 - d));
            });
        }
        const VelmoraAssessment a = assess(image, page.rows, page.cols);
        EXPECT_NEAR(a.contrast, plain.contrast, 0.05f * plain.contrast);
        EXPECT_EQ(a.glare_fraction, 0.0f);
        EXPECT_NEAR(a.faint_text_share, truth, 0.03 + 0.25 * truth) << truth;
        EXPECT_LT(a.tile_contrast_low, 0.85f * plain.tile_contrast_low);
        if (truth > 0.15) {
            EXPECT_LT(a.tile_contrast_low, 0.5f * plain.tile_contrast_low);
        }
        EXPECT_LT(a.tile_contrast_to_noise_low, plain.tile_contrast_to_noise_low);
        // The same page gives the same bits.
        const VelmoraAssessment again = assess(image, page.rows, page.cols);
        EXPECT_EQ(std::memcmp(&a, &again, sizeof a), 0);
    }
}

// A page without characters has no text tiles: the page-wide contrast stands for them, and
// nothing is faint.
TEST(TileContrast, APageWithoutTextTakesThePageContrast) {
    std::vector<double> blank(static_cast<std::size_t>(300 * 400), 200.0);
    test::add_noise(blank, 3.0);
    const VelmoraAssessment a = assess(blank, 300, 400);
    ASSERT_EQ(a.text_components, 0);
    EXPECT_EQ(a.tile_contrast_low, a.contrast);
    EXPECT_EQ(a.tile_contrast_to_noise_low, a.contrast_to_noise);
    EXPECT_EQ(a.faint_text_share, 0.0f);
}

}  // namespace
}  // namespace velmora::assess
