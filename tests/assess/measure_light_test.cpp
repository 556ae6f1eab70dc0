// The light measures against pages of known truth: glare on gray paper and never on white,
// a shadowed corner, specks on white and gray paper, a photographed page running off an edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "assess/light_parts.h"
#include "assess/page_measures.h"
#include "assess_pages.h"
#include "velmora_ocr_core.h"

namespace {

using namespace velmora::assess;
using namespace velmora::test;

GrayImage text_page(long rows, long cols, unsigned char paper, unsigned char ink, double sigma) {
    GrayImage page = plain_page(rows, cols, paper);
    draw_text(page, 30, 30, rows - 30, cols - 30, 16, ink);
    add_noise(page, sigma, 11);
    return page;
}

LightMeasures light_of(const GrayImage& page) { return measure_light(page, estimate_levels(page)); }

// Within `slack` pixels on every side.
void expect_box(const dlib::rectangle& found, const dlib::rectangle& truth, long slack) {
    EXPECT_NEAR(found.left(), truth.left(), slack);
    EXPECT_NEAR(found.top(), truth.top(), slack);
    EXPECT_NEAR(found.right(), truth.right(), slack);
    EXPECT_NEAR(found.bottom(), truth.bottom(), slack);
}

TEST(Glare, FoundAndLocatedOnGrayPaper) {
    GrayImage page = text_page(600, 800, 170, 40, 3.0);
    fill(page, 101, 203, 180, 322, 255);  // 80 x 120 saturated, over text
    const LightMeasures light = light_of(page);
    ASSERT_EQ(light.glare.size(), 1u);
    expect_box(light.glare[0], dlib::rectangle(203, 101, 322, 180), 4);
    EXPECT_NEAR(light.glare_fraction, 80.0 * 120.0 / (600.0 * 800.0), 0.002);
}

TEST(Glare, WhitePaperIsNeverGlare) {
    for (unsigned char paper : {255, 252, 246}) {
        SCOPED_TRACE(static_cast<int>(paper));
        GrayImage page = text_page(600, 800, paper, 30, 1.0);
        fill(page, 100, 200, 300, 500, 255);  // a text-free patch: saturated, like its paper
        const LightMeasures light = light_of(page);
        EXPECT_TRUE(light.glare.empty());
        EXPECT_EQ(light.glare_fraction, 0.0f);
    }
}

TEST(Glare, SmallSaturatedSpotsAreNotGlare) {
    GrayImage page = text_page(400, 400, 170, 40, 2.0);
    fill(page, 100, 100, 110, 110, 255);  // under 16 cells
    EXPECT_TRUE(light_of(page).glare.empty());
}

TEST(Shadows, AShadowedCornerIsFoundWithItsRectangle) {
    GrayImage page = text_page(600, 800, 220, 30, 2.0);
    shade(page, 0, 0, 199, 299, 51.0 / 220.0);  // the corner's paper at 51
    const Levels levels = estimate_levels(page);
    const LightMeasures light = measure_light(page, levels);
    ASSERT_EQ(light.shadow.size(), 1u);
    // Tiles of 24 pixels: the box is the corner to within a tile.
    expect_box(light.shadow[0], dlib::rectangle(0, 0, 299, 199), levels.map.tile);
    EXPECT_NEAR(light.dark_fraction, 200.0 * 300.0 / (600.0 * 800.0), 0.03);
    EXPECT_GT(light.lighting_spread, 0.7f);
    EXPECT_NEAR(levels.paper, 220, 2.0);
}

TEST(Shadows, EvenLightHasNoShadowAndLittleSpread) {
    const LightMeasures light = light_of(text_page(600, 800, 200, 40, 3.0));
    EXPECT_TRUE(light.shadow.empty());
    EXPECT_EQ(light.dark_fraction, 0.0f);
    EXPECT_LT(light.lighting_spread, 0.03f);
}

TEST(Shadows, AGradientSpreadsThePaperLevel) {
    GrayImage page = plain_page(600, 800, 0);
    for (long r = 0; r < 600; ++r) {
        for (long c = 0; c < 800; ++c) page[r][c] = static_cast<unsigned char>(240 - c / 8);
    }
    draw_text(page, 30, 30, 570, 770, 16, 20);
    // From 240 to 140: the 5th and 95th percentiles of the tile levels give about 0.36.
    const LightMeasures light = light_of(page);
    EXPECT_NEAR(light.lighting_spread, 0.36, 0.05);
}

// A scanner's dark border, too narrow to count as background, with the shade it casts on the
// paper: no uneven light, on every side or on one.
TEST(Shadows, AScannerBorderIsNoUnevenLight) {
    for (const bool all_sides : {true, false}) {
        SCOPED_TRACE(all_sides ? "four sides" : "left side");
        GrayImage page = text_page(600, 800, 220, 30, 2.0);
        for (long r = 0; r < 600; ++r) {
            for (long c = 0; c < 800; ++c) {
                const long in =
                    all_sides ? std::min(std::min(r, 599 - r), std::min(c, 799 - c)) : c;
                if (in < 20) {
                    page[r][c] = 25;   // the border
                } else if (in < 40) {  // its shade, from 120 up to the paper
                    page[r][c] =
                        static_cast<unsigned char>(std::min<long>(page[r][c], 120 + (in - 20) * 5));
                }
            }
        }
        const LightMeasures light = light_of(page);
        EXPECT_LT(light.lighting_spread, 0.1f);
    }
}

// A scanner's dark band along an edge, `width` pixels in with a jagged inner edge (up to 3
// pixels either way) and a shade from 120 up to the paper over the next 12 pixels.
void draw_border(GrayImage& page, int edge, long width, unsigned char level) {
    const long rows = page.nr(), cols = page.nc();
    for (long r = 0; r < rows; ++r) {
        for (long c = 0; c < cols; ++c) {
            const long along = (edge == 0 || edge == 2) ? r : c;
            const long in = edge == 0 ? c : edge == 1 ? r : edge == 2 ? cols - 1 - c : rows - 1 - r;
            const long edge_at = width + (along / 7) % 7 - 3;
            if (in < edge_at) {
                page[r][c] = level;
            } else if (in < edge_at + 12) {
                page[r][c] = static_cast<unsigned char>(
                    std::min<long>(page[r][c], 120 + (in - edge_at) * 8));
            }
        }
    }
}

TEST(DarkBorders, EachBandsWidthAsAShareOfTheImage) {
    struct Band {
        int edge;
        long width;
    };
    // One band, two at opposite edges, three; on a 601 x 803 text page (partial last cells).
    const std::vector<std::vector<Band>> cases = {
        {{0, 60}}, {{1, 90}, {3, 24}}, {{2, 150}, {0, 8}, {1, 40}}};
    for (const auto& bands : cases) {
        // Text clear of the bands: text next to one would widen it by the lines it touches.
        GrayImage page = plain_page(601, 803, 220);
        draw_text(page, 170, 170, 430, 630, 16, 30);
        add_noise(page, 2.0, 11);
        float truth[4] = {0, 0, 0, 0};
        for (const Band& b : bands) {
            draw_border(page, b.edge, b.width, 25);
            truth[b.edge] = static_cast<float>(b.width) / (b.edge % 2 == 0 ? 803.0f : 601.0f);
        }
        const LightMeasures light = light_of(page);
        for (int e = 0; e < 4; ++e) {
            SCOPED_TRACE(testing::Message() << "bands " << bands.size() << ", edge " << e);
            // Within a cell and the jag.
            const float across = e % 2 == 0 ? 803.0f : 601.0f;
            EXPECT_NEAR(light.dark_border_px[e], truth[e] * across, 6);
            EXPECT_FLOAT_EQ(light.dark_border[e], light.dark_border_px[e] / across);
        }
    }
}

TEST(DarkBorders, NoBandOnACleanPageTextAtTheEdgeOrAGrayBackground) {
    // Text running off the left edge: dark cells in some rows only.
    GrayImage cut = plain_page(600, 800, 220);
    draw_text(cut, 30, 0, 570, 770, 16, 30);
    // A photographed page on a desk darker than the paper but lighter than the ink's
    // threshold: a global threshold keeps it white.
    GrayImage desk = plain_page(600, 800, 150);
    fill(desk, 40, 60, 559, 739, 225);
    draw_text(desk, 80, 100, 520, 700, 16, 30);
    for (const GrayImage* page : {&cut, &desk}) {
        const LightMeasures light = light_of(*page);
        for (int e = 0; e < 4; ++e) {
            EXPECT_EQ(light.dark_border_px[e], 0) << e;
            EXPECT_EQ(light.dark_border[e], 0.0f) << e;
        }
    }
}

// Expected isolated specks per million: a share p of the pixels turned to 0 or 255 half each.
// On white paper only the black ones show; a speck is isolated when no neighbour shares its value.
TEST(Specks, SaltAndPepperCountedOnWhiteAndGrayPaper) {
    struct Case {
        unsigned char paper;
        double density;
        double expected;  // per million
    };
    const Case cases[] = {
        {255, 0.01, 1e6 * 0.005 * std::pow(1 - 0.005, 8)},
        {255, 0.05, 1e6 * 0.025 * std::pow(1 - 0.025, 8)},
        {128, 0.01, 1e6 * 0.01 * std::pow(1 - 0.005, 8)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.density);
        GrayImage page = plain_page(500, 600, k.paper);
        add_noise(page, 1.0, 2);
        salt_and_pepper(page, k.density, 9);
        const float density = speck_density(page, 1.0f);
        EXPECT_NEAR(density, k.expected, 0.08 * k.expected);
    }
}

// The 16-pixel steps and the row ends against the plain rule, pixel by pixel.
TEST(Specks, EveryPixelJudgedByThePlainRule) {
    for (const auto& [rows, cols, sigma] : {std::tuple<long, long, float>{40, 53, 1.0f},
                                            {17, 16, 0.0f},
                                            {3, 35, 20.0f},
                                            {9, 3, 0.0f}}) {
        GrayImage page = plain_page(rows, cols, 120);
        add_noise(page, 30.0, static_cast<std::uint64_t>(rows * cols));
        salt_and_pepper(page, 0.05, 3);
        const int d = std::max(speck_distance, static_cast<int>(3.0f * sigma));
        long specks = 0;
        for (long r = 1; r + 1 < rows; ++r) {
            for (long c = 1; c + 1 < cols; ++c) {
                int most = 0, least = 255;
                for (long nr = r - 1; nr <= r + 1; ++nr) {
                    for (long nc = c - 1; nc <= c + 1; ++nc) {
                        if (nr == r && nc == c) continue;
                        most = std::max(most, static_cast<int>(page[nr][nc]));
                        least = std::min(least, static_cast<int>(page[nr][nc]));
                    }
                }
                specks += page[r][c] > most + d || page[r][c] + d < least;
            }
        }
        const double expected = specks * 1e6 / ((rows - 2.0) * (cols - 2.0));
        EXPECT_FLOAT_EQ(speck_density(page, sigma), static_cast<float>(expected))
            << rows << "x" << cols;
    }
}

TEST(Specks, TextAndNoiseAreNoSpecks) {
    const GrayImage page = text_page(500, 600, 200, 40, 4.0);
    EXPECT_EQ(light_of(page).speck_density, 0.0f);
    // Noise of sigma 20 raises the distance to 60: its tails stay below 1 in 10,000.
    GrayImage noisy = plain_page(500, 600, 128);
    add_noise(noisy, 20.0, 4);
    EXPECT_LT(speck_density(noisy, 20.0f), 100.0f);
    EXPECT_EQ(speck_density(plain_page(2, 100, 0), 0.0f), 0.0f);
}

TEST(DocumentCutoff, APhotographedPageRunningOffAnEdge) {
    GrayImage page = plain_page(600, 800, 40);
    fill(page, 120, 200, 480, 799, 210);  // runs off the right edge
    draw_text(page, 150, 230, 450, 799, 14, 30);
    add_noise(page, 2.0, 5);
    EXPECT_EQ(light_of(page).document_cutoff_edges, VELMORA_EDGE_RIGHT);

    GrayImage corner = plain_page(600, 800, 40);
    fill(corner, 0, 0, 400, 500, 200);  // off the left and top edges
    add_noise(corner, 2.0, 6);
    EXPECT_EQ(light_of(corner).document_cutoff_edges, VELMORA_EDGE_LEFT | VELMORA_EDGE_TOP);
}

TEST(DocumentCutoff, APageInsideTheFrameAndAScanAreNotCut) {
    GrayImage inside = plain_page(600, 800, 40);
    fill(inside, 100, 150, 500, 650, 210);
    draw_text(inside, 130, 180, 470, 620, 14, 30);
    add_noise(inside, 2.0, 5);
    const LightMeasures light = light_of(inside);
    EXPECT_EQ(light.document_cutoff_edges, 0u);
    // The table is no shadow.
    EXPECT_TRUE(light.shadow.empty());

    GrayImage scan = text_page(600, 800, 235, 30, 2.0);
    fill(scan, 0, 0, 599, 15, 20);  // a dark band along the left edge, as a scanner lid leaves
    EXPECT_EQ(light_of(scan).document_cutoff_edges, 0u);
}

}  // namespace
