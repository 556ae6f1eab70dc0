// One pass over the host's rows: gray conversion, threshold bits, block bookkeeping, impulse
// test and the Laplacian with its in-order float sum, three gray rows in flight.
//
// The float sum of the squared deviations keeps its storage order and single precision, but is
// added a block of responses at a time, exactly (blocked_sum.h). Each row of the pass with blur
// is two loops: the next row's gray values and bits, then this row's Laplacian and its sum; two
// short loops keep their values in registers where one long one spilled them. The steps exist
// twice: SSE2 code, the baseline, and AVX2 code, chosen per call by a processor check.
#include "detect/fused_scan.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "detect/block_tracker.h"
#include "detect/blocked_sum.h"
#include "detect/blur.h"
#include "detect/blur_terms.h"
#include "detect/impulse_rows.h"
#if VELMORA_AVX2_CODE
#include "detect/row_avx2.h"
#endif
#include "detect/response_block.h"
#include "detect/row_simd.h"
#include "detect/simd_path.h"

namespace velmora {
namespace {

using rows::Stride;

constexpr long pad = 16;  // zero bytes before each gray row

// Set bits of a word, without the popcnt instruction that SSE2 machines may lack.
inline int bit_count(std::uint64_t v) {
    v = v - ((v >> 1) & 0x5555555555555555u);
    v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int>((v * 0x0101010101010101u) >> 56);
}
constexpr unsigned zero_index = OrderedSum::zero_index;  // index of the response 0

// The threshold bit sets of one row that the requested detectors need (null for the others),
// with the cuts: a value the hot loops keep in registers.
struct RowBits {
    std::uint16_t* extreme;
    std::uint16_t* dark;
    std::uint16_t* bright;
    rows::Cuts cuts;
    bool count;  // whether the dark and bright pixels are counted

    // Stores the bits of the gray pixels 16 * word .. 16 * word + 15.
    [[gnu::always_inline]] void store(long word, __m128i g) const {
        if (extreme) extreme[word] = static_cast<std::uint16_t>(rows::extreme_bits(g, cuts));
        if (dark) dark[word] = static_cast<std::uint16_t>(rows::dark_bits(g, cuts));
        if (bright) bright[word] = static_cast<std::uint16_t>(rows::bright_bits(g, cuts));
    }
};

// Working storage of the pass: three gray rows and a zero row, the bit sets of the rows in
// flight, the block trackers and the results.
class Pass {
  public:
    Pass(const unsigned char* data, long rows, long cols, std::int32_t bytes_per_pixel,
         const ScanRequest& request, const DetectSettings& settings)
        : data_(data),
          rows_(rows),
          cols_(cols),
          stride_(bytes_per_pixel),
          request_(request),
          cuts_{rows::Below::of(settings.impulse_low), rows::Below::of(settings.impulse_high + 1),
                rows::Below::of(settings.dark_threshold),
                rows::Below::of(settings.bright_threshold)},
          row_span_(cols + 2 * pad + 32),
          bit_words_(((cols + 63) / 64 + 1) * 4),
          gray_(static_cast<std::size_t>(4 * row_span_), 0),
          extreme_(request.impulse ? static_cast<std::size_t>(3 * bit_words_) : 0, 0),
          dark_bits_(request.dark || request.count ? static_cast<std::size_t>(bit_words_) : 0, 0),
          bright_bits_(request.bright || request.count ? static_cast<std::size_t>(bit_words_) : 0,
                       0),
          dark_(request.dark ? rows : 0, cols, settings.dark_block),
          bright_(request.bright ? rows : 0, cols, settings.bright_block) {}

    long rows() const { return rows_; }
    long cols() const { return cols_; }
    std::int32_t stride() const { return stride_; }
    const ScanRequest& request() const { return request_; }
    const rows::Cuts& cuts() const { return cuts_; }
    std::int64_t dark_pixels() const { return dark_pixels_; }
    std::int64_t bright_pixels() const { return bright_pixels_; }

