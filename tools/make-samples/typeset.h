// Text set in Debian's fonts through FreeType, for the sample pages: words laid out in lines and
// drawn as ink coverage, optionally turned about the page's centre.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmora::cli {

// How much ink covers each pixel, 0 (paper) to 255 (ink), row-major.
struct Coverage {
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    std::vector<unsigned char> ink;
};

// A turn of the page counter-clockwise as shown (rows downwards) about its centre, as a sine and
// cosine in units of 2^-16 so that every platform places the same pixels.
struct Turn {
    int sin_q16 = 0;
    int cos_q16 = 65536;
};

// One face of a font file at one pixel size (the em square's height in pixels).
// throws: std::runtime_error naming the file (and the package that ships it) when FreeType
//   cannot open it or set the size.
class Typeface {
  public:
    Typeface(const std::string& file, int pixel_size);
    ~Typeface();
    Typeface(const Typeface&) = delete;
    Typeface& operator=(const Typeface&) = delete;

    // The hinted advance of the word, in whole pixels (a space between words is space()).
    int width(const std::string& word) const;
    int space() const;
    // Draws the word with its baseline's left end at (row, col) of the unturned page, turned as
    // given: each glyph's coverage combines with what is there by the larger of the two.
    void draw(Coverage& page, const std::string& word, int row, int col, const Turn& turn) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The path of a font of Debian's fonts-dejavu-core package, e.g. "DejaVuSans.ttf".
std::string dejavu(const std::string& file);

// Where and how a page's text is set: the text block's edges (the first baseline and the last
// baseline allowed), the distance between baselines, the extra space after the heading and
// between paragraphs, and the turn of the whole page.
struct Setting {
    int left = 0;
    int right = 0;
    int first_baseline = 0;
    int last_baseline = 0;
    int line_pitch = 0;
    int paragraph_gap = 0;
    Turn turn;
};

// Sets the heading (in its face, skipped when empty) and then the paragraphs, each word-wrapped
// to the block's width, line by line until the block is full; a paragraph that does not fit
// ends where the block does, as a page cut from a longer text.
void set_text(Coverage& page, const Setting& setting, const Typeface& heading_face,
              const std::string& heading, const Typeface& body_face,
              const std::vector<std::string>& paragraphs);

}  // namespace velmora::cli
