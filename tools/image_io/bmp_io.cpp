// Windows BMP files: uncompressed 1, 4, 8 (palette), 24 and 32-bit in; 8-bit gray or 24-bit out.
#include <array>
#include <cstring>

#include "image.h"

namespace velmora::cli {
namespace {

// Assembles the value byte by byte, low byte first, so the result does not depend on the host's
// byte order or on the alignment of p.
std::uint32_t u16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::uint32_t u32(const unsigned char* p) {
    // The top byte is widened to unsigned before its shift; as a promoted int, a value of 128 or
    // more would be shifted into the sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void put16(std::vector<unsigned char>& out, std::uint32_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
void put32(std::vector<unsigned char>& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// A 32-bit channel mask as shift and width, so any mask of up to 8 significant bits works.
struct Channel {
    int shift = 0;
    int bits = 0;
    // Scales the channel's value to 0..255. Wider channels keep their top 8 bits; narrower ones
    // are stretched so that the full value gives 255: with 5 bits, 31 becomes 31 * 255 / 31 = 255
    // and 16 becomes 131. A channel without a mask reads as 0.
    unsigned char of(std::uint32_t pixel) const {
        if (bits == 0) return 0;
        const std::uint64_t top = (std::uint64_t{1} << bits) - 1;
        const std::uint64_t v = (pixel >> shift) & top;
        return static_cast<unsigned char>(bits >= 8 ? v >> (bits - 8) : v * 255 / top);
    }
};

// Counts the zeros below the lowest set bit, then the run of ones above them: 0x0000ff00 gives
// shift 8 and bits 8. The zero mask must return first, since the first loop would never meet a set
// bit.
Channel channel_of(std::uint32_t mask) {
    Channel ch;
    if (mask == 0) return ch;
    while (!(mask & 1)) {
        mask >>= 1;
        ++ch.shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++ch.bits;
    }
    return ch;
}

// Reads on from the current position, so the header, mask and palette reads in read_bmp must stay
// in file order.
void read_exact(std::FILE* file, unsigned char* out, std::size_t n) {
    if (std::fread(out, 1, n, file) != n) throw ImageError("corrupt BMP: the file ends early");
}

}  // namespace

Image read_bmp(std::FILE* file) {
    // Room for the 14-byte file header and the longest information header accepted, 124 bytes. The
    // first 18 bytes end with that header's own length, which must be checked before it sizes the
    // next read.
    unsigned char head[14 + 124] = {};
    read_exact(file, head, 18);
    const std::uint32_t offset = u32(head + 10);
    const std::uint32_t dib = u32(head + 14);
    if (dib != 12 && (dib < 40 || dib > 124)) throw ImageError("unsupported BMP header");
    read_exact(file, head + 18, dib - 4);
    std::int64_t cols, rows;
    std::uint32_t bpp, compression = 0, colours_used = 0;
    if (dib == 12) {
        cols = u16(head + 18);
        // The 12-byte header holds 16-bit sizes; the cast keeps the sign of the height, as the
        // longer headers' 32-bit casts do.
        rows = static_cast<std::int16_t>(u16(head + 20));
        bpp = u16(head + 24);
    } else {
        cols = static_cast<std::int32_t>(u32(head + 18));
        rows = static_cast<std::int32_t>(u32(head + 22));
        bpp = u16(head + 28);
        compression = u32(head + 30);
        colours_used = u32(head + 46);
    }
    // A negative height marks rows stored from the top down. Held in 64 bits, even the lowest
    // 32-bit value can be negated.
    const bool top_down = rows < 0;
    if (top_down) rows = -rows;
    if (cols <= 0 || rows <= 0)
        throw ImageError("corrupt BMP: size " + std::to_string(cols) + " x " +
                         std::to_string(rows));

    // Masks follow a 40-byte header for bit fields; longer headers hold them inside.
    std::uint32_t masks[3] = {0x00ff0000, 0x0000ff00, 0x000000ff};
    if (compression == 3 || compression == 6) {
        if (bpp != 32)
            throw ImageError("unsupported BMP variant (bit fields at " + std::to_string(bpp) +
                             " bits)");
        unsigned char extra[12];
        if (dib == 40) {
            read_exact(file, extra, 12);
        } else {
            // Byte 54 is 14 + 40, directly after the fields a 40-byte header has.
            std::memcpy(extra, head + 54, 12);
        }
        for (int i = 0; i < 3; ++i) masks[i] = u32(extra + 4 * i);
    } else if (compression != 0) {
        throw ImageError("unsupported BMP compression (RLE, JPEG or PNG inside)");
    }
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) {
        throw ImageError("unsupported BMP depth of " + std::to_string(bpp) + " bits");
    }

    // The palette lies between the headers and the pixels.
    std::array<std::array<unsigned char, 3>, 256> palette{};
    bool gray = false;
    if (bpp <= 8) {
        const std::uint32_t max_entries = 1u << bpp;
        // A count of 0 means a full palette, and a larger count is cut to what the depth can
        // index. Entries not read stay black, so any pixel index still lands inside the table.
        const std::uint32_t entries =
            colours_used == 0 || colours_used > max_entries ? max_entries : colours_used;
        const std::size_t entry_size = dib == 12 ? 3 : 4;
        gray = true;
        for (std::uint32_t i = 0; i < entries; ++i) {
            unsigned char e[4];
            read_exact(file, e, entry_size);
            // Entries are stored blue, green, red. The image becomes one channel only if every
            // entry read has three equal values.
            palette[i] = {e[2], e[1], e[0]};
            gray = gray && e[0] == e[1] && e[1] == e[2];
        }
    }
    const Channel red = channel_of(masks[0]), green = channel_of(masks[1]),
                  blue = channel_of(masks[2]);

    // Rows are padded to a multiple of 4 bytes: 5 columns at 24 bits are 120 bits, (120 + 31) / 32
    // = 4 words, 16 bytes.
    const std::size_t stride = ((static_cast<std::size_t>(cols) * bpp + 31) / 32) * 4;
    // A header that promises more pixels than the file holds is refused before the rows are read.
    if (std::fseek(file, 0, SEEK_END) != 0) throw ImageError("cannot read BMP: not seekable");
    const long file_size = std::ftell(file);
    if (file_size < 0 || static_cast<std::uint64_t>(file_size) < offset + stride * rows) {
        throw ImageError("corrupt BMP: the file ends early");
    }
    Image image = make_image(rows, cols, gray ? 1 : 3);
    std::vector<unsigned char> line(stride);
    // The size check left the position at the end of the file; seeking to the stored offset also
    // skips anything between the palette and the pixels.
    if (std::fseek(file, offset, SEEK_SET) != 0) throw ImageError("corrupt BMP: bad pixel offset");
    for (std::int64_t i = 0; i < rows; ++i) {
        read_exact(file, line.data(), stride);
        // Bottom-up files start with the last row: of 3 rows, the first one read goes to r = 2.
        const std::int64_t r = top_down ? i : rows - 1 - i;
        unsigned char* out =
            image.pixels.data() + static_cast<std::size_t>(r * cols) * image.channels;
        for (std::int64_t c = 0; c < cols; ++c) {
            if (bpp <= 8) {
                const std::size_t bit = static_cast<std::size_t>(c) * bpp;
                // The leftmost pixel sits in the highest bits of a byte. At 4 bits, column 3
                // starts at bit 12: byte 1, shift 8 - 4 - 4 = 0, the low half.
                const unsigned index = (line[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                if (gray) {
                    out[c] = palette[index][0];
                } else {
                    std::memcpy(out + c * 3, palette[index].data(), 3);
                }
            } else if (bpp == 24) {
                const unsigned char* p = line.data() + c * 3;
                out[c * 3] = p[2];
                out[c * 3 + 1] = p[1];
                out[c * 3 + 2] = p[0];
            } else {
                const std::uint32_t p = u32(line.data() + c * 4);
                out[c * 3] = red.of(p);
                out[c * 3 + 1] = green.of(p);
                out[c * 3 + 2] = blue.of(p);
            }
        }
    }
    return image;
}

// One channel is written as 8-bit gray with a palette; anything else is read as three bytes per
// pixel in red, green, blue order.
void write_bmp(std::FILE* file, const Image& image) {
    const bool gray = image.channels == 1;
    const std::uint32_t bpp = gray ? 8 : 24;
    const std::size_t stride = ((static_cast<std::size_t>(image.cols) * bpp + 31) / 32) * 4;
    const std::uint32_t palette_bytes = gray ? 256 * 4 : 0;
    const std::uint32_t offset = 14 + 40 + palette_bytes;
    const std::uint64_t size = offset + stride * static_cast<std::uint64_t>(image.rows);
    // The header's size field has 32 bits; checking here, before the first write, also keeps the
    // later casts of the sizes from cutting them.
    if (size > 0xffffffffu) throw ImageError("image too large for a BMP file");
    std::vector<unsigned char> head;
    head.push_back('B');
    head.push_back('M');
    put32(head, static_cast<std::uint32_t>(size));
    put32(head, 0);
    put32(head, offset);
    put32(head, 40);
    put32(head, static_cast<std::uint32_t>(image.cols));
    put32(head, static_cast<std::uint32_t>(image.rows));
    put16(head, 1);
    put16(head, bpp);
    put32(head, 0);
    put32(head, static_cast<std::uint32_t>(stride * image.rows));
    put32(head, 2835);  // 72 dots per inch
    put32(head, 2835);
    put32(head, gray ? 256 : 0);
    put32(head, 0);
    // Entry i is the gray i in all three colours with a zero fourth byte, so the pixel values can
    // be written unchanged as indices.
    for (std::uint32_t i = 0; gray && i < 256; ++i) put32(head, i * 0x010101u);
    std::fwrite(head.data(), 1, head.size(), file);
    // The padding bytes are zeroed once and stay so, as the loop below writes only the pixel
    // bytes.
    std::vector<unsigned char> line(stride, 0);
    for (std::int32_t i = 0; i < image.rows; ++i) {
        // The height in the header is positive, which means bottom-up, so the last row goes out
        // first.
        const std::int32_t r = image.rows - 1 - i;
        const unsigned char* in =
            image.pixels.data() + static_cast<std::size_t>(r) * image.cols * image.channels;
        for (std::int32_t c = 0; c < image.cols; ++c) {
            if (gray) {
                line[c] = in[c];
            } else {
                line[c * 3] = in[c * 3 + 2];
                line[c * 3 + 1] = in[c * 3 + 1];
                line[c * 3 + 2] = in[c * 3];
            }
        }
        std::fwrite(line.data(), 1, stride, file);
    }
}

}  // namespace velmora::cli
