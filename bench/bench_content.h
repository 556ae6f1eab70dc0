// Synthetic test content for the benchmark: a document page and a natural-photo-like scene.
#pragma once

#include <vector>

namespace velmora::bench {

// White paper with lines of dark text strokes, a dark scanner band along the left and top
// edges, and scattered specks; RGB, 3 bytes per pixel.
std::vector<unsigned char> document_page(int rows, int cols);

// Smooth colour gradients and shapes with fine texture and sensor-like noise in every channel;
// RGB, 3 bytes per pixel.
std::vector<unsigned char> natural_photo(int rows, int cols);

}  // namespace velmora::bench
