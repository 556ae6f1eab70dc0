// The exported enlargement entry point through the shared library: layout, fill byte, refusals
// and the "error" line.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "enlargement.h"
#include "velmora_ocr_core.h"

namespace {

using velmora::test::pattern;

struct Released {
    void operator()(unsigned char* p) const { release_block(p); }
};
using Block = std::unique_ptr<unsigned char[], Released>;

using velmora::test::Enlargement;

class Extend : public testing::TestWithParam<Enlargement> {};

TEST_P(Extend, KeepsPixelsFillsTheRestAndPrintsNothing) {
    const Enlargement& k = GetParam();
    const std::vector<unsigned char> data =
        pattern(static_cast<std::size_t>(k.rows) * k.cols * k.stride);
    testing::internal::CaptureStdout();
    Block out(extend(data.empty() ? nullptr : data.data(), k.cols, k.rows, k.new_cols, k.new_rows,
                     k.stride, k.fill_white));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_NE(out, nullptr);
    const unsigned char fill = k.fill_white ? 0xFF : 0x00;
    const int written = k.stride == 1 ? 1 : 3;  // bytes per pixel the library writes
    for (int r = 0; r < k.new_rows; ++r) {
        for (int c = 0; c < k.new_cols; ++c) {
            const unsigned char* px =
                &out[(static_cast<std::size_t>(r) * k.new_cols + c) * k.stride];
            for (int b = 0; b < written; ++b) {
                if (r < k.rows && c < k.cols) {
                    const unsigned char* in =
                        &data[(static_cast<std::size_t>(r) * k.cols + c) * k.stride];
                    EXPECT_EQ(px[b], in[b]) << r << "," << c << " byte " << b;
                } else {
                    EXPECT_EQ(px[b], fill) << r << "," << c << " byte " << b;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Extend,
    testing::Values(Enlargement{4, 3, 4, 3, 3, 0},  // same size: a plain round trip
                    Enlargement{4, 3, 9, 3, 3, 1},  // columns on the right only
                    Enlargement{4, 3, 4, 7, 3, 0},  // rows at the bottom only
                    Enlargement{4, 3, 6, 5, 3, 2},  // both; 2 selects white
                    Enlargement{4, 3, 6, 5, 3, 255},
                    Enlargement{4, 3, 6, 5, 4, 1},  // RGBA: the fourth byte is not ours
                    Enlargement{5, 2, 8, 4, 1, 1},  // gray in, gray byte out
                    Enlargement{0, 0, 3, 2, 3, 1},  // nothing kept: all fill
                    Enlargement{0, 4, 3, 4, 1, 0}));

TEST(Extend, GrayInputGivesABlockOfThreeBytesPerPixel) {
    // The 1-byte layout is handed out in a block of 3 bytes per pixel; the pixels occupy the
    // first rows * cols bytes. A host may write the whole block: a shorter one fails this test
    // under the address sanitizer and valgrind runs.
    const std::vector<unsigned char> data = pattern(6);
    Block out(extend(data.data(), 3, 2, 4, 4, 1, 1));
    ASSERT_NE(out, nullptr);
    for (int i = 0; i < 4 * 4 * 3; ++i) out[i] = 0;
}

TEST(Extend, SmallerSizePrintsErrorThenThrows) {
    const std::vector<unsigned char> data = pattern(4 * 3 * 3);
    for (auto [new_cols, new_rows] : {std::pair{3, 5}, {9, 2}, {0, 0}}) {
        testing::internal::CaptureStdout();
        try {
            Block leaked(extend(data.data(), 4, 3, new_cols, new_rows, 3, 1));
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Width or height less then origin.");
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "error\n");
    }
}

TEST(Extend, RefusedDescriptionsThrowBeforeReadingOrPrinting) {
    struct Case {
        std::int32_t cols, rows, new_cols, new_rows, stride;
        const char* message_part;
    };
    // A null buffer would crash if any byte were read before the refusal.
    for (const Case& k : {Case{4, 3, 5, 5, 2, "bytes_per_pixel"}, Case{4, 3, 5, 5, 0, "got 0"},
                          Case{4, 3, 5, 5, -1, "got -1"}, Case{-4, 3, 5, 5, 3, "cols"},
                          Case{4, -3, 5, 5, 3, "rows"}, Case{4, 3, -5, 5, 3, "new_cols"},
                          Case{4, 3, 5, -5, 3, "new_rows"}, Case{4, 3, 50000, 50000, 1, "2^31"},
                          // Smaller in one dimension but oversized in the other: refused as
                          // oversized, without the "error" line.
                          Case{4, 3, 2000000000, 1, 3, "2^31"}}) {
        testing::internal::CaptureStdout();
        try {
            Block leaked(extend(nullptr, k.cols, k.rows, k.new_cols, k.new_rows, k.stride, 0));
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(k.message_part), std::string::npos) << e.what();
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
}

}  // namespace
