// What an operator sees of a run: the annotated copies' legend inside the picture at any size,
// and the HTML report's static content (the header of the run, skipped files, every defect's
// rectangle, paths that wrap at their separators). tests/report/ opens the report in Chromium.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "cli_support.h"
#include "image.h"

namespace cli = velmora::cli;
using namespace velmora_test;

namespace {

using Rgb = std::array<unsigned char, 3>;

Rgb pixel(const cli::Image& image, long row, long col) {
    const unsigned char* p = &image.pixels[(static_cast<std::size_t>(row) * image.cols + col) * 3];
    return {p[0], p[1], p[2]};
}

TEST_F(CliTest, LegendLiesWhollyInsideThePictureAtAnySize) {
    const Rgb border{96, 96, 96};
    struct Case {
        const char* name;
        std::int32_t rows, cols;
        bool dark_corner;  // a dark region at the bottom right, whose outline the legend avoids
        bool legend;
    };
    const std::vector<Case> cases = {
        {"the samples' size", 300, 400, false, true},
        {"A4 at 300 dpi", 3508, 2480, false, true},
        {"a wide strip", 200, 5000, false, true},
        {"a narrow column", 2000, 150, false, true},
        {"just large enough", 56, 104, false, true},
        {"too small for a legend", 40, 90, false, false},
        {"a defect in the bottom right corner", 300, 400, true, true},
    };
    for (const Case& c : cases) {
        cli::Image page = cli::make_image(c.rows, c.cols, 1);
        std::fill(page.pixels.begin(), page.pixels.end(), 128);
        if (c.dark_corner) {
            for (std::int32_t r = c.rows - 80; r < c.rows; ++r) {
                for (std::int32_t col = c.cols - 120; col < c.cols; ++col) {
                    page.pixels[static_cast<std::size_t>(r) * c.cols + col] = 30;
                }
            }
        }
        cli::write_image(at("page.png"), page);
        const Outcome r =
            velmora({"check", "--mode", "dark", "--annotate", at("out"), at("page.png")});
        ASSERT_EQ(r.status, 0) << c.name << r.err;
        const cli::Image marked = cli::read_image(at("out/page.annotated.png"));
        // The legend's frame: every pixel of its colour, whose bounds must make a full border.
        long top = c.rows, left = c.cols, bottom = -1, right = -1;
        for (long y = 0; y < c.rows; ++y) {
            for (long x = 0; x < c.cols; ++x) {
                if (pixel(marked, y, x) != border) continue;
                top = std::min(top, y);
                left = std::min(left, x);
                bottom = std::max(bottom, y);
                right = std::max(right, x);
            }
        }
        if (!c.legend) {
            EXPECT_EQ(bottom, -1) << c.name << ": no legend at all rather than a cut one";
            continue;
        }
        ASSERT_GE(bottom, 0) << c.name;
        EXPECT_GT(top, 0) << c.name;
        EXPECT_GT(left, 0) << c.name;
        EXPECT_LT(bottom, c.rows - 1) << c.name;
        EXPECT_LT(right, c.cols - 1) << c.name;
        for (long x = left; x <= right; ++x) {
            EXPECT_EQ(pixel(marked, top, x), border) << c.name;
            EXPECT_EQ(pixel(marked, bottom, x), border) << c.name;
        }
        for (long y = top; y <= bottom; ++y) {
            EXPECT_EQ(pixel(marked, y, left), border) << c.name;
            EXPECT_EQ(pixel(marked, y, right), border) << c.name;
        }
        // The names (black) lie inside the frame with a margin, the longest one included.
        long text_right = -1;
        for (long y = 0; y < c.rows; ++y) {
            for (long x = 0; x < c.cols; ++x) {
                if (pixel(marked, y, x) != Rgb{0, 0, 0}) continue;
                EXPECT_TRUE(y > top + 1 && y < bottom - 1 && x > left + 1 && x < right - 1)
                    << c.name << ": text at " << x << "," << y;
                text_right = std::max(text_right, x);
            }
        }
        EXPECT_GE(right - text_right, 3) << c.name << ": room after the longest name";
        if (c.dark_corner) {
            EXPECT_LT(right, c.cols - 120) << "the legend moved away from the outline";
        } else {
            // Bottom right by default, a padding (4 pixels a scale step) from the edges.
            EXPECT_LE(c.cols - 1 - right, 16) << c.name;
            EXPECT_LE(c.rows - 1 - bottom, 16) << c.name;
        }
    }
}

}  // namespace
