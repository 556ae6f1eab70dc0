// Synthetic test content for the benchmark: a document page, a natural-photo-like scene, and
// adversarial pages built to make the region merge and the record output work hardest.
#pragma once

#include <vector>

namespace velmora::bench {

// The page generators make `channels` bytes per pixel: 3 is RGB, 1 the gray page of the red
// bytes (the same pixels as the red channel of the RGB page).

// White paper with lines of dark text strokes, a dark scanner band along the left and top
// edges, and scattered specks.
std::vector<unsigned char> document_page(int rows, int cols, int channels = 3);

// Smooth colour gradients and shapes with fine texture and sensor-like noise in every channel.
std::vector<unsigned char> natural_photo(int rows, int cols, int channels = 3);

// An enlarged picture: the natural photo at a quarter of the size, enlarged four times by
// bilinear interpolation, so that neighbouring pixels differ little and the Laplacian's
// responses come in many short runs.
std::vector<unsigned char> smooth_photo(int rows, int cols, int channels = 3);

// Ruled paper without writing: white, thin pale rules across the page every 30 pixels per
// 1,000 columns, and a margin rule down it.
std::vector<unsigned char> lined_page(int rows, int cols, int channels = 3);

// Paints a black frame, 2 pixels wide per 1,000 columns, around a page made by one of the
// generators above: a scan's black border.
void black_border(std::vector<unsigned char>& img, int rows, int cols, int channels = 3);

// White paper only.
std::vector<unsigned char> blank_page(int rows, int cols, int channels = 3);

// Adversarial pages on mid-gray (128), RGB. The block patterns are laid on the grid of the
// detector they aim at, so that every drawn block qualifies.
// Bright 10-pixel blocks at every other grid block in both directions: each its own region.
std::vector<unsigned char> bright_lattice(int rows, int cols);
// The same with dark 20-pixel blocks.
std::vector<unsigned char> dark_lattice(int rows, int cols);
// Bright 10-pixel blocks on the diagonals (block column - block row) % 4 == 0: stairs of blocks
// touching at corners, whose boxes grow over the stairs beside them.
std::vector<unsigned char> staircase(int rows, int cols);
// Bright 10-pixel blocks where max(block row, block column) is even: nested L-shaped shells
// around the top-left corner, each box holding the ones before it, with tall live regions.
std::vector<unsigned char> nested_regions(int rows, int cols);
// Black pixels at every odd row and column: a quarter of the pixels are isolated extremes.
std::vector<unsigned char> speck_lattice(int rows, int cols);

}  // namespace velmora::bench
