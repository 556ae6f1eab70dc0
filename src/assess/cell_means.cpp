// The page at a quarter of its size: the mean of each 4 x 4 cell, from column sums of 4 rows.
#include <emmintrin.h>

#include <cstring>
#include <vector>

#include "assess/tiles.h"

namespace velmora {
namespace assess {
namespace {

// The means of the full cells of four rows, 16 columns (4 cells) a step; returns the cells
// done.
long full_cells(const unsigned char* const rows[4], long cells, unsigned char* out) {
    const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi16(1);
    long cc = 0;
    for (; cc + 4 <= cells; cc += 4) {
        __m128i low = zero, high = zero;
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + 4 * cc));
            low = _mm_add_epi16(low, _mm_unpacklo_epi8(v, zero));
            high = _mm_add_epi16(high, _mm_unpackhi_epi8(v, zero));
        }
        // Pairs of columns, then pairs of pairs: the four cells' sums of 16 pixels.
        const __m128i pairs =
            _mm_packs_epi32(_mm_madd_epi16(low, ones), _mm_madd_epi16(high, ones));
        const __m128i sums = _mm_srli_epi32(_mm_madd_epi16(pairs, ones), 4);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(sums, zero), zero);
        const int four = _mm_cvtsi128_si32(bytes);
        std::memcpy(out + cc, &four, 4);
    }
    return cc;
}

}  // namespace

GrayImage cell_means(const GrayImage& gray) {
    const long rows = gray.nr(), cols = gray.nc();
    GrayImage cells;
    if (rows <= 0 || cols <= 0) {
        cells.set_size(0, 0);
        return cells;
    }
    const long cell_rows = (rows + cell_side - 1) / cell_side;
    const long cell_cols = (cols + cell_side - 1) / cell_side;
    cells.set_size(cell_rows, cell_cols);
    std::vector<std::uint16_t> column_sums(static_cast<std::size_t>(cols));
    const long full = cols / cell_side;  // cells of 4 columns
    for (long cr = 0; cr < cell_rows; ++cr) {
        const long top = cr * cell_side;
        const long height = rows - top < cell_side ? rows - top : cell_side;
        unsigned char* out = &cells[cr][0];
        long done = 0;
        if (height == cell_side) {
            const unsigned char* four[4] = {&gray[top][0], &gray[top + 1][0], &gray[top + 2][0],
                                            &gray[top + 3][0]};
            done = full_cells(four, full, out);
        }
        // The cells left over, the partial ones included, from column sums.
        for (long c = done * cell_side; c < cols; ++c) {
            std::uint16_t sum = 0;
            for (long r = 0; r < height; ++r)
                sum = static_cast<std::uint16_t>(sum + gray[top + r][c]);
            column_sums[c] = sum;
        }
        for (long cc = done; cc < full; ++cc) {
            const std::uint16_t* s = &column_sums[cc * cell_side];
            out[cc] =
                static_cast<unsigned char>((s[0] + s[1] + s[2] + s[3]) / (height * cell_side));
        }
        if (full < cell_cols) {
            long sum = 0;
            for (long c = full * cell_side; c < cols; ++c) sum += column_sums[c];
            out[full] = static_cast<unsigned char>(sum / (height * (cols - full * cell_side)));
        }
    }
    return cells;
}

}  // namespace assess
}  // namespace velmora