    const unsigned char* source(long r) const {
        return data_ + r * cols_ * static_cast<long>(stride_);
    }
    unsigned char* gray(long r) { return gray_.data() + (r % 3) * row_span_ + pad; }
    const unsigned char* zero_row() const { return gray_.data() + 3 * row_span_ + pad; }
    std::uint16_t* extreme(long r) { return extreme_.data() + (r % 3) * bit_words_; }
    std::uint16_t* dark_bits() { return dark_bits_.data(); }
    std::uint16_t* bright_bits() { return bright_bits_.data(); }
    BlockTracker& dark() { return dark_; }
    BlockTracker& bright() { return bright_; }
    ImpulseList& impulses() { return impulses_; }

    // Where the threshold bits of row r go.
    RowBits bits_of(long r) {
        return RowBits{request_.impulse ? extreme(r) : nullptr,
                       request_.dark || request_.count ? dark_bits_.data() : nullptr,
                       request_.bright || request_.count ? bright_bits_.data() : nullptr, cuts_,
                       request_.count};
    }

    // Adds the dark and bright pixels of the row whose bits were stored last, when counting,
    // from its 16-pixel word `first` on (the words before it were counted as they were made).
    void count_row(long first = 0) {
        if (!request_.count) return;
        // Four words at a time; the bit sets are readable three words past the last one.
        for (long w = first; 16 * w < cols_; w += 4) {
            std::uint64_t dark, bright;
            std::memcpy(&dark, dark_bits_.data() + w, sizeof dark);
            std::memcpy(&bright, bright_bits_.data() + w, sizeof bright);
            const long left = cols_ - 16 * w;  // the padding after the row is no pixel
            if (left < 64) {
                const std::uint64_t pixels = (std::uint64_t{1} << left) - 1;
                dark &= pixels;
                bright &= pixels;
            }
            dark_pixels_ += bit_count(dark);
            bright_pixels_ += bit_count(bright);
        }
    }

    // Adds pixels counted elsewhere.
    void add_pixels(std::int64_t dark, std::int64_t bright) {
        dark_pixels_ += dark;
        bright_pixels_ += bright;
    }

    // Block bookkeeping of row r once its bits are complete.
    void track(long r) {
        if (request_.dark && dark_.in_scan(r)) dark_.add_row(r, dark_bits_.data());
        if (request_.bright && bright_.in_scan(r)) bright_.add_row(r, bright_bits_.data());
    }

    // Impulse test of row r once the bits of rows r - 1 .. r + 1 are complete.
    void impulse_row(long r) {
        if (!request_.impulse || r < 1 || r + 1 >= rows_ || cols_ < 3) return;
        find_impulses_in_row(extreme(r - 1), extreme(r), extreme(r + 1), r, cols_, impulses_);
    }

  private:
    const unsigned char* data_;
    long rows_;
    long cols_;
    std::int32_t stride_;
    ScanRequest request_;
    rows::Cuts cuts_;
    long row_span_;
    long bit_words_;
    std::vector<unsigned char> gray_;
    std::vector<std::uint16_t> extreme_;
    std::vector<std::uint16_t> dark_bits_;
    std::vector<std::uint16_t> bright_bits_;
    BlockTracker dark_;
    BlockTracker bright_;
    ImpulseList impulses_;
    std::int64_t dark_pixels_ = 0;
    std::int64_t bright_pixels_ = 0;
};

// Converts the pixels of row r from 16 * floor(begin / 16) to end (at most cols) into the gray
// row, with their threshold bits when `bits`. Pixels beyond end up to the next multiple of 16
// may be converted too when they lie in the row.
template <Stride kind>
void convert_range(Pass& p, long r, long begin, long end, bool bits) {
    const long cols = p.cols();
    const std::int32_t stride = p.stride();
    const unsigned char* src = p.source(r);
    unsigned char* dst = p.gray(r);
    const RowBits row_bits = p.bits_of(r);
    long j = begin / 16 * 16;
    for (; j < end && j + 16 <= cols; j += 16) {
        const __m128i g = rows::gray16<kind>(src + j * stride, stride);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), g);
        if (bits) row_bits.store(j / 16, g);
    }
    if (j < end) {  // the last pixels of the row; the zero padding after them fills the word
        for (long c = j; c < cols; ++c) dst[c] = rows::gray_at(src + c * stride, stride);
        if (bits) {
            row_bits.store(j / 16, _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + j)));
        }
    }
}

