// Words of a font file rendered by FreeType and laid out in lines on a sample page.
#include "typeset.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace velmora::cli {
namespace {

// Measures words, breaks them into lines and renders their glyphs into a page's ink. set_text()
// splits each paragraph into words and hands them to set_lines(), which measures with
// Typeface::width(), draws with Typeface::draw() and passes the next baseline back. Layout is
// reckoned in whole pixels of the unturned page and only draw() applies the turn, so line breaks
// are the same at any angle. Even the const methods work through the one FT_Face, whose glyph slot
// and transform they change, so a Typeface must not be used by two threads at once.
struct LibraryDone {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceDone {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};

// v / 2^shift rounded down, for negative v too.
long floor_shift(long v, int shift) {
    // Only non-negative values are shifted, because shifting a negative one right was
    // implementation-defined before C++20. Rounding the magnitude up and negating gives the floor:
    // v = -5, shift = 1 yields -((5 + 1) >> 1) = -3.
    return v >= 0 ? v >> shift : -((-v + (1L << shift) - 1) >> shift);
}

// The point (row, col) of the unturned page, turned about the page's centre, in 1/64 pixel.
std::array<long, 2> turned_64(const Coverage& page, const Turn& turn, int row, int col) {
    // Doubling keeps the centre of an odd-sized page whole: with 5 rows, row 0 has dy = -5,
    // meaning 2.5 rows above the centre.
    const long dy = 2L * row - page.rows, dx = 2L * col - page.cols;  // twice the offsets
    const long tr = -dx * turn.sin_q16 + dy * turn.cos_q16;
    const long tc = dx * turn.cos_q16 + dy * turn.sin_q16;
    // (size + t / 2^16) / 2 pixels, in units of 1/64, rounded to the nearest (halves upwards).
    const auto at = [](long size, long t) {
        // Unturned check: 100 rows and row 10 give dy = -80 and t = -80 * 65536, so the result is
        // (100 - 80) * 32 = 640, which is 10 * 64.
        return floor_shift(size * 65536 * 32 + t * 32 + 32768, 16);
    };
    return {at(page.rows, tr), at(page.cols, tc)};
}

}  // namespace

struct Typeface::Impl {
    std::string file;
    // Members are destroyed in reverse order, so this must stay declared above the face:
    // FT_Done_FreeType also frees the library's faces, and closing one afterwards would touch
    // freed memory.
    std::unique_ptr<FT_LibraryRec_, LibraryDone> library;
    std::unique_ptr<FT_FaceRec_, FaceDone> face;  // released before the library
    std::array<int, 128> advance{};               // hinted, in whole pixels

    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error(file + ": " + what);
    }
    unsigned glyph_of(char ch) const {
        // Where plain char is signed, a byte above 127 would otherwise turn negative.
        const auto code = static_cast<unsigned char>(ch);
        if (code < 32 || code > 126) fail("the sample text holds a character outside ASCII");
        return FT_Get_Char_Index(face.get(), code);
    }
    // The grid-fitted kerning between two letters, in whole pixels.
    int kerning(char left, char right) const {
        FT_Vector k{0, 0};
        if (FT_HAS_KERNING(face.get()) &&
            FT_Get_Kerning(face.get(), glyph_of(left), glyph_of(right), FT_KERNING_DEFAULT, &k) !=
                0)
            fail("cannot read the kerning");
        // Adding 32, half a pixel in 1/64 units, rounds to the nearest: k.x = -40 gives floor(-8 /
        // 64) = -1.
        return static_cast<int>(floor_shift(k.x + 32, 6));
    }
};

Typeface::Typeface(const std::string& file, int pixel_size) : impl_(std::make_unique<Impl>()) {
    impl_->file = file;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) impl_->fail("cannot start FreeType");
    // Handed over at once, so that a later fail() still releases the library as impl_ is
    // destroyed.
    impl_->library.reset(library);
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.c_str(), 0, &face) != 0)
        impl_->fail("cannot open the font (Debian's fonts-dejavu-core installs it)");
    impl_->face.reset(face);
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size)) != 0)
        impl_->fail("cannot set the size");
    // Advances are read while no transform is set, since FreeType turns the slot's advance along
    // with the glyph. width() and draw() share this table, so measured and drawn positions agree.
    for (int ch = 32; ch < 127; ++ch) {
        if (FT_Load_Char(face, static_cast<FT_ULong>(ch), FT_LOAD_DEFAULT) != 0)
            impl_->fail("cannot load a glyph");
        impl_->advance[static_cast<std::size_t>(ch)] =
            static_cast<int>(floor_shift(face->glyph->advance.x + 32, 6));
    }
}

// Defined here because unique_ptr needs the complete Impl to delete it.
Typeface::~Typeface() = default;

int Typeface::width(const std::string& word) const {
    int w = 0;
    for (std::size_t i = 0; i < word.size(); ++i) {
        // Called for its range check alone: it throws before a byte beyond 126 can index the
        // advance table.
        impl_->glyph_of(word[i]);
        w += impl_->advance[static_cast<unsigned char>(word[i])];
        if (i + 1 < word.size()) w += impl_->kerning(word[i], word[i + 1]);
    }
    return w;
}

