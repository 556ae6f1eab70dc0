// PDF pages at their own resolution: a scanned page's one image decoded at its pixels whatever
// its codec and placement, mixed pages rendered at their largest image's resolution, text pages
// at --dpi, and what the tool's JSON says of each.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli_support.h"
#include "image.h"
#include "pdf_fixture.h"

namespace cli = velmora::cli;
using namespace velmora_test;

namespace {

// A sample page seen at 96 pixels per inch: 400 x 300 pixels on 300 x 225 points.
const std::string at_96 = "300 0 0 225 0 0 cm";

cli::Image clean() { return cli::read_image((samples / "clean.png").string()); }

// The page as black and white (a gray below 128 is black), the way a fax codec holds it.
cli::Image bilevel(const cli::Image& gray) {
    cli::Image out = gray;
    for (unsigned char& v : out.pixels) v = v < 128 ? 0 : 255;
    return out;
}

// Rows of 1-bit samples, 1 for black (for an image with Decode [1 0]).
std::string packed_bits(const cli::Image& gray) {
    std::string bits;
    for (std::int32_t r = 0; r < gray.rows; ++r) {
        std::string row((gray.cols + 7) / 8, '\0');
        for (std::int32_t c = 0; c < gray.cols; ++c) {
            if (gray.pixels[static_cast<std::size_t>(r) * gray.cols + c] < 128) {
                row[c / 8] = static_cast<char>(row[c / 8] | (0x80 >> (c % 8)));
            }
        }
        bits += row;
    }
    return bits;
}

std::string bytes(const cli::Image& image) {
    return std::string(image.pixels.begin(), image.pixels.end());
}

class PdfPages : public CliTest {
  protected:
    std::string write(const std::string& name, const PdfImagePage& page) const {
        spill(at(name), pdf_of(page));
        return at(name);
    }

    // The G4 data of the page as libtiff encodes it (black runs for gray below 128).
    std::string g4_of(const cli::Image& gray) const {
        cli::write_tiff(at("g4.tif"), {cli::tiff_page(gray, cli::TiffCompression::g4)});
        TIFF* tiff = TIFFOpen(at("g4.tif").c_str(), "r");
        EXPECT_NE(tiff, nullptr);
        const tmsize_t size = TIFFRawStripSize(tiff, 0);
        std::string data(static_cast<std::size_t>(size), '\0');
        TIFFReadRawStrip(tiff, 0, &data[0], size);
        TIFFClose(tiff);
        return data;
    }