// The dark and bright bits of the pixels of row r from 16 * floor(begin / 16) to end, straight
// from the buffer: the region detectors alone need no gray row.
template <Stride kind>
void region_bits(Pass& p, long r, long begin, long end) {
    if constexpr (kind != Stride::rgb) {
        convert_range<kind>(p, r, begin, end, true);
    } else {
        const long cols = p.cols();
        const unsigned char* src = p.source(r);
        const bool dark = p.request().dark, bright = p.request().bright;
        long j = begin / 16 * 16;
        for (; j < end && j + 16 <= cols; j += 16) {
            if (dark) {
                p.dark_bits()[j / 16] =
                    static_cast<std::uint16_t>(rows::dark_bits_rgb(src + 3 * j, p.cuts()));
            }
            if (bright) {
                p.bright_bits()[j / 16] =
                    static_cast<std::uint16_t>(rows::bright_bits_rgb(src + 3 * j, p.cuts()));
            }
        }
        if (j < end) convert_range<kind>(p, r, j, end, true);
    }
}

// Modes without blur: each row is read only where a detector still needs it, or whole when the
// pixels are counted.
template <Stride kind>
void scan_without_blur(Pass& p) {
    const long rows = p.rows();
    const long cols = p.cols();
    if (p.request().count) {
        for (long r = 0; r < rows; ++r) {
            convert_range<kind>(p, r, 0, cols, true);
            p.count_row();
            p.track(r);
            p.impulse_row(r - 1);
        }
        return;
    }
    if (p.request().impulse) {
        for (long r = 0; r < rows; ++r) {
            if constexpr (kind == Stride::rgb) {
                // Only the extreme bits are needed, mostly without the gray values.
                const unsigned char* src = p.source(r);
                std::uint16_t* bits = p.extreme(r);
                long j = 0;
                for (; j + 16 <= cols; j += 16) {
                    bits[j / 16] =
                        static_cast<std::uint16_t>(rows::extreme_bits_rgb(src + 3 * j, p.cuts()));
                }
                if (j < cols) convert_range<kind>(p, r, j, cols, true);
            } else {
                convert_range<kind>(p, r, 0, cols, true);
            }
            p.impulse_row(r - 1);
        }
        return;
    }
    for (long r = 0; r < rows; ++r) {
        bool wanted = false;
        for (BlockTracker* t : {&p.dark(), &p.bright()}) {
            if (!t->in_scan(r)) continue;
            const long size = t->block_size();
            if (r % size == 0 || 4 * t->alive_count() > t->block_cols()) {
                // A new block row, or many candidates: the whole examined width.
                region_bits<kind>(p, r, 0, t->scan_cols());
                wanted = true;
                continue;
            }
            // Only the runs of block columns that are still candidates.
            for (long b = 0; b < t->block_cols();) {
                if (!t->alive(b)) {
                    ++b;
                    continue;
                }
                long e = b;
                while (e < t->block_cols() && t->alive(e)) ++e;
                region_bits<kind>(p, r, b * size, e * size);
                wanted = true;
                b = e;
            }
        }
        if (!wanted) continue;  // every block of the block rows here already failed
        p.track(r);
        // Candidates are re-judged after a block row's first row and then every fourth row;
        // in between some flags may still be set for blocks that already failed, which only
        // converts a few pixels more.
        for (BlockTracker* t : {&p.dark(), &p.bright()}) {
            const long in_block = r % t->block_size();
            if (t->in_scan(r) && in_block % 4 == 0 && in_block != t->block_size() - 1) {
                t->refresh();
            }
        }
    }
}

