// TIFF files written through libtiff, one directory per page, each with its own compression:
// the sample generator's multi-page scans and the tests' fixtures.
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "image.h"

namespace velmora::cli {
namespace {

// Turns decoded images into multi-page TIFF files through libtiff. An image is first copied into a
// page record that fixes its bit depth and compression, and the writer then takes a list of such
// records and emits one directory for each, in list order. Samples stay one value per channel in
// the record; packing to bits or bytes happens only as a row is written. The open file is held by
// a smart pointer with this closer, so a throw midway still closes it.
struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// With both handlers silenced, a libtiff failure shows only in return values, which the writer
// turns into ImageError. The handlers are process-wide and stay set after the write.
void quiet(const char*, const char*, va_list) {}

std::uint16_t compression_tag(TiffCompression compression) {
    switch (compression) {
        case TiffCompression::none:
            return COMPRESSION_NONE;
        case TiffCompression::lzw:
            return COMPRESSION_LZW;
        case TiffCompression::deflate:
            return COMPRESSION_ADOBE_DEFLATE;
        case TiffCompression::g4:
            return COMPRESSION_CCITTFAX4;
    }
    return COMPRESSION_NONE;
}

}  // namespace

TiffPage tiff_page(const Image& image, TiffCompression compression) {
    TiffPage page;
    page.rows = image.rows;
    page.cols = image.cols;
    page.bands = image.channels;
    // Group 4 codes only bilevel data, so the depth drops to 1 here, while the samples keep their
    // 0 to 255 values until write_tiff thresholds them.
    page.bits = compression == TiffCompression::g4 ? 1 : 8;
    page.compression = compression;
    page.samples.assign(image.pixels.begin(), image.pixels.end());
    return page;
}

void write_tiff(const std::string& path, const std::vector<TiffPage>& pages) {
    TIFFSetWarningHandler(quiet);
    TIFFSetErrorHandler(quiet);
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(path.c_str(), "w"));
    if (!tiff) throw ImageError("cannot create the TIFF file");
    TIFF* t = tiff.get();
    for (const TiffPage& page : pages) {
        const bool bilevel = page.bits == 1;
        const bool alpha = page.bands == 2 || page.bands == 4;
        // Tags belong to the current directory, so they are set again for each page, before its
        // first scanline.
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(page.cols));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(page.rows));
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(page.bands));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(page.bits));
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, compression_tag(page.compression));
        // White is zero for bilevel pages, so a set bit means black. Two bands count as gray plus
        // alpha, four as RGB plus alpha.
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC,
                     bilevel ? PHOTOMETRIC_MINISWHITE
                             : (page.bands >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK));
        if (alpha) {
            const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
        // The whole page is one strip, its rows written in order from the top.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(page.rows));
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, pages.size() > 1 ? FILETYPE_PAGE : 0);
        const std::size_t per_row = static_cast<std::size_t>(page.cols) * page.bands;
        // Bilevel rows round up to whole bytes: 10 samples take 2 bytes, the last 6 bits staying
        // zero.
        std::vector<unsigned char> row(bilevel ? (per_row + 7) / 8 : per_row * (page.bits / 8));
        for (std::int32_t r = 0; r < page.rows; ++r) {
            // Bits are only ever ORed in, so without this clearing, black pixels of the previous
            // row would carry over.
            std::fill(row.begin(), row.end(), 0);
            for (std::size_t i = 0; i < per_row; ++i) {
                const std::uint16_t v = page.samples[static_cast<std::size_t>(r) * per_row + i];
                if (bilevel) {
                    // Leftmost pixel in the highest bit: a sample of 127 at i = 10 sets 0x20 in
                    // row[1], while 128 leaves it white.
                    if (v < 128) row[i / 8] |= static_cast<unsigned char>(0x80 >> (i % 8));
                } else if (page.bits == 16) {
                    // Copied in the machine's own byte order, which libtiff expects in scanline
                    // buffers.
                    std::memcpy(&row[i * 2], &v, 2);
                } else {
                    row[i] = static_cast<unsigned char>(v);
                }
            }
            if (TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(r), 0) < 0) {
                throw ImageError("cannot write TIFF");
            }
        }
        // Ends this page's directory; the next loop pass starts a fresh one.
        if (!TIFFWriteDirectory(t)) throw ImageError("cannot write TIFF");
    }
}

}  // namespace velmora::cli