    std::string jpeg_of(const cli::Image& image) const {
        cli::write_image(at("page.jpg"), image);
        return slurp(at("page.jpg"));
    }
};

void put32(std::string& s, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
}

// A JBIG2 segment of the embedded stream PDF holds: number, type, page 1, data length, data.
std::string jbig2_segment(std::uint32_t number, unsigned char type, const std::string& data) {
    std::string s;
    put32(s, number);
    s += static_cast<char>(type);  // page association in one byte
    s += '\0';                     // no referred-to segments
    s += '\1';                     // page 1
    put32(s, static_cast<std::uint32_t>(data.size()));
    return s + data;
}

// The page as JBIG2: page information, one immediate generic region coded with MMR (T.6, the
// G4 data libtiff writes) and the end of the page.
std::string jbig2_of(const std::string& g4, std::int32_t rows, std::int32_t cols) {
    std::string info;
    put32(info, static_cast<std::uint32_t>(cols));
    put32(info, static_cast<std::uint32_t>(rows));
    put32(info, 0);
    put32(info, 0);
    info += std::string(3, '\0');  // flags, no striping
    std::string region;
    put32(region, static_cast<std::uint32_t>(cols));
    put32(region, static_cast<std::uint32_t>(rows));
    put32(region, 0);
    put32(region, 0);
    region += '\0';  // combination: OR
    region += '\1';  // MMR
    return jbig2_segment(0, 48, info) + jbig2_segment(1, 38, region + g4) +
           jbig2_segment(2, 49, "");
}

PdfImagePage scan(const std::string& dict, const std::string& data) {
    PdfImagePage page;
    page.width = 300;
    page.height = 225;
    page.content = "q " + at_96 + " /Im0 Do Q";
    page.image_dict = dict;
    page.image_data = data;
    return page;
}

// The mean difference of two pages' gray values (RGB averaged), 255 when their sizes differ.
double mean_difference(const cli::Image& a, const cli::Image& b) {
    if (a.rows != b.rows || a.cols != b.cols) return 255;
    double sum = 0;
    const std::size_t n = static_cast<std::size_t>(a.rows) * a.cols;
    for (std::size_t i = 0; i < n; ++i) {
        double x = 0, y = 0;
        for (int k = 0; k < a.channels; ++k) x += a.pixels[i * a.channels + k];
        for (int k = 0; k < b.channels; ++k) y += b.pixels[i * b.channels + k];
        sum += std::abs(x / a.channels - y / b.channels);
    }
    return sum / static_cast<double>(n);
}

TEST_F(PdfPages, ScanIsDecodedAtItsOwnPixelsWhateverItsCodec) {
    const cli::Image gray = clean();
    const cli::Image colour = cli::read_image((samples / "dark-border.png").string());
    const cli::Image black_white = bilevel(gray);
    cli::Image inverse_black_white = black_white;
    for (unsigned char& v : inverse_black_white.pixels) v = static_cast<unsigned char>(255 - v);
    const std::string g4 = g4_of(gray);
    // An indexed image: four grays as RGB entries, one 2-bit index per pixel.
    cli::Image quarters = cli::make_image(gray.rows, gray.cols, 3);
    std::string indices;
    for (std::int32_t r = 0; r < gray.rows; ++r) {
        std::string row((gray.cols * 2 + 7) / 8, '\0');
        for (std::int32_t c = 0; c < gray.cols; ++c) {
            const std::size_t i = static_cast<std::size_t>(r) * gray.cols + c;
            const int index = gray.pixels[i] / 64;
            row[c / 4] = static_cast<char>(row[c / 4] | (index << (6 - 2 * (c % 4))));
            for (int k = 0; k < 3; ++k)
                quarters.pixels[i * 3 + k] = static_cast<unsigned char>(index * 85);
        }
        indices += row;
    }
    const std::string size = "/Width 400 /Height 300 ";
    struct Case {
        const char* name;
        std::string dict;
        std::string data;
        cli::Image expected;
    };
    const std::string jpeg = jpeg_of(gray);
    spill(at("expected.jpg"), jpeg);
    const std::vector<Case> cases = {
        {"Flate, 8-bit gray",
         size + "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
         deflated(bytes(gray)), gray},
        {"Flate, RGB", size + "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode",
         deflated(bytes(colour)), colour},
        {"unfiltered 1-bit, Decode [1 0]",
         size + "/ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]", packed_bits(gray),
         black_white},
        {"Flate, indexed 2-bit",
         size + "/ColorSpace [/Indexed /DeviceRGB 3 <000000 555555 aaaaaa ffffff>] "
                "/BitsPerComponent 2 /Filter /FlateDecode",
         deflated(indices), quarters},
        {"CCITT G4",
         size + "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode "
                "/DecodeParms << /K -1 /Columns 400 /Rows 300 >>",
         g4, black_white},
        {"CCITT G4, BlackIs1 and Decode [1 0]",
         size + "/ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0] /Filter /CCF "
                "/DecodeParms << /K -1 /Columns 400 /BlackIs1 true >>",
         g4, black_white},
        {"CCITT G4 image mask",
         size + "/ImageMask true /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 400 >>", g4,
         black_white},
        {"JPEG", size + "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode", jpeg,
         cli::read_image(at("expected.jpg"))},
        {"JBIG2 (generic region, MMR)",
         size + "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode",
         jbig2_of(g4, gray.rows, gray.cols), black_white},
        {"JBIG2 image mask, Decode [1 0]",
         size + "/ImageMask true /Decode [1 0] /Filter /JBIG2Decode",
         jbig2_of(g4, gray.rows, gray.cols), inverse_black_white},
    };
    for (const Case& c : cases) {
        const std::string path = write("scan.pdf", scan(c.dict, c.data));
        cli::PageOrigin origin;
        const cli::Image page = cli::read_page(path, 0, cli::automatic_dpi, &origin);
        EXPECT_FALSE(origin.rendered) << c.name;
        EXPECT_TRUE(origin.pdf) << c.name;
        EXPECT_DOUBLE_EQ(origin.dpi, 96.0) << c.name;
        EXPECT_EQ(page.rows, c.expected.rows) << c.name;
        EXPECT_EQ(page.cols, c.expected.cols) << c.name;
        EXPECT_EQ(page.channels, c.expected.channels) << c.name;
        EXPECT_TRUE(page.pixels == c.expected.pixels) << c.name;
        // Rendering at the image's own resolution shows the same page (the decoder agrees with
        // the renderer on colours and orientation).
        const cli::Image rendered = cli::read_page(path, 0, 96, &origin);
        EXPECT_TRUE(origin.rendered) << c.name;
        ASSERT_EQ(rendered.rows, page.rows) << c.name;
        ASSERT_EQ(rendered.cols, page.cols) << c.name;
        EXPECT_LT(mean_difference(page, rendered), 4.0) << c.name;
    }
}

TEST_F(PdfPages, TurnedAndMirroredScansAreShownAsTheRendererShowsThem) {
    // A page without symmetry: the sample's upper left quarter.
    const cli::Image gray = clean();
    cli::Image part = cli::make_image(120, 160, 1);
    for (std::int32_t r = 0; r < 120; ++r) {
        for (std::int32_t c = 0; c < 160; ++c) {
            part.pixels[static_cast<std::size_t>(r) * 160 + c] =
                gray.pixels[static_cast<std::size_t>(r + 30) * gray.cols + c + 20];
        }
    }
    part.pixels[0] = 0;  // a mark in the image's first corner
    const std::string dict =
        "/Width 160 /Height 120 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode";
    struct Case {
        const char* name;
        std::string placement;  // 160 x 120 pixels at 96 per inch: 120 x 90 points
        double width, height;
        int rotate;
        bool turned;  // the page shows the image's columns down its side
    };
    const std::vector<Case> cases = {
        {"upright", "120 0 0 90 0 0 cm", 120, 90, 0, false},
        {"page turned 90", "120 0 0 90 0 0 cm", 120, 90, 90, true},
        {"page turned 180", "120 0 0 90 0 0 cm", 120, 90, 180, false},
        {"page turned 270", "120 0 0 90 0 0 cm", 120, 90, 270, true},
        {"mirrored top to bottom", "120 0 0 -90 0 90 cm", 120, 90, 0, false},
        {"mirrored left to right", "-120 0 0 90 120 0 cm", 120, 90, 0, false},
        {"image turned 90 by its matrix", "0 120 -90 0 90 0 cm", 90, 120, 0, true},
        {"image turned by its matrix and the page", "0 -120 90 0 0 120 cm", 90, 120, 90, false},
    };
    for (const Case& c : cases) {
        PdfImagePage page;
        page.width = c.width;
        page.height = c.height;
        page.rotate = c.rotate;
        page.content = "q " + c.placement + " /Im0 Do Q";
        page.image_dict = dict;
        page.image_data = deflated(bytes(part));
        const std::string path = write("turned.pdf", page);
        cli::PageOrigin origin;
        const cli::Image decoded = cli::read_page(path, 0, cli::automatic_dpi, &origin);
        EXPECT_FALSE(origin.rendered) << c.name;
        EXPECT_EQ(decoded.cols, c.turned ? 120 : 160) << c.name;
        EXPECT_EQ(decoded.rows, c.turned ? 160 : 120) << c.name;
        const cli::Image rendered = cli::read_page(path, 0, 96);
        EXPECT_LT(mean_difference(decoded, rendered), 4.0) << c.name;
    }
}

TEST_F(PdfPages, PagesThatAreNotOneImageAreRenderedAtTheirImagesResolution) {
    const cli::Image gray = clean();
    const std::string dict =
        "/Width 400 /Height 300 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode";
    struct Case {
        const char* name;
        std::string content;
        bool from_image;
        double dpi;
        std::int32_t cols;  // of the page checked
    };
    const std::vector<Case> cases = {
        {"a scan with an invisible text layer",
         "q " + at_96 + " /Im0 Do Q BT 3 Tr /F1 12 Tf 10 10 Td (hidden words) Tj ET", true, 96,
         400},
        {"a scan with a visible stamp",
         "q " + at_96 + " /Im0 Do Q BT /F1 12 Tf 10 10 Td (PAID) Tj ET", false, 96, 400},
        {"a scan with a drawn frame", "q " + at_96 + " /Im0 Do Q 0 0 m 300 225 l S", false, 96,
         400},
        {"the image twice", "q " + at_96 + " /Im0 Do Q q 150 0 0 112.5 0 0 cm /Im0 Do Q", false, 96,
         400},
        {"a small image at 600 per inch, capped",
         "q 48 0 0 36 0 0 cm /Im0 Do Q BT /F1 12 Tf 100 100 Td (x) Tj ET", false, 600, 2500},
        {"a large image at 24 per inch, raised to 72",
         "q 1200 0 0 900 0 0 cm /Im0 Do Q 0 0 m 5 5 l S", false, 72, 300},
    };
    for (const Case& c : cases) {
        PdfImagePage page;
        page.width = 300;
        page.height = 225;
        page.content = c.content;
        page.image_dict = dict;
        page.image_data = deflated(bytes(gray));
        const std::string path = write("mixed.pdf", page);
        cli::PageOrigin origin;
        const cli::Image checked = cli::read_page(path, 0, cli::automatic_dpi, &origin);
        EXPECT_EQ(!origin.rendered, c.from_image) << c.name;
        EXPECT_NEAR(origin.dpi, c.dpi, 1e-6) << c.name;
        EXPECT_EQ(checked.cols, c.cols) << c.name;
    }
    // A page of text and vector graphics only: the text resolution.
    cli::PageOrigin origin;
    const cli::Image letter =
        cli::read_page((samples / "letter.pdf").string(), 0, cli::automatic_dpi, &origin);
    EXPECT_TRUE(origin.rendered);
    EXPECT_EQ(origin.dpi, 300);
    EXPECT_EQ(letter.cols, 400);
}

TEST_F(PdfPages, ToolSaysHowEachPageWasObtainedAndDpiForcesRendering) {
    const cli::Image gray = clean();
    write("scan.pdf", scan("/Width 400 /Height 300 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                           "/Filter /FlateDecode",
                           deflated(bytes(gray))));
    const Outcome own = velmora({"check", "--jsonl", at("scan.pdf")});
    EXPECT_EQ(own.status, 0) << own.err;
    EXPECT_NE(own.out.find("\"rows\": 300, \"cols\": 400, \"channels\": 1, \"source\": \"image\", "
                           "\"dpi\": 96"),
              std::string::npos)
        << own.out;
    // The same pixels as the PNG they came from: the same defects and scores.
    const Outcome png = velmora({"check", "--jsonl", (samples / "clean.png").string()});
    const auto records = [](const std::string& line) {
        return line.substr(line.find("\"records\""));
    };
    EXPECT_EQ(records(own.out), records(png.out));

    const Outcome forced = velmora({"check", "--json", "--dpi", "300", at("scan.pdf")});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(forced.out.find("\"dpi_forced\": true"), std::string::npos);
    EXPECT_NE(forced.out.find("\"rows\": 938, \"cols\": 1250, \"channels\": 3, \"source\": "
                              "\"rendered\", \"dpi\": 300"),
              std::string::npos)
        << forced.out;
    const Outcome letter = velmora({"check", "--json", (samples / "letter.pdf").string()});
    EXPECT_NE(letter.out.find("\"dpi\": 300,\n  \"dpi_forced\": false"), std::string::npos);
    EXPECT_NE(letter.out.find("\"source\": \"rendered\", \"dpi\": 300"), std::string::npos);
    // Other formats say nothing of a source.
    EXPECT_EQ(png.out.find("\"source\""), std::string::npos);
}

TEST_F(PdfPages, DamagedImageDataIsReportedWithThePage) {
    const cli::Image gray = clean();
    const std::string data = deflated(bytes(gray));
    struct Case {
        const char* name;
        std::string dict;
        std::string data;
    };
    const std::vector<Case> cases = {
        {"Flate data cut short",
         "/Width 400 /Height 300 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
         data.substr(0, data.size() / 2)},
        {"fewer samples than the size",
         "/Width 400 /Height 300 /ColorSpace /DeviceGray /BitsPerComponent 8",
         bytes(gray).substr(0, 1000)},
        {"JBIG2 data that is not JBIG2",
         "/Width 400 /Height 300 /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode",
         std::string(64, '\xff')},
        {"JPEG data that is not a JPEG",
         "/Width 400 /Height 300 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode",
         "not a jpeg"},
    };
    for (const Case& c : cases) {
        write("damaged.pdf", scan(c.dict, c.data));
        const Outcome r = velmora({"check", at("damaged.pdf")});
        EXPECT_EQ(r.status, 2) << c.name;
        EXPECT_NE(r.err.find("damaged.pdf: corrupt "), std::string::npos) << c.name << r.err;
        EXPECT_NE(r.err.find("page 1"), std::string::npos) << c.name << r.err;
    }
}

}  // namespace