// The gray sums and levels of a row's blocks of 1024 pixels (the last one shorter), for the
// response sum: level v when every pixel of the block is v, else -1.
struct RowBlocks {
    std::vector<std::int32_t> sum;
    std::vector<std::int16_t> level;

    explicit RowBlocks(long blocks) : sum(static_cast<std::size_t>(blocks), 0), level(sum.size(), 0) {}

    void measure(const unsigned char* g, long whole, long block_pixels) {
        const __m128i zero = _mm_setzero_si128();
        for (long start = 0, b = 0; start < whole; start += block_pixels, ++b) {
            const long end = std::min(whole, start + block_pixels);
            const __m128i first = _mm_set1_epi8(static_cast<char>(g[start]));
            __m128i total = zero, apart = zero;
            for (long j = start; j < end; j += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + j));
                total = _mm_add_epi64(total, _mm_sad_epu8(v, zero));
                apart = _mm_add_epi64(apart, _mm_sad_epu8(v, first));
            }
            total = _mm_add_epi64(total, _mm_unpackhi_epi64(total, total));
            apart = _mm_or_si128(apart, _mm_unpackhi_epi64(apart, apart));
            sum[static_cast<std::size_t>(b)] = _mm_cvtsi128_si32(total);
            level[static_cast<std::size_t>(b)] =
                static_cast<std::int16_t>(_mm_cvtsi128_si32(apart) == 0 ? g[start] : -1);
        }
    }
};

// The in-order float sum of the framed Laplacian, for images where the border shortcut is not
// known to be exact, row by row: in the pass with blur on the rows it has made, or in a read of
// its own.
//
// The responses are integers, and so is every float sum of them. While the running sum S and
// every partial sum after it have magnitude at most 2^24, each addition is exact (all integers
// of that magnitude are floats), and the float sum is the integer sum. So the responses are
// taken in blocks of at most 64 steps within a row, columns a to b - 1. A block's responses
// sum to U + D - 2M + m[a-1] - m[a] + m[b] - m[b-1], with U, M and D the sums of the gray values
// above, on and below it and m the row's own values (zero outside), and their magnitudes to at
// most U + D + 6M + 510 (each |response| is at most the sum of its five pixels, four times the
// centre). When |S| plus that bound is at most 2^24, which bounds every partial sum inside the
// block, the block adds its integer sum at once, from the sums of its rows alone. A block whose
// three rows and two neighbours are all one level responds with 0 throughout and leaves the
// sum unchanged. Otherwise its responses are taken: added at once when |S| plus their exact
// magnitudes is at most 2^24, beyond 2^24 at once on the grid of the running sum's binade when
// the block stays in it (response_block.h), and else one by one, in order, as floats. The
// frame's zeros leave the sum unchanged (it is never -0), so they are skipped.
class ResponseSum {
  public:
    static constexpr long block_steps = 64;
    static constexpr long block_pixels = 16 * block_steps;

    explicit ResponseSum(long cols)
        : whole_(cols / 16 * 16),
          cols_(cols),
          measured_(4, RowBlocks((whole_ + block_pixels - 1) / block_pixels)) {}

    // Row r's gray values g, once complete.
    void measure(long r, const unsigned char* g) {
        measured_[static_cast<std::size_t>(r % 3)].measure(g, whole_, block_pixels);
    }

