// The fused detection pass against the composition of the reference operations: record blocks
// byte for byte and the blur measure bit for bit, on randomized and on large fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "boundary/detect_buffer.h"
#include "boundary/pixel_buffer.h"
#include "detect/blur.h"
#include "detect/blur_terms.h"
#include "detect/fused_scan.h"
#include "detect/gray.h"
#include "detect/run_sum.h"
#include "detect/simd_path.h"

namespace velmora {
namespace {

// A host buffer with a pixel writer that hits a wanted channel sum (gray values are sum / 3).
struct Buffer {
    long rows, cols;
    std::int32_t stride;
    std::vector<unsigned char> bytes;

    Buffer(long r, long c, std::int32_t s, unsigned char filler)
        : rows(r), cols(c), stride(s), bytes(static_cast<std::size_t>(r * c * s), filler) {}

    const unsigned char* data() const { return bytes.empty() ? nullptr : bytes.data(); }

    // Writes a pixel whose channels sum to `sum` (0..765), split at random for colour layouts.
    void set_sum(long r, long c, int sum, std::mt19937& rng) {
        unsigned char* p = &bytes[static_cast<std::size_t>((r * cols + c) * stride)];
        if (stride == 1) {
            p[0] = static_cast<unsigned char>(sum / 3);
            return;
        }
        const int lo = std::max(0, sum - 510), hi = std::min(255, sum);
        const int red = std::uniform_int_distribution<int>(lo, hi)(rng);
        const int rest = sum - red;
        const int lo2 = std::max(0, rest - 255), hi2 = std::min(255, rest);
        const int green = std::uniform_int_distribution<int>(lo2, hi2)(rng);
        p[0] = static_cast<unsigned char>(red);
        p[1] = static_cast<unsigned char>(green);
        p[2] = static_cast<unsigned char>(rest - green);
        for (int k = 3; k < stride; ++k) p[k] = static_cast<unsigned char>(rng());
    }
};

// Channel sums just either side of every threshold: extreme (gray 29/30 and 225/226), dark
// (49/50, sums 149/150) and bright (250/251, sums 752/753).
constexpr int edge_sums[] = {0,   87,  89,  90,  92,  147, 149, 150, 152,
                             675, 677, 678, 680, 750, 752, 753, 755, 765};

int random_sum(std::mt19937& rng) {
    if (rng() % 3 == 0) return std::uniform_int_distribution<int>(0, 765)(rng);
    return edge_sums[rng() % (sizeof edge_sums / sizeof edge_sums[0])];
}

// Content that reaches every detector: a background, dark and bright rectangles on and off the
// block grid, isolated specks and pairs of specks, and threshold values sprinkled over it.
Buffer random_page(long rows, long cols, std::int32_t stride, std::mt19937& rng) {
    Buffer b(rows, cols, stride, 0);
    const int background = rng() % 2 ? 384 : random_sum(rng);
    for (long r = 0; r < rows; ++r) {
        for (long c = 0; c < cols; ++c) b.set_sum(r, c, background, rng);
    }
    if (rows == 0 || cols == 0) return b;
    const int patches = static_cast<int>(rng() % 6);
    for (int k = 0; k < patches; ++k) {
        const bool aligned = rng() % 2;
        const long size = rng() % 2 ? 20 : 10;
        long top = static_cast<long>(rng() % static_cast<unsigned>(rows));
        long left = static_cast<long>(rng() % static_cast<unsigned>(cols));
        if (aligned) top -= top % size, left -= left % size;
        const long height = 1 + static_cast<long>(rng() % 45),
                   width = 1 + static_cast<long>(rng() % 45);
        const int sum = rng() % 2 ? (rng() % 2 ? 0 : 149) : (rng() % 2 ? 765 : 753);
        for (long r = top; r < std::min(rows, top + height); ++r) {
            for (long c = left; c < std::min(cols, left + width); ++c) b.set_sum(r, c, sum, rng);
        }
    }
    // Patches whose every byte lies near a bound where the bytes alone decide the bits (30 and
    // 226 for extremes, 50 and 150 for dark, 243 and 251 for bright): mixed sums inside.
    const int bounds[] = {30, 226, 50, 150, 243, 251};
    const int windows = static_cast<int>(rng() % 3);
    for (int k = 0; k < windows; ++k) {
        const int bound = bounds[rng() % 6];
        const int spread = rng() % 2 ? 2 : 4;  // bytes bound - 1, bound, or bound - 2 .. bound + 1
        const long top = static_cast<long>(rng() % static_cast<unsigned>(rows));
        const long left = static_cast<long>(rng() % static_cast<unsigned>(cols));
        for (long r = top; r < std::min(rows, top + 40); ++r) {
            for (long c = left; c < std::min(cols, left + 60); ++c) {
                unsigned char* p = &b.bytes[static_cast<std::size_t>((r * cols + c) * stride)];
                for (int ch = 0; ch < std::min(stride, 3); ++ch) {
                    p[ch] = static_cast<unsigned char>(bound - spread / 2 +
                                                       static_cast<int>(rng() % spread));
                }
            }
        }
    }
    const long specks = static_cast<long>(rng() % (1 + rows * cols / 8));
    for (long k = 0; k < specks; ++k) {
        const long r = static_cast<long>(rng() % static_cast<unsigned>(rows));
        const long c = static_cast<long>(rng() % static_cast<unsigned>(cols));
        b.set_sum(r, c, random_sum(rng), rng);
        if (rng() % 4 == 0 && c + 1 < cols) b.set_sum(r, c + 1, random_sum(rng), rng);
    }
    return b;
}

std::vector<unsigned char> record_bytes(const DefectBlock& block) {
    return std::vector<unsigned char>(block.bytes.get(), block.bytes.get() + block.count * 20);
}

// The blur measure as is_blurred computes it, from the reference operations.
float reference_variance(const Buffer& b, float* response_sum = nullptr) {
    const ColorImage image = image_from_buffer(b.data(), static_cast<std::int32_t>(b.rows),
                                               static_cast<std::int32_t>(b.cols), b.stride);
    const FloatImage lap = filter3x3(pad_to_float(to_gray(image)), laplacian_kernel);
    const float count = static_cast<float>(static_cast<std::int32_t>(lap.nr() * lap.nc()));
    float sum = 0.0f;
    for (float v : lap) sum += v;
    if (response_sum) *response_sum = sum;
    const float mean = sum / count;
    float squares = 0.0f;
    for (float v : lap) {
        squares += static_cast<float>(std::pow(static_cast<double>(std::fabs(v - mean)), 2.0));
    }
    return squares / count;
}

std::uint32_t bits_of(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

void expect_same_records(const Buffer& b, std::int32_t mode, const std::string& what) {
    const auto rows = static_cast<std::int32_t>(b.rows), cols = static_cast<std::int32_t>(b.cols);
    const DefectBlock fast = detect_buffer(mode, b.data(), rows, cols, b.stride);
    const DefectBlock reference = detect_buffer_reference(mode, b.data(), rows, cols, b.stride);
    ASSERT_EQ(fast.count, reference.count) << what << " mode " << mode;
    EXPECT_EQ(record_bytes(fast), record_bytes(reference)) << what << " mode " << mode;
}

// Both instruction sets of the pass with every detector and the pixel counts: the blur measure
// bit for bit against the reference composition, and the same findings from both.
void expect_both_paths(const Buffer& b, const std::string& what, float reference,
                       const DetectSettings& settings = DetectSettings{}) {
    ScanRequest request = detectors_for_mode(101);
    request.count = true;
    request.simd = SimdPath::sse2;
    const ScanResult sse2 = fused_scan(b.data(), b.rows, b.cols, b.stride, request, settings);
    EXPECT_EQ(bits_of(sse2.variance), bits_of(reference)) << what << " (SSE2)";
    if (!cpu_has_avx2()) {
        ADD_FAILURE() << "this processor has no AVX2: the AVX2 pass is untested";
        return;
    }
    request.simd = SimdPath::avx2;
    const ScanResult avx2 = fused_scan(b.data(), b.rows, b.cols, b.stride, request, settings);
    EXPECT_EQ(bits_of(avx2.variance), bits_of(reference)) << what << " (AVX2)";
    EXPECT_EQ(avx2.blurred, sse2.blurred) << what;
    EXPECT_EQ(avx2.impulses.hits, sse2.impulses.hits) << what;
    EXPECT_EQ(avx2.impulses.words, sse2.impulses.words) << what;
    EXPECT_EQ(avx2.impulses.rows, sse2.impulses.rows) << what;
    EXPECT_EQ(avx2.dark_regions, sse2.dark_regions) << what;
    EXPECT_EQ(avx2.bright_regions, sse2.bright_regions) << what;
    EXPECT_EQ(avx2.dark_blocks, sse2.dark_blocks) << what;
    EXPECT_EQ(avx2.bright_blocks, sse2.bright_blocks) << what;
    EXPECT_EQ(avx2.dark_pixels, sse2.dark_pixels) << what;
    EXPECT_EQ(avx2.bright_pixels, sse2.bright_pixels) << what;
}

TEST(FusedScan, MatchesTheReferenceOnRandomPages) {
    const long sizes[] = {0, 1, 2, 3, 9, 10, 11, 19, 20, 21, 39, 40, 41, 61, 79};
    const std::int32_t strides[] = {1, 3, 4, 5};
    const std::int32_t modes[] = {-1, 0, 1, 2, 3, 4, 5, 100, 101};
    std::mt19937 rng(20261222);
    for (int seed = 0; seed < 400; ++seed) {
        const long rows = sizes[rng() % 15], cols = sizes[rng() % 15];
        const std::int32_t stride = strides[rng() % 4];
        const Buffer b = random_page(rows, cols, stride, rng);
        const std::string what = "seed " + std::to_string(seed) + ": " + std::to_string(rows) +
                                 " x " + std::to_string(cols) + " at " + std::to_string(stride);
        for (std::int32_t mode : modes) expect_same_records(b, mode, what);
        expect_both_paths(b, what, reference_variance(b));
        if (HasFailure()) return;
    }
}

TEST(FusedScan, MatchesTheReferenceOnWiderPagesWithLongRows) {
    // Rows longer than the 16-pixel steps, with tails of every length, and blank paper whose
    // equal responses the sum advances by counting.
    std::mt19937 rng(7);
    for (int seed = 0; seed < 24; ++seed) {
        const long rows = 60 + static_cast<long>(rng() % 90);
        const long cols = 100 + static_cast<long>(rng() % 300);
        const std::int32_t stride = seed % 3 == 0 ? 1 : (seed % 3 == 1 ? 3 : 4);
        const Buffer b = random_page(rows, cols, stride, rng);
        const std::string what = "seed " + std::to_string(seed);
        for (std::int32_t mode : {1, 2, 3, 4, 101}) expect_same_records(b, mode, what);
        expect_both_paths(b, what, reference_variance(b));
    }
}

// Settings drawn at and around every boundary of their ranges and of the defaults.
DetectSettings random_settings(std::mt19937& rng) {
    const auto pick = [&rng](std::initializer_list<int> values) {
        return *(values.begin() + rng() % values.size());
    };
    const auto below_threshold = [&](int fixed) {  // tests "gray < t", t in 0..256
        return rng() % 4 == 0 ? static_cast<int>(rng() % 257)
                              : pick({0, 1, 2, 127, 254, 255, 256, fixed - 1, fixed, fixed + 1});
    };
    DetectSettings s;
    s.impulse_low = below_threshold(30);
    s.impulse_high = below_threshold(226) - 1;  // tests "gray > t", t in -1..255
    s.dark_threshold = below_threshold(50);
    s.bright_threshold = below_threshold(251);
    const std::initializer_list<int> sides = {1, 2, 3, 7, 10, 19, 20, 21, 64, 500};
    s.dark_block = pick(sides);
    s.bright_block = pick(sides);
    s.blur_threshold =
        static_cast<float>(pick({150, 0, -1, 1, 5000, static_cast<int>(rng() % 20000)}));
    if (rng() % 8 == 0) s.blur_threshold = std::numeric_limits<float>::infinity();
    return s;
}

// A page whose pixels sit on, just below and just above the thresholds of settings, in
// uniform patches (for the block scans) and in specks (for impulse noise).
Buffer settings_page(long rows, long cols, std::int32_t stride, const DetectSettings& k,
                     std::mt19937& rng) {
    std::vector<int> grays = {0, 128, 255};
    for (int t : {k.impulse_low, k.impulse_high + 1, k.dark_threshold, k.bright_threshold}) {
        for (int g : {t - 1, t, t + 1}) {
            if (g >= 0 && g <= 255) grays.push_back(g);
        }
    }
    const auto gray = [&] { return grays[rng() % grays.size()]; };
    // A channel sum whose truncated mean is g.
    const auto sum_of = [&](int g) { return std::min(765, 3 * g + static_cast<int>(rng() % 3)); };
    Buffer b(rows, cols, stride, 0);
    const int background = gray();
    for (long r = 0; r < rows; ++r) {
        for (long c = 0; c < cols; ++c) b.set_sum(r, c, sum_of(background), rng);
    }
    if (rows == 0 || cols == 0) return b;
    for (int n = static_cast<int>(rng() % 6); n > 0; --n) {
        const long top = static_cast<long>(rng() % static_cast<unsigned>(rows));
        const long left = static_cast<long>(rng() % static_cast<unsigned>(cols));
        const long height = 1 + static_cast<long>(rng() % 90),
                   width = 1 + static_cast<long>(rng() % 90);
        const int g = gray();
        for (long r = top; r < std::min(rows, top + height); ++r) {
            for (long c = left; c < std::min(cols, left + width); ++c)
                b.set_sum(r, c, sum_of(g), rng);
        }
    }
    for (long n = static_cast<long>(rng() % (1 + rows * cols / 16)); n > 0; --n) {
        const long r = static_cast<long>(rng() % static_cast<unsigned>(rows));
        const long c = static_cast<long>(rng() % static_cast<unsigned>(cols));
        b.set_sum(r, c, sum_of(gray()), rng);
    }
    return b;
}

void expect_same_analysis(const Buffer& b, std::int32_t mode, const DetectSettings& settings,
                          const std::string& what) {
    const auto rows = static_cast<std::int32_t>(b.rows), cols = static_cast<std::int32_t>(b.cols);
    const Analysis fast = analyze_buffer(mode, b.data(), rows, cols, b.stride, settings);
    const Analysis reference =
        analyze_buffer_reference(mode, b.data(), rows, cols, b.stride, settings);
    ASSERT_EQ(fast.block.count, reference.block.count) << what;
    EXPECT_EQ(record_bytes(fast.block), record_bytes(reference.block)) << what;
    EXPECT_EQ(bits_of(fast.scores.blur_variance), bits_of(reference.scores.blur_variance)) << what;
    EXPECT_EQ(fast.scores.impulse_count, reference.scores.impulse_count) << what;
    EXPECT_EQ(fast.scores.dark_blocks, reference.scores.dark_blocks) << what;
    EXPECT_EQ(fast.scores.bright_blocks, reference.scores.bright_blocks) << what;
    EXPECT_EQ(fast.scores.dark_pixels, reference.scores.dark_pixels) << what;
    EXPECT_EQ(fast.scores.bright_pixels, reference.scores.bright_pixels) << what;
}

std::string describe(const DetectSettings& k) {
    return "blur " + std::to_string(k.blur_threshold) + " impulse " +
           std::to_string(k.impulse_low) + ".." + std::to_string(k.impulse_high) + " dark " +
           std::to_string(k.dark_threshold) + "/" + std::to_string(k.dark_block) + " bright " +
           std::to_string(k.bright_threshold) + "/" + std::to_string(k.bright_block);
}

TEST(FusedScan, AnalysisMatchesTheReferenceWithRandomSettings) {
    const long sizes[] = {0, 1, 2, 3, 9, 17, 20, 21, 33, 64, 65, 79, 130};
    const std::int32_t strides[] = {1, 3, 4, 5};
    const std::int32_t modes[] = {0, 1, 2, 3, 4, 101};
    std::mt19937 rng(20261224);
    for (int seed = 0; seed < 500; ++seed) {
        const long rows = sizes[rng() % 13], cols = sizes[rng() % 13];
        const std::int32_t stride = strides[rng() % 4];
        DetectSettings settings = random_settings(rng);
        const Buffer b = settings_page(rows, cols, stride, settings, rng);
        const std::int32_t mode = modes[rng() % 6];
        if (rng() % 4 == 0 && rows > 0 && cols > 0) {
            // The threshold at the variance itself and one step above: the comparison is strict.
            const float variance =
                analyze_buffer_reference(3, b.data(), static_cast<std::int32_t>(rows),
                                         static_cast<std::int32_t>(cols), stride, settings)
                    .scores.blur_variance;
            settings.blur_threshold =
                rng() % 2 ? variance
                          : std::nextafter(variance, std::numeric_limits<float>::infinity());
        }
        const std::string what = "seed " + std::to_string(seed) + ": " + std::to_string(rows) +
                                 " x " + std::to_string(cols) + " at " + std::to_string(stride) +
                                 " mode " + std::to_string(mode) + ", " + describe(settings);
        expect_same_analysis(b, mode, settings, what);
        if (seed % 2 == 0) {
            const float variance =
                analyze_buffer_reference(101, b.data(), static_cast<std::int32_t>(rows),
                                         static_cast<std::int32_t>(cols), stride, settings)
                    .scores.blur_variance;
            if (rows > 0 && cols > 0) expect_both_paths(b, what, variance, settings);
        }
    }
}

TEST(FusedScan, BlockSidesOfAWordAndMore) {
    // A dark page with one light pixel: every block holding it fails, whatever word boundaries
    // the block crosses (sides from below one 64-bit word to over two).
    for (long side : {1L, 2L, 63L, 64L, 65L, 100L, 128L, 129L}) {
        for (long spot : {0L, 63L, 64L, 100L, 191L, 262L}) {
            Buffer b(270, 270, 1, 10);
            b.bytes[static_cast<std::size_t>(spot * 270 + (spot * 7) % 270)] = 200;
            DetectSettings settings;
            settings.dark_block = side;
            settings.bright_threshold = 0;  // every pixel bright
            settings.bright_block = side + 1;
            const std::string what =
                "side " + std::to_string(side) + " spot " + std::to_string(spot);
            expect_same_analysis(b, 101, settings, what);
            const Analysis found = analyze_buffer(2, b.data(), 270, 270, 1, settings);
            const long per_row = 269 / side, covered = per_row * side;
            const bool inside = spot < covered && (spot * 7) % 270 < covered;
            EXPECT_EQ(found.scores.dark_blocks, per_row * per_row - (inside ? 1 : 0)) << what;
        }
    }
}

TEST(FusedScan, DefaultSettingsGiveTheFixedRecords) {
    std::mt19937 rng(5);
    for (int seed = 0; seed < 60; ++seed) {
        const Buffer b = random_page(41, 79, seed % 2 ? 3 : 1, rng);
        for (std::int32_t mode : {1, 2, 3, 4, 101}) {
            const Analysis analysis =
                analyze_buffer(mode, b.data(), 41, 79, b.stride, DetectSettings{});
            const DefectBlock fixed = detect_buffer_reference(mode, b.data(), 41, 79, b.stride);
            EXPECT_EQ(record_bytes(analysis.block), record_bytes(fixed)) << "seed " << seed;
        }
    }
}

TEST(FusedScan, BytesAtTheBoundsWhereBytesAloneDecide) {
    // Every byte one of two values either side of a bound where the detectors may judge 16
    // pixels from their bytes alone (30 and 226 for extremes, 50 and 150 for dark, 243 and 251
    // for bright): the pixels' sums then fall on both sides of the gray thresholds.
    std::mt19937 rng(17);
    for (int bound : {30, 226, 50, 150, 243, 251}) {
        for (int low : {bound - 1, bound - 2}) {
            for (std::int32_t stride : {1, 3, 4}) {
                Buffer b(61, 97, stride, 0);
                for (unsigned char& v : b.bytes) {
                    v = static_cast<unsigned char>(rng() % 2 ? bound : low);
                }
                const std::string what = "bytes " + std::to_string(low) + "/" +
                                         std::to_string(bound) + " at " + std::to_string(stride);
                for (std::int32_t mode : {1, 2, 3, 4, 101}) expect_same_records(b, mode, what);
            }
        }
    }
}

// A mid-gray page with the grid blocks of `side` where set(block row, block column) holds
// painted with the channel sum `sum`, on the grid of the detector that uses that side.
template <typename Set>
Buffer block_page(long rows, long cols, std::int32_t stride, long side, int sum, Set set,
                  std::mt19937& rng) {
    Buffer b(rows, cols, stride, 128);
    for (long r = 0; r < rows; ++r) {
        for (long c = 0; c < cols; ++c) {
            if (set(r / side, c / side)) b.set_sum(r, c, sum, rng);
        }
    }
    return b;
}

// The block patterns where the regions still in the search pile up: isolated blocks, tall
// regions, stairs touching at corners whose boxes grow over each other, nested shells, crossing
// wedges.
using BlockSet = bool (*)(long, long);
const std::pair<const char*, BlockSet> merge_shapes[] = {
    {"lattice", [](long i, long j) { return i % 2 == 0 && j % 2 == 0; }},
    {"stripes", [](long, long j) { return j % 2 == 0; }},
    {"stairs_down_right", [](long i, long j) { return (j - i) % 4 == 0; }},
    {"stairs_down_left", [](long i, long j) { return (j + i) % 4 == 0; }},
    {"nested", [](long i, long j) { return std::max(i, j) % 2 == 0; }},
    {"crossing_wedges", [](long i, long j) { return (j - i) % 8 == 0 || (j + i) % 8 == 4; }},
};

TEST(FusedScan, MatchesTheReferenceWhereTheMergeWorksHardest) {
    // The merge's worst patterns and random patterns with empty block rows, both detectors.
    std::mt19937 rng(16);
    for (const auto& [name, set] : merge_shapes) {
        for (const auto& [side, sum, mode] : {std::tuple{10L, 765, 4}, std::tuple{20L, 0, 2}}) {
            const Buffer b = block_page(331, 457, 3, side, sum, set, rng);
            for (std::int32_t m : {mode, 101}) expect_same_records(b, m, name);
        }
    }
    for (int seed = 0; seed < 12; ++seed) {
        const long side = seed % 2 ? 10 : 20;
        std::vector<char> grid(40 * 40);
        const unsigned density = 2 + rng() % 7;  // in tenths
        for (char& v : grid) v = rng() % 10 < density;
        for (long i = 0; i < 40; ++i) {
            if (rng() % 5 == 0) std::fill_n(grid.begin() + i * 40, 40, 0);
        }
        const Buffer b = block_page(
            230 + static_cast<long>(rng() % 200), 230 + static_cast<long>(rng() % 200), 4, side,
            side == 10 ? 760 : 100, [&](long i, long j) { return grid[(i % 40) * 40 + j % 40]; },
            rng);
        for (std::int32_t m : {2, 4, 101})
            expect_same_records(b, m, "seed " + std::to_string(seed));
    }
}

TEST(FusedScan, MergeWorstCasesAtBlockSidesFromOneToPastAWord) {
    std::mt19937 rng(61);
    for (const auto& [side, rows, cols] :
         {std::tuple{1L, 47L, 71L}, std::tuple{3L, 100L, 141L}, std::tuple{64L, 517L, 713L}}) {
        for (const auto& [name, set] : merge_shapes) {
            DetectSettings settings;
            settings.dark_block = side;
            settings.bright_block = side;
            const Buffer bright = block_page(rows, cols, 1, side, 765, set, rng);
            const Buffer dark = block_page(rows, cols, 1, side, 0, set, rng);
            const std::string what = std::string(name) + " side " + std::to_string(side);
            expect_same_analysis(bright, 101, settings, what + " bright");
            expect_same_analysis(dark, 101, settings, what + " dark");
        }
    }
}

TEST(FusedScan, MatchesTheReferenceOnALatticeOfSpecks) {
    // A quarter of the pixels isolated extremes, dark and bright, with tails of every width.
    std::mt19937 rng(5);
    for (long cols : {64L, 127L, 200L, 333L}) {
        Buffer b(97, cols, 3, 128);
        for (long r = 1; r < b.rows; r += 2) {
            for (long c = 1; c < cols; c += 2) b.set_sum(r, c, rng() % 2 ? 0 : 765, rng);
        }
        for (std::int32_t mode : {1, 101}) expect_same_records(b, mode, std::to_string(cols));
    }
}

TEST(FusedScan, VerdictAroundTheThreshold) {
    // The 3 x 4 black image with one pixel v: variance 20 v^2 / 30, exactly 150 at v = 15.
    for (unsigned char v : {14, 15, 16}) {
        Buffer b(3, 4, 1, 0);
        b.bytes[5] = v;
        expect_same_records(b, 3, "v " + std::to_string(v));
    }
}

TEST(FusedScan, InOrderSumOfAWideImageThatIsNotExact) {
    // 2 cols + rows beyond the shortcut's bound: the responses are summed in order. Row 0 at
    // 255 with odd responses, row 1 mostly 0: the running sum passes 2^24 in magnitude and the
    // float sum differs from the exact one; the fast path must reproduce the float sum.
    const long rows = 2, cols = 40000;
    ASSERT_FALSE(laplacian_sum_is_exact(rows, cols));
    Buffer b(rows, cols, 3, 0);
    std::mt19937 rng(3);
    for (long c = 0; c < cols; ++c) {
        b.set_sum(0, c, 765, rng);
        b.set_sum(1, c, c % 2 ? 3 : 0, rng);
    }
    float in_order = 0.0f;
    const float variance = reference_variance(b, &in_order);
    const double exact = static_cast<double>(border_response_sum(b.data(), rows, cols, 3));
    EXPECT_NE(static_cast<double>(in_order), exact);
    expect_both_paths(b, "wide", variance);
    for (std::int32_t mode : {3, 101}) expect_same_records(b, mode, "wide");
}

TEST(FusedScan, BlackBorderedPagesWhoseSumsAreFullOfTies) {
    // A black frame makes the Laplacian's sum, and so its mean, exactly 0: the squared
    // deviations are squares of integers, and once the running sum is in [2^24, 2^25) every
    // odd response is half a unit of it (in [2^26, 2^27) every response 2 mod 4, and so on).
    // Gray pages of small noise around a slow ramp, whose sums pass through such binades.
    struct Page {
        long rows, cols;
        std::int32_t stride;
        int noise;
    };
    const Page pages[] = {{300, 500, 1, 2},
                          {400, 600, 3, 6},
                          {256, 1000, 4, 1},
                          {500, 420, 1, 20},
                          {130, 2000, 3, 3}};
    std::mt19937 rng(0xB1ACC);
    for (const Page& page : pages) {
        Buffer b(page.rows, page.cols, page.stride, 0);
        for (long r = 1; r + 1 < page.rows; ++r) {
            for (long c = 1; c + 1 < page.cols; ++c) {
                const int gray = 100 + static_cast<int>((r + c) / 16 % 50) +
                                 static_cast<int>(rng() % (page.noise + 1));
                b.set_sum(r, c, 3 * gray, rng);
            }
        }
        ASSERT_EQ(border_response_sum(b.data(), page.rows, page.cols, page.stride), 0);
        const std::string what = std::to_string(page.rows) + " x " + std::to_string(page.cols) +
                                 " noise " + std::to_string(page.noise);
        expect_both_paths(b, what, reference_variance(b));
        for (std::int32_t mode : {3, 101}) expect_same_records(b, mode, what);
    }
}

TEST(FusedScan, InOrderSumOfTallAndWidePagesInBlocks) {
    // Beyond the shortcut's bound the responses are summed in order, in blocks added at once
    // while the running sum stays within 2^24 and one by one after: white pages whose sum
    // passes 2^24 in magnitude part way (every block before exact, those after rounded), a
    // black-bordered one whose sum stays near 0, and lined pages (white, gray rules across and
    // a broken margin rule) whose blank blocks respond with 0 and whose rules respond with one
    // value across, before and after their sums pass 2^24 (gray and RGB, a short last block).
    struct Page {
        long rows, cols;
        bool border, lined;
        std::int32_t stride;
    };
    std::mt19937 rng(33000);
    for (const Page& page : {Page{34000, 17, false, false, 1}, Page{40, 16500, false, false, 1},
                             Page{34000, 40, true, false, 1}, Page{34000, 1100, false, true, 1},
                             Page{33000, 1040, false, true, 3}}) {
        ASSERT_FALSE(laplacian_sum_is_exact(page.rows, page.cols));
        Buffer b(page.rows, page.cols, page.stride, 255);
        for (long r = 0; r < page.rows; ++r) {
            for (long c = 0; c < page.cols; ++c) {
                const bool edge = r == 0 || c == 0 || r + 1 == page.rows || c + 1 == page.cols;
                if (page.lined) {
                    if (r % 30 == 7 || (c == 1030 && r % 7 < 3)) b.set_sum(r, c, 600, rng);
                    if (c == 0 && r % 5 == 0) b.set_sum(r, c, 3 * 254, rng);
                } else if (page.border && edge) {
                    b.set_sum(r, c, 0, rng);
                } else if (rng() % 3 == 0) {
                    b.set_sum(r, c, 3 * static_cast<int>(150 + rng() % 100), rng);
                }
            }
        }
        const std::string what = std::to_string(page.rows) + " x " + std::to_string(page.cols);
        expect_both_paths(b, what, reference_variance(b));
        if (page.lined) expect_same_records(b, 101, what);
    }
}

TEST(FusedScan, LargeCheckerWhoseFloatSumSaysBlurred) {
    // The 3000 x 4000 fixture of the blur tests: exact variance about 160.5, but the in-order
    // float sum of the squares stays below 150 (blurred). The fast path gives the float verdict,
    // on both instruction sets, bit for bit.
    const long rows = 3000, cols = 4000;
    Buffer b(rows, cols, 3, 0);
    for (long r = 0; r < rows; ++r) {
        for (long c = 0; c < cols; ++c) {
            unsigned char v = ((r + c) % 2) ? 103 : 100;
            if (r % 1000 == 500) v = 130;
            std::memset(&b.bytes[static_cast<std::size_t>((r * cols + c) * 3)], v, 3);
        }
    }
    const DefectBlock block = detect_buffer(3, b.data(), rows, cols, 3);
    ASSERT_EQ(block.count, 1u);
    const std::int32_t expected[5] = {0, 0, 4000, 3000, 3};
    EXPECT_EQ(std::memcmp(block.bytes.get(), expected, 20), 0);
    const ScanResult scan =
        fused_scan(b.data(), rows, cols, 3, ScanRequest{false, false, true, false});
    EXPECT_LT(scan.variance, 150.0f);
    EXPECT_GT(scan.variance, 140.0f);
    expect_both_paths(b, "checker", reference_variance(b));
}

TEST(AddRepeated, EqualsAddingOneAtATime) {
    std::mt19937 rng(11);
    std::vector<std::pair<float, float>> starts = {
        {0.0f, 1.0f},        {16777216.0f, 1.0f},  // a tie at every step
        {16777218.0f, 3.0f}, {16777216.0f, 0.75f}, {33554432.0f, 1.0f},
        {1.0e9f, 64.0f},     {1.0e9f, 100.0f},     {1.0e9f, 144.0f},
        {5.0f, 0.1f},        {1.0e-39f, 1.0e-39f}, {1.0e7f, 0.0f},
    };
    for (int k = 0; k < 200; ++k) {
        const float s =
            std::ldexp(static_cast<float>(rng() % 1000000), static_cast<int>(rng() % 40) - 10);
        const float x =
            std::ldexp(static_cast<float>(rng() % 100000), static_cast<int>(rng() % 30) - 20);
        starts.emplace_back(s, x);
    }
    for (const auto& [s, x] : starts) {
        for (std::uint64_t n : {1u, 3u, 4u, 17u, 1000u, 70001u}) {
            float slow = s;
            for (std::uint64_t i = 0; i < n; ++i) slow += x;
            EXPECT_EQ(bits_of(add_repeated(s, x, n)), bits_of(slow))
                << s << " + " << x << " x " << n;
        }
    }
}

}  // namespace
}  // namespace velmora
