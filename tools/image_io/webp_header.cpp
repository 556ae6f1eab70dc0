// A WebP file's canvas size and frame count, read from its RIFF chunks without libwebp:
// libvips's WebP loader allocates a whole canvas while it reads the header, so the size must be
// known (and checked against the limits) before the loader is called.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "image.h"

namespace velmora::cli {
namespace {

std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

std::uint32_t le24(const unsigned char* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
}

// Reads up to `size` bytes at `offset`; gives how many were read.
std::size_t read_at(int fd, unsigned char* out, std::size_t size, std::int64_t offset) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, out + got, size - got, static_cast<off_t>(offset) + got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw ImageError(std::string("cannot read: ") + std::strerror(errno));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

[[noreturn]] void corrupt() { throw ImageError("corrupt WebP (cannot read its header)"); }

}  // namespace

WebpHeader read_webp_header(int fd) {
    unsigned char head[30] = {};
    const std::size_t got = read_at(fd, head, sizeof head, 0);
    if (got < 20 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WEBP", 4) != 0)
        corrupt();
    const unsigned char* chunk = head + 12;
    const unsigned char* data = chunk + 8;
    const std::size_t data_size = got - 20;
    WebpHeader header;
    if (std::memcmp(chunk, "VP8 ", 4) == 0) {
        // Lossy: a 3-byte frame tag, the start code 9d 01 2a, then 14-bit width and height.
        if (data_size < 10 || data[3] != 0x9d || data[4] != 0x01 || data[5] != 0x2a) corrupt();
        header.cols = (data[6] | data[7] << 8) & 0x3fff;
        header.rows = (data[8] | data[9] << 8) & 0x3fff;
    } else if (std::memcmp(chunk, "VP8L", 4) == 0) {
        // Lossless: the signature 0x2f, then 14 bits of width - 1 and 14 of height - 1.
        if (data_size < 5 || data[0] != 0x2f) corrupt();
        const std::uint32_t bits = le32(data + 1);
        header.cols = static_cast<std::int32_t>(bits & 0x3fff) + 1;
        header.rows = static_cast<std::int32_t>((bits >> 14) & 0x3fff) + 1;
    } else if (std::memcmp(chunk, "VP8X", 4) == 0) {
        // Extended: flags, then the canvas's 24-bit width - 1 and height - 1; an animation's
        // frames are its ANMF chunks.
        if (data_size < 10) corrupt();
        header.cols = static_cast<std::int32_t>(le24(data + 4)) + 1;
        header.rows = static_cast<std::int32_t>(le24(data + 7)) + 1;
        if ((data[0] & 0x02) != 0) {
            header.frames = 0;
            std::int64_t at = 12;
            unsigned char tag[8];
            while (read_at(fd, tag, sizeof tag, at) == sizeof tag) {
                if (std::memcmp(tag, "ANMF", 4) == 0) ++header.frames;
                at += 8 + std::int64_t{le32(tag + 4)} + (le32(tag + 4) & 1);
            }
            if (header.frames == 0) corrupt();
        }
    } else {
        corrupt();
    }
    if (header.rows <= 0 || header.cols <= 0) corrupt();
    return header;
}

}  // namespace velmora::cli