    // Adds the responses of row i, whose rows above and below are up and down (the zero row
    // at the frame); rows i - 1 .. i + 1 measured.
    void add_row(long i, const unsigned char* up, const unsigned char* mid,
                 const unsigned char* down, bool has_up, bool has_down) {
        const RowBlocks& above = measured_[has_up ? static_cast<std::size_t>((i - 1) % 3) : 3];
        const RowBlocks& own = measured_[static_cast<std::size_t>(i % 3)];
        const RowBlocks& below = measured_[has_down ? static_cast<std::size_t>((i + 1) % 3) : 3];
        constexpr std::int64_t exact_bound = std::int64_t{1} << 24;
        const __m128i ones = _mm_set1_epi16(1);
        for (long start = 0, b = 0; start < whole_; start += block_pixels, ++b) {
            const long end = std::min(whole_, start + block_pixels);
            const auto k = static_cast<std::size_t>(b);
            const std::int16_t level = own.level[k];
            if (level >= 0 && above.level[k] == level && below.level[k] == level &&
                mid[start - 1] == level && mid[end] == level) {
                continue;  // one level throughout: every response 0
            }
            const std::int64_t u = above.sum[k], m = own.sum[k], d = below.sum[k];
            const auto running = static_cast<std::int64_t>(sum_);  // an integer
            const std::int64_t size = running < 0 ? -running : running;
            if (size + u + d + 6 * m + 510 <= exact_bound) {
                sum_ = static_cast<float>(running + u + d - 2 * m + mid[start - 1] - mid[start] +
                                          mid[end] - mid[end - 1]);
                continue;
            }
            // The block's sum and the sum of its magnitudes, in 32-bit lanes (at most 64 * 4
            // pairs of 1020 each per lane).
            __m128i total = _mm_setzero_si128(), magnitude = _mm_setzero_si128();
            for (long j = start; j < end; j += 16) {
                __m128i lo, hi;
                rows::laplacian16(up + j, mid + j, down + j, lo, hi);
                _mm_store_si128(reinterpret_cast<__m128i*>(block_ + (j - start)), lo);
                _mm_store_si128(reinterpret_cast<__m128i*>(block_ + (j - start) + 8), hi);
                total = _mm_add_epi32(total, _mm_madd_epi16(_mm_add_epi16(lo, hi), ones));
                const __m128i zero = _mm_setzero_si128();
                const __m128i abs_lo = _mm_max_epi16(lo, _mm_sub_epi16(zero, lo));
                const __m128i abs_hi = _mm_max_epi16(hi, _mm_sub_epi16(zero, hi));
                magnitude = _mm_add_epi32(magnitude, _mm_madd_epi16(abs_lo, ones));
                magnitude = _mm_add_epi32(magnitude, _mm_madd_epi16(abs_hi, ones));
            }
            alignas(16) std::int32_t t[4], mg[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(t), total);
            _mm_store_si128(reinterpret_cast<__m128i*>(mg), magnitude);
            const std::int64_t block_sum = std::int64_t{t[0]} + t[1] + t[2] + t[3];
            const std::int64_t block_magnitude = std::int64_t{mg[0]} + mg[1] + mg[2] + mg[3];
            if (block_magnitude == 0) continue;  // all 0: the sum stays as it is
            if (size + block_magnitude <= exact_bound) {
                sum_ = static_cast<float>(running + block_sum);
            } else if (!add_response_block(sum_, block_, static_cast<int>(end - start),
                                           block_magnitude)) {
                for (long j = 0; j < end - start; ++j) sum_ += static_cast<float>(block_[j]);
            }
        }
        for (long j = whole_; j < cols_; ++j) {
            sum_ += static_cast<float>(rows::laplacian_at(up + j, mid + j, down + j));
        }
    }

    float sum() const { return sum_; }

  private:
    long whole_;
    long cols_;
    // The block sums of the rows in flight (by row modulo 3) and of the frame (all 0).
    std::vector<RowBlocks> measured_;
    float sum_ = 0.0f;
    alignas(16) std::int16_t block_[block_pixels];
};

// The in-order response sum in a read of its own.
template <Stride kind>
float ordered_response_sum(Pass& p) {
    const long rows = p.rows();
    const long cols = p.cols();
    ResponseSum sum(cols);
    if (rows > 0) {
        convert_range<kind>(p, 0, 0, cols, false);
        sum.measure(0, p.gray(0));
    }
    for (long i = 0; i < rows; ++i) {
        const unsigned char* down = p.zero_row();
        if (i + 1 < rows) {
            convert_range<kind>(p, i + 1, 0, cols, false);
            down = p.gray(i + 1);
            sum.measure(i + 1, down);
        }
        sum.add_row(i, i > 0 ? p.gray(i - 1) : p.zero_row(), p.gray(i), down, i > 0, i + 1 < rows);
    }
    return sum.sum();
}

