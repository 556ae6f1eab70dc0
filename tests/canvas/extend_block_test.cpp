// The one-write enlargement against the reference composition (image_from_buffer,
// extend_canvas, image_to_buffer): the same block byte for byte, the same refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "canvas/extend_buffer.h"

namespace velmora {
namespace {

// Checks the fast enlargement against a slower reference on random images and compares the blocks
// byte by byte. Each random case is passed with its data to a helper that calls both functions and
// stops at the first difference. A second test sends smaller sizes to both and expects the same
// exception text.
struct Case {
    std::int32_t cols, rows, new_cols, new_rows, stride;
    bool white;
};

void expect_same_block(const Case& k, const std::vector<unsigned char>& data) {
    // An empty vector may return any pointer from data(), so an image without pixels is passed as
    // a definite null.
    const unsigned char* in = data.empty() ? nullptr : data.data();
    const auto fast = extend_buffer(in, k.cols, k.rows, k.new_cols, k.new_rows, k.stride, k.white);
    const auto reference =
        extend_buffer_reference(in, k.cols, k.rows, k.new_cols, k.new_rows, k.stride, k.white);
    // The whole block: both write zero where no pixel value goes.
    const std::size_t bytes =
        static_cast<std::size_t>(k.new_rows) * k.new_cols * std::max(3, k.stride);
    for (std::size_t at = 0; at < bytes; ++at) {
        ASSERT_EQ(fast[at], reference[at]) << k.cols << "x" << k.rows << " -> " << k.new_cols << "x"
                                           << k.new_rows << " at " << k.stride << ", byte " << at;
    }
}

TEST(ExtendBlock, MatchesTheReferenceComposition) {
    // The fixed seed repeats the same 300 cases in every run, so a failure can be reproduced.
    std::mt19937 rng(5);
    const std::int32_t strides[] = {1, 3, 4, 6};
    for (int seed = 0; seed < 300; ++seed) {
        Case k;
        k.cols = static_cast<std::int32_t>(rng() % 23);
        k.rows = static_cast<std::int32_t>(rng() % 23);
        // About one draw in three keeps the dimension; the others add 0 to 16. Sides start at 0 to
        // 22, so empty images occur too.
        k.new_cols = k.cols + static_cast<std::int32_t>(rng() % 3 == 0 ? 0 : rng() % 17);
        k.new_rows = k.rows + static_cast<std::int32_t>(rng() % 3 == 0 ? 0 : rng() % 17);
        k.stride = strides[rng() % 4];
        k.white = rng() % 2;
        std::vector<unsigned char> data(static_cast<std::size_t>(k.rows) * k.cols * k.stride);
        for (unsigned char& v : data) v = static_cast<unsigned char>(rng());
        expect_same_block(k, data);
        // A fatal assertion leaves only the helper, so the loop has to stop itself.
        if (HasFatalFailure()) return;
    }
}

TEST(ExtendBlock, RefusesASmallerSizeAsTheReferenceDoes) {
    const std::vector<unsigned char> data(4 * 3 * 3, 9);
    // The original is 4 by 3: the first size is too narrow, the second too low, the third both.
    for (auto [new_cols, new_rows] : {std::pair{3, 5}, {9, 2}, {0, 0}}) {
        for (auto* extend : {&extend_buffer, &extend_buffer_reference}) {
            try {
                extend(data.data(), 4, 3, new_cols, new_rows, 3, true);
                ADD_FAILURE() << "accepted " << new_cols << "x" << new_rows;
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "Width or height less then origin.");
            }
        }
    }
}

}  // namespace
}  // namespace velmora
