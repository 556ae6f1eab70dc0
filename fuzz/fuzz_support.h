// Shared pieces of the fuzz targets: reading parameters from the input's tail, building the
// pixel buffer from its head, watching standard output, and failing loudly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <vector>

// Any broken invariant ends the run so that libFuzzer (or the replay) reports the input.
#define FUZZ_CHECK(cond)                                                                      \
    do {                                                                                      \
        if (!(cond)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                     \
        }                                                                                     \
    } while (0)

namespace velmora::fuzz {

// Largest pixel buffer a target builds; larger valid images are skipped to keep runs fast.
inline constexpr std::int64_t max_fuzz_bytes = std::int64_t{1} << 16;
// Buffers of this many bytes or more are refused by the library.
inline constexpr std::int64_t limit_bytes = std::int64_t{1} << 31;

// Splits an input into a fixed-size tail of parameters and the head before it.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size, std::size_t tail_size)
        : valid_(size >= tail_size),
          head_(data),
          head_size_(valid_ ? size - tail_size : 0),
          tail_(valid_ ? data + head_size_ : nullptr) {}

    bool valid() const { return valid_; }
    std::uint8_t byte(std::size_t i) const { return tail_[i]; }
    std::int32_t int8(std::size_t i) const { return static_cast<std::int8_t>(tail_[i]); }
    std::int32_t int16(std::size_t i) const {
        return static_cast<std::int16_t>(
            static_cast<std::uint16_t>(tail_[i] | (tail_[i + 1] << 8)));
    }

    // bytes bytes of pixels: the head repeated, or zeros when it is empty.
    std::vector<unsigned char> pixels(std::int64_t bytes) const {
        std::vector<unsigned char> out(static_cast<std::size_t>(bytes), 0);
        if (head_size_ == 0) return out;
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = head_[i % head_size_];
        return out;
    }

  private:
    bool valid_;
    const std::uint8_t* head_;
    std::size_t head_size_;
    const std::uint8_t* tail_;
};

// A size byte scaled up by 2^16 when its flag is set, so that inputs reach the refusal limits.
inline std::int32_t scaled(std::int32_t value, bool large) { return large ? value * 65536 : value; }

inline bool valid_stride(std::int32_t bytes_per_pixel) {
    return bytes_per_pixel == 1 || bytes_per_pixel >= 3;
}

// Bytes of the library's buffer for that shape: rows * cols * max(3, bytes_per_pixel).
inline std::int64_t block_bytes(std::int32_t rows, std::int32_t cols, std::int32_t bpp) {
    const std::int64_t stride = bpp < 3 ? 3 : bpp;
    const std::int64_t pixels = std::int64_t{rows} * cols;
    return pixels > limit_bytes ? limit_bytes : pixels * stride;  // saturates past the limit
}

// Records what the library writes to std::cout, without allocating.
class CapturedStdout : public std::streambuf {
  public:
    CapturedStdout() { std::cout.rdbuf(this); }
    void clear() { size_ = 0; }
    bool equals(const char* text) const {
        return std::strlen(text) == size_ && std::memcmp(text, seen_, size_) == 0;
    }

  protected:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof() && size_ < sizeof seen_) seen_[size_++] = static_cast<char>(c);
        return traits_type::not_eof(c);
    }

  private:
    char seen_[64] = {};
    std::size_t size_ = 0;
};

inline CapturedStdout& captured_stdout() {
    static CapturedStdout capture;
    return capture;
}

}  // namespace velmora::fuzz