// The rows of the pass with blur around the 16-pixel steps of row i.
struct BlurRow {
    long i;
    const unsigned char* up;
    const unsigned char* mid;
    const unsigned char* down;
    unsigned char* next;       // row i + 1, written here; null for the last row
    const unsigned char* src;  // row i + 1 in the buffer; null for the last row
    RowBits bits;              // where the bits of row i + 1 go
};

// The 16-pixel steps of a row with SSE2: row i + 1 is converted (with its bits), then the
// Laplacian of row i is taken and added to the sum of squared deviations. The row is a copy, so
// that its pointers stay in registers across the stores. Returns the bit words of row i + 1
// whose pixels it counted: none.
template <Stride kind, bool kBits>
[[gnu::always_inline]] inline long blur_steps(Pass& p, const BlurRow row, long whole,
                                              BlockedSum<4>& sum) {
    const std::int32_t stride = p.stride();
    if (row.next) {
        for (long j = 0; j < whole; j += 16) {
            const __m128i g = rows::gray16<kind>(row.src + j * stride, stride);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row.next + j), g);
            if (kBits) row.bits.store(j / 16, g);
        }
    }
    for (long j = 0; j < whole; j += 16) {
        __m128i lo, hi;
        rows::laplacian16(row.up + j, row.mid + j, row.down + j, lo, hi);
        sum.push16(lo, hi);
    }
    return 0;
}

#if VELMORA_AVX2_CODE
// Gray values of the pixels j .. j + 15 of the row at src.
template <Stride kind>
[[gnu::target("avx2"), gnu::always_inline]] inline __m128i gray16_avx2(const unsigned char* src,
                                                                       long j,
                                                                       std::int32_t stride) {
    if constexpr (kind == Stride::rgb) {
        return rows::gray16_rgb_avx2(src + 3 * j);
    } else {
        return rows::gray16<kind>(src + j * stride, stride);
    }
}

// Gray values of the pixels j .. j + 31 of the row at src.
template <Stride kind>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i gray32_avx2(const unsigned char* src,
                                                                       long j,
                                                                       std::int32_t stride) {
    if constexpr (kind == Stride::rgb) {
        return rows::gray32_rgb_avx2(src + 3 * j);
    } else if constexpr (kind == Stride::gray) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + j));
    } else {
        return _mm256_set_m128i(gray16_avx2<kind>(src, j + 16, stride),
                                gray16_avx2<kind>(src, j, stride));
    }
}

// The bit words `word` and `word + 1` of a row, from the 32 bits of two steps.
inline void put_bits(std::uint16_t* words, long word, std::uint32_t bits) {
    std::memcpy(words + word, &bits, sizeof bits);
}

