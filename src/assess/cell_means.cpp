// The page at a quarter of its size: the mean of each 4 x 4 cell, from column sums of 4 rows.
#include <vector>

#include "assess/tiles.h"

namespace velmora {
namespace assess {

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
    for (long cr = 0; cr < cell_rows; ++cr) {
        const long top = cr * cell_side;
        const long height = rows - top < cell_side ? rows - top : cell_side;
        const unsigned char* row = &gray[top][0];
        for (long c = 0; c < cols; ++c) column_sums[c] = row[c];
        for (long r = 1; r < height; ++r) {
            row = &gray[top + r][0];
            for (long c = 0; c < cols; ++c) column_sums[c] += row[c];
        }
        unsigned char* out = &cells[cr][0];
        const long full = cols / cell_side;
        if (height == cell_side) {
            // 16 pixels: a shift is the truncated mean.
            for (long cc = 0; cc < full; ++cc) {
                const std::uint16_t* s = &column_sums[cc * cell_side];
                out[cc] = static_cast<unsigned char>((s[0] + s[1] + s[2] + s[3]) >> 4);
            }
        } else {
            for (long cc = 0; cc < full; ++cc) {
                const std::uint16_t* s = &column_sums[cc * cell_side];
                out[cc] =
                    static_cast<unsigned char>((s[0] + s[1] + s[2] + s[3]) / (height * cell_side));
            }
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
