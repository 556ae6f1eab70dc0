// TIFF files read through libtiff, one open file walked directory by directory, so that a file
// of n pages costs n pages' work: gray, gray + alpha, RGB and RGBA of 1, 8 and 16 bits a sample
// (in strips, samples interleaved) row by row, everything else libtiff reads (palettes, CMYK,
// YCbCr, tiles, separate planes) through its RGBA reader.
#include <tiffio.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image.h"

namespace velmora::cli {
namespace {

// libtiff's messages for this file, kept instead of printed: the last error names the reason.
int keep_error(TIFF*, void* target, const char*, const char* format, va_list args) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    *static_cast<std::string*>(target) = text;
    return 1;
}

int drop_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// A page's layout, from its directory.
struct Layout {
    std::uint32_t cols = 0;
    std::uint32_t rows = 0;
    std::uint16_t bands = 1;
    std::uint16_t bits = 1;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t format = SAMPLEFORMAT_UINT;
    bool tiled = false;

    bool gray() const {
        return photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    }
    // Read row by row with the tools' own conversion (the layouts the tools write, and most
    // scanners): else libtiff's RGBA reader.
    bool by_rows() const {
        if (tiled || planar != PLANARCONFIG_CONTIG || format != SAMPLEFORMAT_UINT) return false;
        if (gray())
            return (bands == 1 && bits == 1) ||
                   ((bands == 1 || bands == 2) && (bits == 8 || bits == 16));
        return photometric == PHOTOMETRIC_RGB && (bands == 3 || bands == 4) &&
               (bits == 8 || bits == 16);
    }
    int channels() const { return gray() ? 1 : 3; }
};

class TiffPages : public PageSource {
  public:
    TiffPages(int fd, const ReadLimits& limits) : limits_(limits) {
        const std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
        if (!options) {
            ::close(fd);
            throw std::bad_alloc();
        }
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keep_error, &error_);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), drop_warning, nullptr);
        // No single allocation of libtiff's may pass the budget (a strip's claimed size).
        TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(),
                                            static_cast<tmsize_t>(limits.max_memory));
        tiff_.reset(TIFFFdOpenExt(fd, "", "rm", options.get()));
        if (!tiff_) {
            ::close(fd);
            fail("cannot read its header");
        }
        // Every directory walked once (libtiff stops at a loop): the pages the file holds.
        pages_ = static_cast<std::int32_t>(TIFFNumberOfDirectories(tiff_.get()));
        if (pages_ < 1) fail("no pages");
        if (!TIFFSetDirectory(tiff_.get(), 0)) fail("cannot read its header");
        current_ = 0;
    }
    std::int32_t pages() const override { return pages_; }

    PageEstimate memory(std::int32_t page) override {
        go_to(page);
        const Layout layout = read_layout(page);
        return {estimate(layout), std::int64_t{layout.rows} * layout.cols};
    }

    Image read(std::int32_t page) override {
        go_to(page);
        const Layout layout = read_layout(page);
        check_page_limits(layout.rows, layout.cols, estimate(layout), limits_);
        return layout.by_rows() ? read_rows(layout, page) : read_rgba(layout, page);
    }

  private:
    [[noreturn]] void fail(const std::string& what) {
        std::string reason = "corrupt TIFF (" + what;
        if (!error_.empty()) reason += ": " + error_;
        error_.clear();
        throw ImageError(reason + ")");
    }

    std::string where(std::int32_t page) const {
        return pages_ > 1 ? "page " + std::to_string(page + 1) : std::string("pixels");
    }

    // The next directory is read from where the last one ends; any other is found from the
    // start (libtiff keeps the offsets of those it has seen).
    void go_to(std::int32_t page) {
        if (page == current_) return;
        const bool ok = page == current_ + 1
                            ? TIFFReadDirectory(tiff_.get()) != 0
                            : TIFFSetDirectory(tiff_.get(), static_cast<tdir_t>(page)) != 0;
        current_ = ok ? page : -1;
        if (!ok) fail(where(page) + ": cannot read its directory");
    }

    Layout read_layout(std::int32_t page) {
        TIFF* t = tiff_.get();
        Layout l;
        if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &l.cols) ||
            !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &l.rows)) {
            fail(where(page) + ": no size");
        }
        TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &l.bands);
        TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &l.bits);
        TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &l.planar);
        TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &l.format);
        if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &l.photometric)) {
            l.photometric = l.bands >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
        }
        l.tiled = TIFFIsTiled(t) != 0;
        return l;
    }

    // The page buffer, a decoded row, and for libtiff's RGBA reader its whole raster.
    static std::int64_t estimate(const Layout& l) {
        const std::int64_t pixels = std::int64_t{l.rows} * l.cols;
        const std::int64_t row = std::int64_t{l.cols} * l.bands * ((l.bits + 7) / 8);
        return pixels * l.channels() + row + (l.by_rows() ? 0 : pixels * 4);
    }

    Image read_rows(const Layout& l, std::int32_t page) {
        TIFF* t = tiff_.get();
        const bool sixteen = l.bits == 16;
        const bool invert = l.photometric == PHOTOMETRIC_MINISWHITE;
        const tmsize_t line = TIFFScanlineSize(t);
        const std::size_t wide = static_cast<std::size_t>(l.cols) * l.bands * (sixteen ? 2 : 1);
        if (line <= 0 || (l.bits != 1 && static_cast<std::size_t>(line) < wide))
            fail(where(page) + ": bad row size");
        std::vector<unsigned char> raw(static_cast<std::size_t>(line));
        std::vector<unsigned char> samples(l.bits == 1 ? l.cols : 0);
        Image out;
        out.rows = static_cast<std::int32_t>(l.rows);
        out.cols = static_cast<std::int32_t>(l.cols);
        out.channels = l.channels();
        const std::size_t stride = static_cast<std::size_t>(l.cols) * out.channels;
        out.pixels.reserve(stride * l.rows);
        for (std::uint32_t y = 0; y < l.rows; ++y) {
            if (TIFFReadScanline(t, raw.data(), y, 0) < 0) fail(where(page) + ": damaged data");
            const unsigned char* data = raw.data();
            if (l.bits == 1) {
                for (std::uint32_t x = 0; x < l.cols; ++x) {
                    const bool set = (raw[x >> 3] >> (7 - (x & 7))) & 1;
                    samples[x] = set ? 255 : 0;
                }
                data = samples.data();
            }
            if (invert) {
                // White is 0: the colour samples are turned over, alpha is not.
                const int colours = l.bands == 2 ? 1 : l.bands;
                if (sixteen) {
                    auto* v = reinterpret_cast<std::uint16_t*>(raw.data());
                    for (std::uint32_t x = 0; x < l.cols; ++x)
                        for (int c = 0; c < colours; ++c) v[x * l.bands + c] ^= 0xFFFF;
                } else {
                    auto* v = const_cast<unsigned char*>(data);
                    const int step = l.bits == 1 ? 1 : l.bands;
                    for (std::uint32_t x = 0; x < l.cols; ++x)
                        for (int c = 0; c < (l.bits == 1 ? 1 : colours); ++c)
                            v[x * step + c] ^= 0xFF;
                }
            }
            const std::size_t at = out.pixels.size();
            out.pixels.resize(at + stride);
            convert_row(data, out.cols, l.bits == 1 ? 1 : l.bands, sixteen, out.pixels.data() + at);
        }
        return out;
    }

    Image read_rgba(const Layout& l, std::int32_t page) {
        char message[1024] = {};
        if (!TIFFRGBAImageOK(tiff_.get(), message)) {
            throw ImageError(std::string("unsupported TIFF layout (") + where(page) + ": " +
                             message + ")");
        }
        const std::size_t pixels = static_cast<std::size_t>(l.rows) * l.cols;
        const std::unique_ptr<std::uint32_t[]> raster(new std::uint32_t[pixels]);
        if (!TIFFReadRGBAImageOriented(tiff_.get(), l.cols, l.rows, raster.get(),
                                       ORIENTATION_TOPLEFT, 1)) {
            fail(where(page) + ": damaged data");
        }
        Image out;
        out.rows = static_cast<std::int32_t>(l.rows);
        out.cols = static_cast<std::int32_t>(l.cols);
        out.channels = l.channels();
        out.pixels.resize(pixels * static_cast<std::size_t>(out.channels));
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint32_t p = raster[i];
            // libtiff's samples are premultiplied by alpha: onto white, v + (255 - a).
            const std::uint32_t back = 255 - TIFFGetA(p);
            const auto onto = [back](std::uint32_t v) {
                return static_cast<unsigned char>(v + back > 255 ? 255 : v + back);
            };
            if (out.channels == 1) {
                out.pixels[i] = onto(TIFFGetR(p));
            } else {
                out.pixels[i * 3] = onto(TIFFGetR(p));
                out.pixels[i * 3 + 1] = onto(TIFFGetG(p));
                out.pixels[i * 3 + 2] = onto(TIFFGetB(p));
            }
        }
        return out;
    }

    ReadLimits limits_;
    std::string error_;
    std::unique_ptr<TIFF, TiffCloser> tiff_;
    std::int32_t pages_ = 0;
    std::int32_t current_ = -1;
};

}  // namespace

std::unique_ptr<PageSource> tiff_pages(int fd, const ReadLimits& limits) {
    return std::make_unique<TiffPages>(fd, limits);
}

}  // namespace velmora::cli