int Typeface::space() const { return impl_->advance[' ']; }

// Relies on the character check in width(), which set_lines() runs on each word first. The pen
// moves along the unturned baseline and is turned afresh for each glyph, so rounding does not
// build up along a word.
void Typeface::draw(Coverage& page, const std::string& word, int row, int col,
                    const Turn& turn) const {
    FT_Face face = impl_->face.get();
    int pen = col;
    for (std::size_t i = 0; i < word.size(); ++i) {
        // The glyph's origin on the turned page: its whole pixel, and the rest as FreeType's
        // offset (in 1/64 pixel, y upwards) so that turned glyphs keep their places exactly.
        const auto [r64, c64] = turned_64(page, turn, row, pen);
        // Flooring keeps the remainder within 0 to 63 even off the page: c64 = -10 gives pixel -1
        // and remainder 54.
        const long r = floor_shift(r64, 6), c = floor_shift(c64, 6);
        FT_Matrix matrix{turn.cos_q16, -turn.sin_q16, turn.sin_q16, turn.cos_q16};
        FT_Vector delta{c64 - c * 64, -(r64 - r * 64)};
        FT_Set_Transform(face, &matrix, &delta);
        if (FT_Load_Char(face, static_cast<unsigned char>(word[i]), FT_LOAD_RENDER) != 0)
            impl_->fail("cannot render a glyph");
        // The transform stays with the face until replaced, so it is cleared before anything else
        // loads a glyph.
        FT_Set_Transform(face, nullptr, nullptr);
        const FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& bitmap = g->bitmap;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows > 0)
            impl_->fail("FreeType rendered a glyph that is not gray");
        for (unsigned br = 0; br < bitmap.rows; ++br) {
            // bitmap_top counts upwards from the baseline: with r = 100 and a top of 12, the first
            // bitmap row lands on page row 88.
            const long pr = r - g->bitmap_top + static_cast<long>(br);
            if (pr < 0 || pr >= page.rows) continue;
            for (unsigned bc = 0; bc < bitmap.width; ++bc) {
                const long pc = c + g->bitmap_left + static_cast<long>(bc);
                if (pc < 0 || pc >= page.cols) continue;
                unsigned char& cell = page.ink[static_cast<std::size_t>(pr * page.cols + pc)];
                // The maximum keeps overlapping edges of neighbouring glyphs within 0 to 255. Rows
                // are stepped by pitch, which may exceed the width through padding.
                cell = std::max(cell, bitmap.buffer[static_cast<long>(br) * bitmap.pitch + bc]);
            }
        }
        pen += impl_->advance[static_cast<unsigned char>(word[i])];
        if (i + 1 < word.size()) pen += impl_->kerning(word[i], word[i + 1]);
    }
}

std::string dejavu(const std::string& file) { return "/usr/share/fonts/truetype/dejavu/" + file; }

namespace {

// Any run of whitespace separates words, so empty text yields none and leaves the baseline where
// it was.
std::vector<std::string> words_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Sets the words in lines from the baseline on; returns the baseline after the last line set,
// or none when the block filled before the words ended.
std::optional<int> set_lines(Coverage& page, const Setting& s, const Typeface& face,
                             const std::vector<std::string>& words, int baseline) {
    std::size_t next = 0;
    while (next < words.size()) {
        // Tested before each line, so one exactly on last_baseline is still set. With a first
        // baseline of 100, a pitch of 20 and a limit of 150, lines go at 100, 120 and 140.
        if (baseline > s.last_baseline) return std::nullopt;
        // The first word is taken without a width test, so a word wider than the block gets its
        // own line, overrunning the right edge, and the loop still advances.
        std::vector<std::string> line{words[next++]};
        int used = face.width(line.back());
        while (next < words.size() &&
               used + face.space() + face.width(words[next]) <= s.right - s.left) {
            used += face.space() + face.width(words[next]);
            line.push_back(words[next++]);
        }
        int col = s.left;
        for (const std::string& w : line) {
            face.draw(page, w, baseline, col, s.turn);
            col += face.width(w) + face.space();
        }
        baseline += s.line_pitch;
    }
    return baseline;
}

}  // namespace

void set_text(Coverage& page, const Setting& setting, const Typeface& heading_face,
              const std::string& heading, const Typeface& body_face,
              const std::vector<std::string>& paragraphs) {
    std::optional<int> baseline = setting.first_baseline;
    if (!heading.empty()) {
        baseline = set_lines(page, setting, heading_face, words_of(heading), *baseline);
        if (!baseline) return;
        *baseline += setting.paragraph_gap;
    }
    // An empty paragraph sets no line but still adds the gap.
    for (const std::string& p : paragraphs) {
        baseline = set_lines(page, setting, body_face, words_of(p), *baseline);
        if (!baseline) return;
        *baseline += setting.paragraph_gap;
    }
}

}  // namespace velmora::cli