// The same steps with AVX2: one call per row, with the sum's state in registers meanwhile, and
// the bits of the next row taken 32 pixels at a time, their pixels counted as they are made
// (POPCNT, which every AVX2 processor has). Returns the bit words of row i + 1 it counted.
template <Stride kind, bool kBits>
[[gnu::target("avx2,popcnt")]] long blur_steps(Pass& p, const BlurRow row, long whole,
                                               BlockedSum<8>& sum_of_pass) {
    const std::int32_t stride = p.stride();
    BlockedSum<8> sum = sum_of_pass;
    long counted = 0;
    if (row.next) {
        std::int64_t dark_pixels = 0, bright_pixels = 0;
        // Row i + 1 thirty-two pixels at a time (the bit words of two steps at once), then a
        // last step of sixteen.
        long j = 0;
        for (; j + 32 <= whole; j += 32) {
            const __m256i g = gray32_avx2<kind>(row.src, j, stride);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(row.next + j), g);
            if (kBits) {
                const rows::Cuts& cuts = row.bits.cuts;
                const RowBits& bits = row.bits;
                if (bits.extreme) put_bits(bits.extreme, j / 16, rows::extreme_bits32(g, cuts));
                const std::uint32_t dark = rows::dark_bits32(g, cuts);
                const std::uint32_t bright = rows::bright_bits32(g, cuts);
                if (bits.dark) put_bits(bits.dark, j / 16, dark);
                if (bits.bright) put_bits(bits.bright, j / 16, bright);
                if (bits.count) {
                    dark_pixels += __builtin_popcount(dark);
                    bright_pixels += __builtin_popcount(bright);
                }
            }
        }
        if (kBits && row.bits.count) {
            p.add_pixels(dark_pixels, bright_pixels);
            counted = j / 16;
        }
        if (j < whole) {
            const __m128i g = gray16_avx2<kind>(row.src, j, stride);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row.next + j), g);
            if (kBits) row.bits.store(j / 16, g);
        }
    }
    for (long j = 0; j < whole; j += 16) {
        const __m256i v = rows::laplacian16_avx2(row.up + j, row.mid + j, row.down + j);
        sum.push16((Responses16)v, _mm256_testz_si256(v, v) != 0);
    }
    sum_of_pass = sum;
    return counted;
}

#endif

// The pass with blur, row by row: the frame, the 16-pixel steps (SSE2 or AVX2 after the sum's
// lanes), the last pixels of each row one by one, the block bookkeeping of the next row, and
// with `responses` the in-order sum of the responses as well.
template <Stride kind, bool kBits, class Sum>
float scan_with_blur(Pass& p, const SquareTable& squares, ResponseSum* responses) {
    const long rows = p.rows();
    const long cols = p.cols();
    const long whole = cols / 16 * 16;
    SumStore store(squares.table);
    Sum sum(squares, store);
    sum.push(zero_index, static_cast<std::uint64_t>(cols) + 2);  // frame row on top
    if (rows > 0) {
        convert_range<kind>(p, 0, 0, cols, kBits);
        if (kBits) {
            p.count_row();
            p.track(0);
        }
        if (responses) responses->measure(0, p.gray(0));
    }
    for (long i = 0; i < rows; ++i) {
        const bool has_next = i + 1 < rows;
        unsigned char* next = has_next ? p.gray(i + 1) : nullptr;
        const BlurRow row{i,
                          i > 0 ? p.gray(i - 1) : p.zero_row(),
                          p.gray(i),
                          has_next ? next : p.zero_row(),
                          next,
                          has_next ? p.source(i + 1) : nullptr,
                          p.bits_of(i + 1)};
        sum.push(zero_index, 1);  // frame column on the left
        const long counted = blur_steps<kind, kBits>(p, row, whole, sum);
        if (whole < cols) {
            if (has_next) convert_range<kind>(p, i + 1, whole, cols, kBits);
            for (long j = whole; j < cols; ++j) {
                const int v = rows::laplacian_at(row.up + j, row.mid + j, row.down + j);
                sum.push(static_cast<unsigned>(v + response_offset), 1);
            }
        }
        sum.push(zero_index, 1);  // frame column on the right
        if (responses) {
            if (has_next) responses->measure(i + 1, next);
            responses->add_row(i, row.up, row.mid, row.down, i > 0, has_next);
        }
        if (kBits) {
            if (has_next) {
                p.count_row(counted);
                p.track(i + 1);
            }
            p.impulse_row(i);
        }
    }
    sum.push(zero_index, static_cast<std::uint64_t>(cols) + 2);  // frame row at the bottom
    return sum.finish();
}

template <Stride kind, bool kBits>
float scan_with_blur_on(SimdPath path, Pass& p, const SquareTable& squares,
                        ResponseSum* responses) {
#if VELMORA_AVX2_CODE
    if (path == SimdPath::avx2) {
        return scan_with_blur<kind, kBits, BlockedSum<8>>(p, squares, responses);
    }
#endif
    (void)path;
    return scan_with_blur<kind, kBits, BlockedSum<4>>(p, squares, responses);
}

