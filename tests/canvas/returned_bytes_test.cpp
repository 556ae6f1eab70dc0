// Every byte of a block from extend and try_extend is one the library wrote: pixels as given,
// zero in the bytes that hold no pixel value, and nothing of what the host's heap held before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "enlargement.h"
#include "velmora_ocr_core.h"

namespace {

using velmora::test::Enlargement;

// What a host's heap might hold from an earlier request. Its bytes are capital letters, which
// neither the input below (bytes under 0x40), the fill (0x00, 0xFF) nor zero can be.
constexpr char secret[] = "PASSWORD";
constexpr std::size_t secret_size = sizeof secret - 1;

std::size_t block_bytes(const Enlargement& k) {
    return static_cast<std::size_t>(k.new_rows) * k.new_cols * std::max(3, k.stride);
}

// Leaves the heap holding the secret in freed blocks of the output's size, where the next
// allocation of that size is likely to come from. The sizes of the cases stay below the C
// runtime's threshold for fresh mappings, which would come zeroed and show nothing.
void fill_heap_with_secret(std::size_t bytes) {
    std::vector<void*> blocks(8);
    for (void*& block : blocks) {
        block = std::malloc(bytes);
        ASSERT_NE(block, nullptr);
        auto* p = static_cast<char*>(block);
        for (std::size_t i = 0; i < bytes; ++i) p[i] = secret[i % secret_size];
    }
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
}

// The whole block as it must be: the kept pixels' gray or red, green, blue bytes, the fill in
// the added pixels, zero in every other byte (the input's bytes 3 and on are not carried over).
std::vector<unsigned char> expected_block(const Enlargement& k,
                                          const std::vector<unsigned char>& data) {
    std::vector<unsigned char> block(block_bytes(k), 0);
    const unsigned char fill = k.fill_white ? 0xFF : 0x00;
    const int channels = k.stride == 1 ? 1 : 3;
    for (int r = 0; r < k.new_rows; ++r) {
        for (int c = 0; c < k.new_cols; ++c) {
            unsigned char* out = &block[(static_cast<std::size_t>(r) * k.new_cols + c) * k.stride];
            const bool kept = r < k.rows && c < k.cols;
            const unsigned char* in =
                kept ? &data[(static_cast<std::size_t>(r) * k.cols + c) * k.stride] : nullptr;
            for (int b = 0; b < channels; ++b) out[b] = kept ? in[b] : fill;
        }
    }
    return block;
}

// Reads every byte of the block, so that valgrind reports any the library left undefined.
void expect_block(const Enlargement& k, const unsigned char* got,
                  const std::vector<unsigned char>& want, const char* entry) {
    std::size_t secret_bytes = 0, wrong = 0, first_wrong = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (std::memchr(secret, got[i], secret_size) != nullptr) ++secret_bytes;
        if (got[i] != want[i] && wrong++ == 0) first_wrong = i;
    }
    EXPECT_EQ(secret_bytes, 0u) << entry << " at " << k.stride << " bytes per pixel";
    EXPECT_EQ(wrong, 0u) << entry << " at " << k.stride << " bytes per pixel, first at byte "
                         << first_wrong << " of " << want.size();
}

class ReturnedBlock : public testing::TestWithParam<Enlargement> {};

TEST_P(ReturnedBlock, HoldsOnlyBytesTheLibraryWrote) {
    const Enlargement& k = GetParam();
    // Non-zero bytes 3 and on in the input, which must come back as zero.
    std::vector<unsigned char> data =
        velmora::test::pattern(static_cast<std::size_t>(k.rows) * k.cols * k.stride);
    for (unsigned char& v : data) v = static_cast<unsigned char>(v & 0x3F);
    const std::vector<unsigned char> want = expected_block(k, data);

    fill_heap_with_secret(want.size());
    unsigned char* thrown =
        extend(data.data(), k.cols, k.rows, k.new_cols, k.new_rows, k.stride, k.fill_white);
    ASSERT_NE(thrown, nullptr);
    expect_block(k, thrown, want, "extend");
    release_block(thrown);

    fill_heap_with_secret(want.size());
    unsigned char* status_block = nullptr;
    ASSERT_EQ(try_extend(data.data(), k.cols, k.rows, k.new_cols, k.new_rows, k.stride,
                         k.fill_white, &status_block),
              VELMORA_STATUS_OK);
    ASSERT_NE(status_block, nullptr);
    expect_block(k, status_block, want, "try_extend");
    release_block(status_block);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReturnedBlock,
    testing::Values(Enlargement{40, 30, 120, 90, 1, 1},  // gray: two thirds of the block unused
                    Enlargement{40, 30, 120, 90, 1, 0},
                    Enlargement{40, 30, 90, 60, 4, 1},  // RGBA: every fourth byte
                    Enlargement{40, 30, 90, 60, 4, 0},
                    Enlargement{40, 30, 40, 30, 4, 1},  // same size: nothing added
                    Enlargement{25, 20, 70, 50, 6, 1},  // three bytes of each pixel unused
                    Enlargement{40, 30, 90, 60, 3, 1},  // every byte a pixel byte
                    Enlargement{0, 0, 60, 40, 4, 1}));  // nothing kept

}  // namespace
