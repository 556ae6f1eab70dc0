// Netpbm files: PBM, PGM and PPM, plain and raw, any maximum value in; raw PGM or PPM out.
#include <cctype>

#include "image.h"

namespace velmora::cli {
namespace {

int next_char(std::FILE* file) {
    const int ch = std::fgetc(file);
    if (ch == EOF) throw ImageError("corrupt PNM: the file ends early");
    return ch;
}

// Reads one decimal number, skipping blanks and comments; leaves the character after it read.
std::uint32_t read_number(std::FILE* file) {
    int ch = next_char(file);
    while (std::isspace(ch) || ch == '#') {
        if (ch == '#') {
            while (ch != '\n' && ch != '\r') ch = next_char(file);
        }
        ch = next_char(file);
    }
    if (!std::isdigit(ch)) throw ImageError("corrupt PNM: a number was expected in the header");
    std::uint64_t value = 0;
    while (std::isdigit(ch)) {
        value = value * 10 + static_cast<std::uint64_t>(ch - '0');
        if (value > 0x7fffffff) throw ImageError("corrupt PNM: a number is too large");
        ch = std::fgetc(file);
    }
    if (ch != EOF && !std::isspace(ch)) throw ImageError("corrupt PNM: bad header");
    return static_cast<std::uint32_t>(value);
}

// One plain-format bit: PBM may write its digits without any blank between them.
std::uint32_t read_plain_bit(std::FILE* file) {
    int ch = next_char(file);
    while (std::isspace(ch)) ch = next_char(file);
    if (ch != '0' && ch != '1') throw ImageError("corrupt PBM: a 0 or 1 was expected");
    return static_cast<std::uint32_t>(ch - '0');
}

}  // namespace

Image read_pnm(std::FILE* file) {
    next_char(file);  // 'P'
    const int kind = next_char(file) - '0';
    if (kind < 1 || kind > 6) throw ImageError("unsupported PNM variant (P7 / PAM)");
    const bool bitmap = kind == 1 || kind == 4;
    const bool colour = kind == 3 || kind == 6;
    const bool plain = kind <= 3;
    const std::uint32_t cols = read_number(file);
    const std::uint32_t rows = read_number(file);
    const std::uint32_t maxval = bitmap ? 1 : read_number(file);
    if (maxval == 0 || maxval > 65535) throw ImageError("corrupt PNM: maximum value out of range");
    // A header that promises more samples than the file can hold is refused before the pixel
    // buffer is made: raw samples take their bytes, plain ones at least one character each.
    check_image_size(rows, cols);
    const std::uint64_t count = std::uint64_t{rows} * cols * (colour ? 3 : 1);
    const std::uint64_t needed = plain          ? count
                                 : bitmap       ? std::uint64_t{rows} * ((cols + 7) / 8)
                                 : maxval < 256 ? count
                                                : count * 2;
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0)
        throw ImageError("cannot read PNM: not seekable");
    const long end = std::ftell(file);
    if (end < here || std::fseek(file, here, SEEK_SET) != 0) throw ImageError("cannot read PNM");
    if (static_cast<std::uint64_t>(end - here) < needed) {
        throw ImageError("corrupt PNM: the file ends early");
    }
    Image image = make_image(rows, cols, colour ? 3 : 1);
    const std::size_t samples = image.pixels.size();
    unsigned char* out = image.pixels.data();
    if (bitmap) {
        // A set bit is black; raw rows are padded to whole bytes.
        const std::size_t row_bytes = (cols + 7) / 8;
        std::vector<unsigned char> line(row_bytes);
        for (std::uint32_t r = 0; r < rows; ++r) {
            if (!plain && std::fread(line.data(), 1, row_bytes, file) != row_bytes) {
                throw ImageError("corrupt PBM: the file ends early");
            }
            for (std::uint32_t c = 0; c < cols; ++c) {
                const std::uint32_t bit =
                    plain ? read_plain_bit(file) : (line[c / 8] >> (7 - c % 8)) & 1u;
                *out++ = bit ? 0 : 255;
            }
        }
        return image;
    }
    const auto scale = [maxval](std::uint32_t v) -> unsigned char {
        if (v > maxval) throw ImageError("corrupt PNM: a sample exceeds the maximum value");
        return static_cast<unsigned char>((v * 255u + maxval / 2) / maxval);
    };
    if (plain) {
        for (std::size_t i = 0; i < samples; ++i) out[i] = scale(read_number(file));
    } else if (maxval < 256) {
        if (std::fread(out, 1, samples, file) != samples) {
            throw ImageError("corrupt PNM: the file ends early");
        }
        if (maxval != 255) {
            for (std::size_t i = 0; i < samples; ++i) out[i] = scale(out[i]);
        }
    } else {
        // Two bytes per sample, most significant first.
        unsigned char pair[2];
        for (std::size_t i = 0; i < samples; ++i) {
            if (std::fread(pair, 1, 2, file) != 2)
                throw ImageError("corrupt PNM: the file ends early");
            out[i] = scale((pair[0] << 8) | pair[1]);
        }
    }
    return image;
}

void write_pnm(std::FILE* file, const Image& image) {
    std::fprintf(file, "P%d\n%d %d\n255\n", image.channels == 1 ? 5 : 6, image.cols, image.rows);
    std::fwrite(image.pixels.data(), 1, image.pixels.size(), file);
}

}  // namespace velmora::cli
