// Margins, cut text at an edge, and pages without text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "assess/page_measures.h"
#include "test_images.h"
#include "text_page.h"
#include "velmora_ocr_core.h"

namespace velmora::assess {
namespace {

GrayImage crop(const GrayImage& gray, long top, long left, long rows, long cols) {
    GrayImage out;
    out.set_size(rows, cols);
    for (long r = 0; r < rows; ++r) {
        for (long c = 0; c < cols; ++c) out[r][c] = gray[top + r][left + c];
    }
    return out;
}

// The box of the pixels darker than halfway between ink and paper.
dlib::rectangle ink_box(const GrayImage& gray, int threshold) {
    dlib::rectangle box;
    for (long r = 0; r < gray.nr(); ++r) {
        for (long c = 0; c < gray.nc(); ++c) {
            if (gray[r][c] < threshold) box += dlib::point(c, r);
        }
    }
    return box;
}

test::TextPage page_of(double height) {
    test::TextPage page;
    page.height = height;
    page.rows = static_cast<long>(height * 24);
    page.cols = static_cast<long>(height * 32);
    page.margin = 2.5 * height;
    page.supersample = 2;
    return page;
}

class Margins : public testing::TestWithParam<double> {};

// The margins are the distances from each edge to the text's ink, to within the pixels of the
// scale the characters were found at (the page itself for small text, a half or a quarter of it
// for large text).
TEST_P(Margins, AreTheInkFreeBandsAtEachEdge) {
    const test::TextPage page = page_of(GetParam());
    const GrayImage gray = test::render(page);
    const TextMeasures m = measure_text(gray, test::known_levels(page.ink, page.paper));
    const dlib::rectangle box = ink_box(gray, (page.ink + page.paper) / 2);
    const long slack = GetParam() >= 24 ? 4 : (GetParam() >= 12 ? 2 : 1);
    EXPECT_NEAR(m.margin[0], box.left(), slack);
    EXPECT_NEAR(m.margin[1], box.top(), slack);
    EXPECT_NEAR(m.margin[2], page.cols - 1 - box.right(), slack);
    EXPECT_NEAR(m.margin[3], page.rows - 1 - box.bottom(), slack);
    EXPECT_EQ(m.text_cutoff_edges, 0u);
    EXPECT_TRUE(m.cutoff.empty());
}

INSTANTIATE_TEST_SUITE_P(Heights, Margins, testing::Values(5.0, 10.0, 16.0, 30.0, 50.0));

struct CutCase {
    const char* name;
    double height;
    std::uint32_t edge;
};

class CutText : public testing::TestWithParam<CutCase> {};

// A line of text cut by an edge: that edge is flagged, its margin is 0, and the strip runs along
// it over the cut characters.
TEST_P(CutText, FlagsTheEdgeAndItsStrip) {
    const CutCase& k = GetParam();
    test::TextPage page = page_of(k.height);
    const GrayImage full = test::render(page);
    const double pitch = page.height * page.pitch_share;
    const long line_top = static_cast<long>(page.margin + 2 * pitch);  // the third line
    GrayImage gray;
    if (k.edge == VELMORA_EDGE_BOTTOM) {
        // Through the middle of the third line.
        gray = crop(full, 0, 0, line_top + static_cast<long>(page.height / 2), page.cols);
    } else if (k.edge == VELMORA_EDGE_TOP) {
        gray = crop(full, line_top + static_cast<long>(page.height / 2), 0,
                    page.rows - line_top - static_cast<long>(page.height / 2), page.cols);
    } else if (k.edge == VELMORA_EDGE_RIGHT) {
        // Through the glyphs of every line: a third of the way into the text.
        gray = crop(full, 0, 0, page.rows, static_cast<long>(page.cols / 3));
    } else {
        gray = crop(full, 0, static_cast<long>(page.cols / 3), page.rows,
                    page.cols - static_cast<long>(page.cols / 3));
    }
    const TextMeasures m = measure_text(gray, test::known_levels(page.ink, page.paper));
    ASSERT_GT(m.components, 10);
    EXPECT_EQ(m.text_cutoff_edges, k.edge);
    ASSERT_EQ(m.cutoff.size(), 1u);
    const dlib::rectangle strip = m.cutoff[0];
    const long rows = gray.nr(), cols = gray.nc();
    const long h = static_cast<long>(page.height);
    switch (k.edge) {
        case VELMORA_EDGE_BOTTOM:
            EXPECT_EQ(m.margin[3], 0);
            EXPECT_EQ(strip.bottom(), rows - 1);
            EXPECT_GE(strip.top(), line_top - 4);
            EXPECT_LE(strip.left(), page.margin + h);
            EXPECT_GE(strip.right(), cols - page.margin - 2 * h);
            break;
        case VELMORA_EDGE_TOP:
            EXPECT_EQ(m.margin[1], 0);
            EXPECT_EQ(strip.top(), 0);
            EXPECT_LE(strip.bottom(), h / 2 + 4);
            break;
        case VELMORA_EDGE_RIGHT:
            EXPECT_EQ(m.margin[2], 0);
            EXPECT_EQ(strip.right(), cols - 1);
            EXPECT_GE(strip.left(), cols - 1 - h);
            // Over most of the text's lines.
            EXPECT_LE(strip.top(), page.margin + 2 * pitch);
            EXPECT_GE(strip.height(), (rows - 2 * page.margin) / 2);
            break;
        default:
            EXPECT_EQ(m.margin[0], 0);
            EXPECT_EQ(strip.left(), 0);
            EXPECT_LE(strip.right(), h);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Edges, CutText,
                         testing::Values(CutCase{"bottom", 12, VELMORA_EDGE_BOTTOM},
                                         CutCase{"top", 12, VELMORA_EDGE_TOP},
                                         CutCase{"right", 12, VELMORA_EDGE_RIGHT},
                                         CutCase{"left", 12, VELMORA_EDGE_LEFT},
                                         CutCase{"bottom_large", 40, VELMORA_EDGE_BOTTOM},
                                         CutCase{"right_large", 40, VELMORA_EDGE_RIGHT}),
                         [](const testing::TestParamInfo<CutCase>& info) {
                             return std::string(info.param.name);
                         });

// A dark scanner band along the left and top edges is no text: the margins reach the text, no
// edge is flagged, and the text measures do not change.
TEST(Margins, AScannerBandIsNotText) {
    const test::TextPage page = page_of(16);
    GrayImage gray = test::render(page);
    const Levels levels = test::known_levels(page.ink, page.paper);
    const TextMeasures plain = measure_text(gray, levels);
    for (long r = 0; r < gray.nr(); ++r) {
        for (long c = 0; c < gray.nc(); ++c) {
            if (r < 12 || c < 20) gray[r][c] = 8;
        }
    }
    const TextMeasures m = measure_text(gray, levels);
    EXPECT_EQ(m.components, plain.components);
    EXPECT_EQ(m.text_cutoff_edges, 0u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(m.margin[k], plain.margin[k]) << k;
}

// Dark shapes at an edge that are no characters: background in the corner of a photographed
// page, a piece of a scanner's border, a solid block. None cuts text or sets a margin; a cut
// glyph of the same page still does.
TEST(Margins, BackgroundAndBorderPiecesAtAnEdgeCutNothing) {
    const test::TextPage page = page_of(16);
    const GrayImage plain_page = test::render(page);
    const Levels levels = test::known_levels(page.ink, page.paper);
    const TextMeasures plain = measure_text(plain_page, levels);
    const long rows = plain_page.nr(), cols = plain_page.nc();
    struct Shape {
        const char* name;
        long top, left, bottom, right;  // the filled box, inclusive
        bool wedge;                     // only the part below the box's diagonal
    };
    const Shape shapes[] = {
        // A corner of background 6 x 6 text heights, cut along its diagonal as a tilted page's.
        {"corner", 0, cols - 96, 95, cols - 1, true},
        // A border piece along the bottom, 2 text heights high and 20 wide.
        {"border", rows - 32, 100, rows - 1, 420, false},
        // A solid block 1.5 text heights square at the left edge.
        {"block", 150, 0, 173, 23, false},
    };
    for (const Shape& k : shapes) {
        SCOPED_TRACE(k.name);
        GrayImage gray = test::render(page);
        for (long r = k.top; r <= k.bottom; ++r) {
            for (long c = k.left; c <= k.right; ++c) {
                if (!k.wedge || (c - k.left) >= (r - k.top)) gray[r][c] = 10;
            }
        }
        const TextMeasures m = measure_text(gray, levels);
        EXPECT_EQ(m.text_cutoff_edges, 0u);
        for (int e = 0; e < 4; ++e) EXPECT_EQ(m.margin[e], plain.margin[e]) << e;
    }
}

// Specks and dots at an edge, smaller than half the text height, cut nothing.
TEST(Margins, SpecksAtAnEdgeCutNothing) {
    const test::TextPage page = page_of(20);
    GrayImage gray = test::render(page);
    for (long r = 100; r < 104; ++r) {
        for (long c = 0; c < 4; ++c) gray[r][c] = 0;  // a 4 x 4 dot on the left edge
    }
    gray[200][gray.nc() - 1] = 0;  // a speck on the right edge
    const TextMeasures m = measure_text(gray, test::known_levels(page.ink, page.paper));
    EXPECT_EQ(m.text_cutoff_edges, 0u);
    EXPECT_GT(m.margin[0], 20);
}

// Pages without text: no characters, and every text measure at its "no text" value.
TEST(MeasureText, PagesWithoutTextSaySo) {
    std::vector<std::pair<std::string, GrayImage>> pages;
    pages.emplace_back("white", test::filled_binary(300, 400, 230));
    pages.emplace_back("black", test::filled_binary(300, 400, 0));
    GrayImage specks = test::filled_binary(300, 400, 230);
    for (long r = 5; r < 300; r += 17) {
        for (long c = 3; c < 400; c += 23) {
            specks[r][c] = 20;
            specks[r][c + 1] = 20;
        }
    }
    pages.emplace_back("specks", std::move(specks));
    GrayImage grid = test::filled_binary(300, 400, 230);
    for (long r = 0; r < 300; ++r) {
        for (long c = 0; c < 400; ++c) {
            if (r % 60 < 2 || c % 80 < 2) grid[r][c] = 20;  // a table's rules
        }
    }
    pages.emplace_back("table_rules", std::move(grid));
    pages.emplace_back("empty", GrayImage());
    for (const auto& [name, gray] : pages) {
        const TextMeasures m = measure_text(gray, test::known_levels(20, 230));
        EXPECT_EQ(m.components, 0) << name;
        EXPECT_EQ(m.height_px, 0.0f) << name;
        EXPECT_EQ(m.sharpness, 0.0f) << name;
        EXPECT_EQ(m.directional_sharpness, 1.0f) << name;
        EXPECT_EQ(m.skew_degrees, 0.0f) << name;
        for (int k = 0; k < 4; ++k) EXPECT_EQ(m.margin[k], -1) << name;
        EXPECT_EQ(m.text_cutoff_edges, 0u) << name;
        EXPECT_TRUE(m.cutoff.empty()) << name;
    }
}

// Faint print under noise: ink 200 on paper 230 with noise of sigma 10 (a contrast of only 3
// sigmas) still gives the text's height, not the noise's.
TEST(MeasureText, FaintTextUnderNoise) {
    test::TextPage page = page_of(20);
    page.ink = 200;
    page.paper = 230;
    std::vector<double> image = test::render_float(page);
    test::gaussian_blur(image, page.rows, page.cols, 1.0);
    test::add_noise(image, 10.0);
    const TextMeasures m = measure_text(test::to_gray_image(image, page.rows, page.cols),
                                        test::known_levels(page.ink, page.paper, 10.0f));
    EXPECT_NEAR(m.height_px, 20.0f, 3.0f);
    EXPECT_NEAR(m.skew_degrees, 0.0f, 0.3f);
}

}  // namespace
}  // namespace velmora::assess

namespace velmora::assess {
namespace {

// Pages that are no text at all (a checkerboard, noise, stripes, one column or row): every
// measure stays within its range and the cut edges agree with their strips.
TEST(MeasureText, StaysInRangeOnPagesThatAreNotText) {
    std::vector<std::pair<std::string, GrayImage>> pages;
    GrayImage board = test::filled_binary(257, 333, 230);
    for (long r = 0; r < board.nr(); ++r) {
        for (long c = 0; c < board.nc(); ++c) board[r][c] = ((r + c) % 2) ? 0 : 230;
    }
    pages.emplace_back("checkerboard", std::move(board));
    GrayImage noise = test::filled_binary(300, 401, 0);
    std::uint32_t state = 99u;
    for (long r = 0; r < noise.nr(); ++r) {
        for (long c = 0; c < noise.nc(); ++c) {
            state = state * 1664525u + 1013904223u;
            noise[r][c] = static_cast<unsigned char>(state >> 24);
        }
    }
    pages.emplace_back("noise", std::move(noise));
    GrayImage stripes = test::filled_binary(200, 300, 230);
    for (long r = 0; r < stripes.nr(); ++r) {
        for (long c = 0; c < stripes.nc(); ++c) {
            if ((c / 3) % 2 == 0) stripes[r][c] = 10;
        }
    }
    pages.emplace_back("stripes", std::move(stripes));
    pages.emplace_back("one_column", test::filled_binary(500, 1, 10));
    pages.emplace_back("one_row", test::filled_binary(1, 500, 10));
    GrayImage dots = test::filled_binary(3, 3, 230);
    dots[1][1] = 0;
    pages.emplace_back("three_by_three", std::move(dots));
    for (const auto& [name, gray] : pages) {
        const TextMeasures m = measure_text(gray, test::known_levels(20, 230, 3.0f));
        EXPECT_GE(m.components, 0) << name;
        EXPECT_GE(m.height_px, 0.0f) << name;
        EXPECT_GE(m.sharpness, 0.0f) << name;
        EXPECT_LE(m.sharpness, 16.0f) << name;
        EXPECT_GE(m.directional_sharpness, 0.0f) << name;
        EXPECT_LE(m.directional_sharpness, 1.0f) << name;
        EXPECT_GE(m.skew_degrees, -15.0f) << name;
        EXPECT_LE(m.skew_degrees, 15.0f) << name;
        for (int k = 0; k < 4; ++k) {
            EXPECT_GE(m.margin[k], -1) << name;
            EXPECT_LT(m.margin[k], std::max(gray.nr(), gray.nc())) << name;
        }
        EXPECT_EQ(static_cast<std::size_t>(__builtin_popcount(m.text_cutoff_edges)),
                  m.cutoff.size())
            << name;
        for (const dlib::rectangle& strip : m.cutoff) {
            EXPECT_TRUE(dlib::rectangle(0, 0, gray.nc() - 1, gray.nr() - 1).contains(strip))
                << name;
        }
    }
}

}  // namespace
}  // namespace velmora::assess
