// The skew of text lines drawn at known angles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assess/page_measures.h"
#include "assess/text_ops.h"
#include "text_page.h"

namespace velmora::assess {
namespace {

struct SkewCase {
    double degrees;
    double height;
};

class Skew : public testing::TestWithParam<SkewCase> {};

// Text pages turned from -10 to 10 degrees: within 0.3 degrees of the truth (the bar).
TEST_P(Skew, WithinAThirdOfADegree) {
    const SkewCase& k = GetParam();
    test::TextPage page;
    page.height = k.height;
    page.rows = static_cast<long>(k.height * 40);
    page.cols = static_cast<long>(k.height * 56);
    page.margin = 6.0 * k.height;  // the turned text stays inside the page
    page.degrees = k.degrees;
    page.supersample = 2;
    const GrayImage gray = test::render(page);
    const TextMeasures m = measure_text(gray, test::known_levels(page.ink, page.paper));
    EXPECT_NEAR(m.skew_degrees, k.degrees, 0.3) << "text " << k.height << " px";
}

INSTANTIATE_TEST_SUITE_P(Angles, Skew,
                         testing::Values(SkewCase{-10, 14}, SkewCase{-8.6, 22}, SkewCase{-6.25, 14},
                                         SkewCase{-4, 30}, SkewCase{-2.5, 14}, SkewCase{-1.2, 22},
                                         SkewCase{-0.4, 14}, SkewCase{0, 14}, SkewCase{0.25, 30},
                                         SkewCase{0.7, 14}, SkewCase{1.5, 22}, SkewCase{2.0, 8},
                                         SkewCase{3.3, 14}, SkewCase{5, 30}, SkewCase{7.75, 14},
                                         SkewCase{9.1, 22}, SkewCase{10, 14}, SkewCase{-10, 40},
                                         SkewCase{10, 8}));

// The sign: lines that rise to the right (as shown, rows downwards) are turned
// counter-clockwise, positive.
TEST(SkewSign, RisingLinesArePositive) {
    std::vector<InkComponent> characters;
    for (int line = 0; line < 6; ++line) {
        for (int k = 0; k < 30; ++k) {
            InkComponent c;
            c.left = 20 + 30 * k;
            c.right = c.left + 15;
            // Each character 2 rows higher than the one before it: tan a = 2 / 30.
            c.top = 100 + 60 * line - 2 * k;
            c.bottom = c.top + 20;
            c.area = 150;
            characters.push_back(c);
        }
    }
    EXPECT_NEAR(skew_degrees(characters, 21.0f), 3.814, 0.05);
    for (InkComponent& c : characters) {
        const std::int32_t mirrored = 2000 - c.right;
        c.right = 2000 - c.left;
        c.left = mirrored;
    }
    EXPECT_NEAR(skew_degrees(characters, 21.0f), -3.814, 0.05);
}

TEST(SkewSign, TooFewCharactersGiveLevel) {
    std::vector<InkComponent> characters(7);
    for (std::size_t k = 0; k < characters.size(); ++k) {
        characters[k].left = static_cast<std::int32_t>(30 * k);
        characters[k].right = characters[k].left + 10;
        characters[k].top = static_cast<std::int32_t>(5 * k);
        characters[k].bottom = characters[k].top + 20;
    }
    EXPECT_EQ(skew_degrees(characters, 21.0f), 0.0f);
}

}  // namespace
}  // namespace velmora::assess