// A scanned page's image is decoded in the tool's process, not in the renderer's child: its
// size, from the image's dictionary, is held to the budgets before any sample is decoded.
TEST_F(PdfPages, AScannedPagesImageIsHeldToTheBudgetsBeforeItIsDecoded) {
    const cli::Image gray = clean();
    // A few bytes of Flate data that claim 20,000 x 16,000 samples: refused from the size.
    write("claims.pdf", scan("/Width 20000 /Height 16000 /ColorSpace /DeviceGray "
                             "/BitsPerComponent 8 /Filter /FlateDecode",
                             deflated(std::string(1000, '\xff'))));
    write("scan.pdf", scan("/Width 400 /Height 300 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                           "/Filter /FlateDecode",
                           deflated(bytes(gray))));
    // One error line for the page; the good page beside it is still checked.
    const Outcome claims = velmora({"check", at("claims.pdf"), (samples / "clean.png").string()});
    EXPECT_EQ(claims.status, 2);
    EXPECT_EQ(claims.err, "velmora-ocr: " + at("claims.pdf") +
                              ": image of 20000 x 16000 pixels is over the limit of 300000000 "
                              "pixels (--max-pixels)\n");
    EXPECT_NE(claims.out.find("clean.png: 400 x 300 pixels, no defects"), std::string::npos)
        << claims.out;
    const Outcome small = velmora({"check", "--max-pixels", "100000", at("scan.pdf")});
    EXPECT_EQ(small.status, 2);
    EXPECT_EQ(small.err, "velmora-ocr: " + at("scan.pdf") +
                             ": image of 400 x 300 pixels is over the limit of 100000 pixels "
                             "(--max-pixels)\n");
    // Within the budgets the same page is its own pixels.
    const Outcome fits = velmora({"check", "--jsonl", "--max-pixels", "120000", at("scan.pdf")});
    EXPECT_EQ(fits.status, 0) << fits.err;
    EXPECT_NE(fits.out.find("\"source\": \"image\""), std::string::npos) << fits.out;
}
