// One-page PDF files drawn from an image as filled rectangles, for the sample generator: a scan
// pipeline's PDF, which renders back to the very pixels it was drawn from.
#include <zlib.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "image.h"

namespace velmora::cli {
namespace {

// Draws an image as a one-page PDF built wholly in memory and written in one go at the end.
// write_pdf counts the colours, paints the commonest over the page, gathers the runs of the others
// into rectangles, deflates that drawing text and wraps it in four numbered objects. The
// cross-reference table needs each object's byte offset, so offsets are noted while the text
// grows. The output file is opened only after everything else has succeeded, so a compression
// failure leaves an existing file untouched.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// One channel gives a grey fill, otherwise three bytes are read as RGB. Six decimals are enough to
// round back to the same byte: 128 becomes 0.501961, and times 255 that is 128.00006.
std::string colour_operator(const unsigned char* p, int channels) {
    char text[80];
    if (channels == 1) {
        std::snprintf(text, sizeof text, "%.6f g\n", p[0] / 255.0);
    } else {
        std::snprintf(text, sizeof text, "%.6f %.6f %.6f rg\n", p[0] / 255.0, p[1] / 255.0,
                      p[2] / 255.0);
    }
    return text;
}

// The length is passed explicitly because a pixel may hold zero bytes, which would otherwise end
// the string early.
std::string key_of(const unsigned char* p, int channels) {
    return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(channels));
}

}  // namespace

void write_pdf(const std::string& path, const Image& image, std::int32_t dpi) {
    const int ch = image.channels;
    const auto pixel = [&](std::int32_t r, std::int32_t c) {
        return &image.pixels[(static_cast<std::size_t>(r) * image.cols + c) * ch];
    };
    // The most common colour fills the page; every run of another colour is a rectangle, one
    // pixel high, in pixel units (the matrix scales them to points).
    std::map<std::string, std::size_t> counts;
    for (std::int32_t r = 0; r < image.rows; ++r) {
        for (std::int32_t c = 0; c < image.cols; ++c) ++counts[key_of(pixel(r, c), ch)];
    }
    std::string background;
    std::size_t most = 0;
    for (const auto& [key, n] : counts) {
        // On a tie the first key in map order stays, so equal counts of black and white give a
        // black background.
        if (n > most) {
            most = n;
            background = key;
        }
    }
    const double scale = 72.0 / dpi;
    char text[160];
    std::snprintf(text, sizeof text, "%.6f 0 0 %.6f 0 0 cm\n", scale, scale);
    std::string content = text;
    content += colour_operator(reinterpret_cast<const unsigned char*>(background.data()), ch);
    std::snprintf(text, sizeof text, "0 0 %d %d re f\n", image.cols, image.rows);
    content += text;
    std::map<std::string, std::string> runs;  // colour -> its rectangles
    for (std::int32_t r = 0; r < image.rows; ++r) {
        std::int32_t c = 0;
        while (c < image.cols) {
            const std::string key = key_of(pixel(r, c), ch);
            std::int32_t end = c + 1;
            while (end < image.cols && key_of(pixel(r, end), ch) == key) ++end;
            if (key != background) {
                // PDF's y axis points up, so rows are flipped: in an 8-row image, black at columns
                // 3 to 5 of row 0 gives "3 7 3 1 re".
                std::snprintf(text, sizeof text, "%d %d %d 1 re\n", c, image.rows - 1 - r, end - c);
                runs[key] += text;
            }
            c = end;
        }
    }
    // Runs never overlap, so the order of colours doesn't matter, and one fill serves all
    // rectangles of a colour.
    for (const auto& [key, rects] : runs) {
        content += colour_operator(reinterpret_cast<const unsigned char*>(key.data()), ch);
        content += rects + "f\n";
    }
    uLongf packed_size = compressBound(static_cast<uLong>(content.size()));
    std::string packed(packed_size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &packed_size,
                  reinterpret_cast<const Bytef*>(content.data()),
                  static_cast<uLong>(content.size()), 9) != Z_OK) {
        throw ImageError("cannot compress the PDF page");
    }
    // compress2 has replaced the upper bound in packed_size with the real length.
    packed.resize(packed_size);

    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    // An object's number is its place in the call order, so the fixed references 2 0 R, 3 0 R and
    // 4 0 R hold only while the calls below keep their order.
    const auto object = [&](const std::string& body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::snprintf(text, sizeof text,
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %.6f %.6f] /Contents 4 0 R "
                  "/Resources << >> >>",
                  image.cols * scale, image.rows * scale);
    object(text);
    object("<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n" +
           packed + "\nendstream");
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    // Entries must be exactly 20 bytes, hence the space before the newline.
    for (const std::size_t at : offsets) {
        std::snprintf(text, sizeof text, "%010zu 00000 n \n", at);
        pdf += text;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";

    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) throw ImageError("cannot create the PDF file");
    // The flush brings out errors of buffered writes here, since FileCloser ignores what fclose
    // returns.
    if (std::fwrite(pdf.data(), 1, pdf.size(), file.get()) != pdf.size() ||
        std::fflush(file.get()) != 0) {
        throw ImageError("write failed");
    }
}

}  // namespace velmora::cli
