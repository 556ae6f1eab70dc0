// Fuzz target for the tools' own image readers, BMP and Netpbm (every other format is read by
// libvips): any input is decoded or refused with ImageError, and a decoded image is whole.
//
// Input: the file's bytes. Files starting with "BM" go to the BMP reader, with "P" to the
// Netpbm reader, any other to both.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fuzz_support.h"
#include "image.h"

namespace {

using velmora::cli::Image;
using velmora::cli::ImageError;

void read_with(Image (*reader)(std::FILE*), const std::uint8_t* data, std::size_t size) {
    // fmemopen needs a writable buffer of at least one byte even for reading.
    std::vector<unsigned char> copy(data, data + size);
    copy.push_back(0);
    std::FILE* file = fmemopen(copy.data(), size == 0 ? 1 : size, "rb");
    FUZZ_CHECK(file != nullptr);
    try {
        const Image image = reader(file);
        FUZZ_CHECK(image.rows > 0 && image.cols > 0);
        FUZZ_CHECK(image.channels == 1 || image.channels == 3);
        FUZZ_CHECK(image.pixels.size() == static_cast<std::size_t>(image.rows) *
                                              static_cast<std::size_t>(image.cols) *
                                              static_cast<std::size_t>(image.channels));
        // A header cannot promise more pixels than the bytes given can hold: a sample takes at
        // least one bit (a bilevel row), and a palette pixel gives at most 3 bytes.
        FUZZ_CHECK(image.pixels.size() <= 24 * size);
    } catch (const ImageError&) {
        // refused: fine
    }
    std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bool bmp = size >= 2 && data[0] == 'B' && data[1] == 'M';
    const bool pnm = size >= 1 && data[0] == 'P';
    if (bmp || !pnm) read_with(velmora::cli::read_bmp, data, size);
    if (pnm || !bmp) read_with(velmora::cli::read_pnm, data, size);
    return 0;
}