template <Stride kind>
void scan(Pass& p, ScanResult& result, float threshold) {
    const ScanRequest& request = p.request();
    if (!request.blur) {
        scan_without_blur<kind>(p);
        return;
    }
    const long rows = p.rows();
    const long cols = p.cols();
    const float count = framed_element_count(rows, cols);
    // The exact sum of the responses, from the border pixels, is their in-order float sum while
    // the shortcut holds. Beyond it, when the exact sum is within 2^24 in magnitude (the float
    // sum mostly did not round), the pass starts from that mean all the same and adds the
    // responses in order on the rows it makes; when their float sum gives another mean, the
    // blur sum alone is taken again with that mean (the bits and blocks do not depend on it).
    // A larger exact sum passed 2^24 and its float sum most likely rounded: the responses are
    // then added in a read of their own first.
    const std::int64_t exact = border_response_sum(p.source(0), rows, cols, p.stride());
    std::unique_ptr<ResponseSum> responses;
    float response_sum = static_cast<float>(exact);
    if (!laplacian_sum_is_exact(rows, cols)) {
        if (exact < (std::int64_t{1} << 24) && exact > -(std::int64_t{1} << 24)) {
            responses = std::make_unique<ResponseSum>(cols);
        } else {
            response_sum = ordered_response_sum<kind>(p);
        }
    }
    const float mean = response_sum / count;
    const SimdPath path = resolve_simd_path(request.simd);
    const bool bits = request.impulse || request.dark || request.bright || request.count;
    float squares = 0.0f;
    {
        const std::array<float, response_values> table = squared_deviations(mean);
        const SquareTable squares_of = square_table(table.data(), mean);
        squares = bits ? scan_with_blur_on<kind, true>(path, p, squares_of, responses.get())
                       : scan_with_blur_on<kind, false>(path, p, squares_of, responses.get());
    }
    if (responses) {
        const float in_order = responses->sum() / count;
        if (std::memcmp(&in_order, &mean, sizeof mean) != 0) {
            const std::array<float, response_values> table = squared_deviations(in_order);
            const SquareTable squares_of = square_table(table.data(), in_order);
            squares = scan_with_blur_on<kind, false>(path, p, squares_of, nullptr);
        }
    }
    result.variance = squares / count;
    result.blurred = result.variance < threshold;
}

}  // namespace

ScanResult fused_scan(const unsigned char* data, long rows, long cols, std::int32_t bytes_per_pixel,
                      const ScanRequest& request, const DetectSettings& settings) {
    ScanResult result;
    if (rows == 0 || cols == 0) {
        // No pixels: nothing to find, and the framed Laplacian is all zeros (variance 0). Up to
        // 2^31 - 1 columns or rows of nothing cost nothing.
        result.blurred = request.blur && 0.0f < settings.blur_threshold;
        return result;
    }
    Pass pass(data, rows, cols, bytes_per_pixel, request, settings);
    switch (rows::stride_kind(bytes_per_pixel)) {
        case Stride::gray:
            scan<Stride::gray>(pass, result, settings.blur_threshold);
            break;
        case Stride::rgb:
            scan<Stride::rgb>(pass, result, settings.blur_threshold);
            break;
        case Stride::rgbx:
            scan<Stride::rgbx>(pass, result, settings.blur_threshold);
            break;
        case Stride::other:
            scan<Stride::other>(pass, result, settings.blur_threshold);
            break;
    }
    result.impulses = std::move(pass.impulses());
    result.dark_blocks = pass.dark().block_count();
    result.bright_blocks = pass.bright().block_count();
    result.dark_regions = pass.dark().take_regions();
    result.bright_regions = pass.bright().take_regions();
    result.dark_pixels = pass.dark_pixels();
    result.bright_pixels = pass.bright_pixels();
    return result;
}

}  // namespace velmora
