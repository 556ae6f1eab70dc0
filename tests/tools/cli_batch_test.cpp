// velmora-ocr on batches: folders and lists, multi-page files and damaged pages, the formats
// libvips reads, parallel runs in input order, JSON Lines, and names that are not UTF-8.
#include <tiffio.h>
#include <vips/vips.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cli_support.h"
#include "image.h"

using namespace velmora_test;
namespace cli = velmora::cli;

namespace {

// Lines of text that start with `prefix`, in order.
std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
}

// The path of each page header line of a text report ("PATH: C x R pixels, ...").
std::vector<std::string> reported_paths(const std::string& text) {
    std::vector<std::string> paths;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto at = line.find(": ");
        if (line.empty() || line[0] == ' ' || at == std::string::npos) continue;
        if (line.find(" pixels, ", at) == std::string::npos) continue;
        paths.push_back(line.substr(0, at));
    }
    return paths;
}

cli::Image gray_page(std::int32_t rows, std::int32_t cols, unsigned seed) {
    cli::Image image = cli::make_image(rows, cols, 1);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        image.pixels[i] = static_cast<unsigned char>((i * 2654435761u + seed) >> 24);
    }
    return image;
}

// A file written by libvips from raw samples, with the saver's options in the name's brackets.
void vips_save(const std::string& path, const std::vector<unsigned char>& samples, int rows,
               int cols, int bands, VipsInterpretation interpretation) {
    ASSERT_EQ(VIPS_INIT("cli_batch_tests"), 0);
    VipsImage* image = vips_image_new_from_memory_copy(samples.data(), samples.size(), cols, rows,
                                                       bands, VIPS_FORMAT_UCHAR);
    ASSERT_NE(image, nullptr);
    VipsImage* tagged = nullptr;
    ASSERT_EQ(vips_copy(image, &tagged, "interpretation", interpretation, nullptr), 0);
    g_object_unref(image);
    ASSERT_EQ(vips_image_write_to_file(tagged, path.c_str(), nullptr), 0) << vips_error_buffer();
    g_object_unref(tagged);
}

TEST_F(CliTest, FoldersAreWalkedInByteOrderWithoutHiddenFilesOrNonImages) {
    const std::string page = slurp(samples / "clean.png");
    fs::create_directories(at("in/a"));
    fs::create_directories(at("in/b/deeper"));
    fs::create_directories(at("in/.hidden"));
    for (const char* name : {"in/b/deeper/z.png", "in/a/2.png", "in/a/10.png", "in/a-c.png",
                             "in/B.png", "in/.hidden/x.png", "in/.dot.png", "in/b/no-suffix"}) {
        spill(at(name), page);
    }
    spill(at("in/notes.txt"), "not an image\n");
    spill(at("in/b/empty.png"), "");
    fs::create_directory_symlink("..", at("in/b/up"));  // leads back into the walk
    const Outcome r = velmora({"check", at("in"), at("in/.dot.png")});
    EXPECT_EQ(r.status, 0) << r.err;
    // Byte order of the whole paths: "B" < "a-c" < "a/" ('-' 0x2D before '/' 0x2F) < "b".
    const std::vector<std::string> expected = {
        at("in/B.png"),          at("in/a-c.png"),     at("in/a/10.png"), at("in/a/2.png"),
        at("in/b/deeper/z.png"), at("in/b/no-suffix"), at("in/.dot.png")};
    EXPECT_EQ(reported_paths(r.out), expected) << r.out;
    // The ready and retake counts between the two are the verdict tests' business.
    EXPECT_NE(r.out.find("7 files: 0 with defects, 7 clean, 0 not checked; "), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(" to retake; 2 files skipped (not images)\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "velmora-ocr: " + at("in/b/up") + ": symbolic link loop, not followed\n");
}

TEST_F(CliTest, FilesFromAListOrStandardInput) {
    const std::string clean = (samples / "clean.png").string();
    const std::string noise = (samples / "noise.png").string();
    spill(at("list.txt"), noise + "\n\n" + clean + "\r\n" + samples.string() + "/blurred.png");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"check", "--files-from", at("list.txt")},
          std::vector<std::string>{"check", "--files-from=-"}}) {
        const Outcome r = velmora(args, at("list.txt"));
        EXPECT_EQ(r.status, 0) << shown(args) << r.err;
        EXPECT_EQ(reported_paths(r.out),
                  (std::vector<std::string>{noise, clean, samples.string() + "/blurred.png"}))
            << shown(args) << r.out;
    }
    // Named files come first, then the listed ones.
    const Outcome both = velmora({"check", clean, "--files-from", at("list.txt")});
    EXPECT_EQ(reported_paths(both.out).size(), 4u);
    const Outcome missing = velmora({"check", "--files-from", at("nothing.txt")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err,
              "velmora-ocr: " + at("nothing.txt") + ": cannot open: No such file or directory\n");
}

TEST_F(CliTest, EveryPageIsCheckedAndADamagedPageIsOneError) {
    // Three LZW pages; the second page's compressed strip is overwritten with garbage.
    const cli::Image dark = cli::read_image((samples / "dark-border.png").string());
    const cli::Image noise = cli::read_image((samples / "noise.png").string());
    const cli::Image clean = cli::read_image((samples / "clean.png").string());
    cli::write_tiff(at("scan.tif"), {cli::tiff_page(noise, cli::TiffCompression::lzw),
                                     cli::tiff_page(clean, cli::TiffCompression::lzw),
                                     cli::tiff_page(dark, cli::TiffCompression::deflate)});
    std::uint64_t offset = 0, length = 0;
    {
        TIFF* tiff = TIFFOpen(at("scan.tif").c_str(), "r");
        ASSERT_NE(tiff, nullptr);
        ASSERT_TRUE(TIFFSetDirectory(tiff, 1));
        offset = TIFFGetStrileOffset(tiff, 0);
        length = TIFFGetStrileByteCount(tiff, 0);
        TIFFClose(tiff);
    }
    std::string bytes = slurp(at("scan.tif"));
    ASSERT_GT(length, 64u);
    for (std::uint64_t i = 0; i < length; ++i) bytes[offset + i] = static_cast<char>(0xFF - i);
    spill(at("scan.tif"), bytes);
    const std::string good = (samples / "blurred.png").string();

    const Outcome text = velmora({"check", "--annotate", at("out"), at("scan.tif"), good});
    EXPECT_EQ(text.status, 2);
    EXPECT_EQ(count_lines(text.err), 1u) << text.err;
    EXPECT_EQ(text.err.rfind("velmora-ocr: " + at("scan.tif") + " page 2: corrupt TIFF", 0), 0u)
        << text.err;
    EXPECT_NE(text.out.find(at("scan.tif") + " page 1: 400 x 300 pixels, 12 defects\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find(at("scan.tif") + " page 3: 400 x 300 pixels, 1 defect\n"),
              std::string::npos);
    EXPECT_NE(text.out.find(good + ": 400 x 300 pixels, 1 defect\n"), std::string::npos);
    EXPECT_NE(text.out.find("4 pages in 2 files: 3 with defects, 0 clean, 1 not checked; "),
              std::string::npos)
        << text.out;
    EXPECT_TRUE(fs::exists(at("out/scan.p1.annotated.png")));
    EXPECT_FALSE(fs::exists(at("out/scan.p2.annotated.png")));
    EXPECT_TRUE(fs::exists(at("out/scan.p3.annotated.png")));
    EXPECT_TRUE(fs::exists(at("out/blurred.annotated.png")));
    // The third page is the colour page, decoded as RGB.
    EXPECT_EQ(cli::read_page(at("scan.tif"), 2).pixels, dark.pixels);

    const std::string pages = parsed_pages(velmora({"check", "--json", at("scan.tif")}).out, false);
    const auto objects = lines_starting(pages, "{");
    ASSERT_EQ(objects.size(), 3u) << pages;
    EXPECT_NE(objects[0].find("\"page\": 1"), std::string::npos);
    EXPECT_EQ(objects[1].rfind("{\"error\": \"corrupt TIFF", 0), 0u) << objects[1];
    EXPECT_NE(objects[1].find("\"page\": 2"), std::string::npos);
    EXPECT_NE(objects[2].find("\"page\": 3"), std::string::npos);
}

TEST_F(CliTest, EachFormatDecodesToItsPixels) {
    // Samples chosen so that truncation, rounding or a missed conversion shows.
    struct Case {
        std::string name;
        cli::TiffPage page;
        std::vector<unsigned char> expected;  // gray or RGB
        std::int32_t channels;
    };
    const auto tiff = [](std::int32_t bands, std::int32_t bits, cli::TiffCompression compression,
                         std::vector<std::uint16_t> samples) {
        cli::TiffPage p;
        p.rows = 1;
        p.cols = static_cast<std::int32_t>(samples.size()) / bands;
        p.bands = bands;
        p.bits = bits;
        p.compression = compression;
        p.samples = std::move(samples);
        return p;
    };
    const std::vector<Case> cases = {
        // 16-bit: v * 255 / 65535 rounded (128 and 32767 would truncate to 0 and 127).
        {"gray16.tif",
         tiff(1, 16, cli::TiffCompression::lzw, {0, 128, 32767, 65535, 257}),
         {0, 0, 127, 255, 1},
         1},
        {"gray16-round.tif",
         tiff(1, 16, cli::TiffCompression::none, {129, 65406, 32896}),
         {1, 254, 128},
         1},
        // Gray and alpha at 16 bits: composited onto white at 16 bits, then scaled.
        {"gray-alpha16.tif",
         tiff(2, 16, cli::TiffCompression::deflate, {0, 65535, 0, 0, 0, 32768, 1000, 65535}),
         {0, 255, 127, 4},
         1},
        // RGBA at 8 bits: transparent is white, half alpha half way.
        {"rgba.tif",
         tiff(4, 8, cli::TiffCompression::lzw, {10, 20, 30, 255, 10, 20, 30, 0, 0, 100, 200, 128}),
         {10, 20, 30, 255, 255, 255, 127, 177, 227},
         3},
        // Bilevel G4: a sample below 128 was written black.
        {"fax.tif",
         tiff(1, 1, cli::TiffCompression::g4, {0, 255, 255, 0, 0, 0, 255, 255, 0}),
         {0, 255, 255, 0, 0, 0, 255, 255, 0},
         1},
    };
    for (const Case& c : cases) {
        cli::write_tiff(at(c.name), {c.page});
        const cli::Image image = cli::read_image(at(c.name));
        EXPECT_EQ(image.channels, c.channels) << c.name;
        EXPECT_EQ(image.pixels, c.expected) << c.name;
    }

    // WebP (lossless), CMYK TIFF and JPEG-in-TIFF, written by libvips.
    const cli::Image page = gray_page(40, 50, 7);
    vips_save(at("page.webp[lossless]"), page.pixels, 40, 50, 1, VIPS_INTERPRETATION_B_W);
    EXPECT_EQ(cli::read_image(at("page.webp")).pixels.size(), 40u * 50 * 3) << "WebP is RGB";
    const cli::Image webp = cli::read_image(at("page.webp"));
    for (std::size_t i = 0; i < page.pixels.size(); ++i) {
        ASSERT_EQ(webp.pixels[i * 3], page.pixels[i]) << i;
    }
    std::vector<unsigned char> cmyk(2 * 4);
    cmyk = {0, 0, 0, 0, 0, 0, 0, 255};  // paper white, then full black ink
    vips_save(at("cmyk.tif"), cmyk, 1, 2, 4, VIPS_INTERPRETATION_CMYK);
    const cli::Image rgb = cli::read_image(at("cmyk.tif"));
    ASSERT_EQ(rgb.channels, 3);
    for (int c = 0; c < 3; ++c) {
        EXPECT_GT(rgb.pixels[static_cast<std::size_t>(c)], 230) << "white stays white";
        EXPECT_LT(rgb.pixels[static_cast<std::size_t>(3 + c)], 80) << "black ink is dark";
    }
    vips_save(at("jpeg-in.tif[compression=jpeg,Q=95]"), page.pixels, 40, 50, 1,
              VIPS_INTERPRETATION_B_W);
    const Outcome r = velmora({"check", "--jsonl", at("jpeg-in.tif"), at("page.webp")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"rows\": 40, \"cols\": 50, \"channels\": 1"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"rows\": 40, \"cols\": 50, \"channels\": 3"), std::string::npos);
}

TEST_F(CliTest, TheSizeLimitIsCheckedFromTheHeader) {
    // A PNG whose header promises 100000 x 100000 pixels and whose data never comes: refused
    // from the header alone, without a 30 GB buffer.
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8);
    const auto chunk = [&png](const std::string& type_and_data) {
        const std::size_t n = type_and_data.size() - 4;
        for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((n >> shift) & 0xFF);
        png += type_and_data;
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type_and_data.data()),
                                static_cast<uInt>(type_and_data.size()));
        for (int shift = 24; shift >= 0; shift -= 8)
            png += static_cast<char>((crc >> shift) & 0xFF);
    };
    chunk(std::string("IHDR\0\x01\x86\xa0\0\x01\x86\xa0\x08\x02\0\0\0", 17));
    chunk(std::string("IDAT\x78\x9c\x63\0\0", 9));  // the start of the data, cut short
    spill(at("huge.png"), png);
    const Outcome r = velmora({"check", at("huge.png")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "velmora-ocr: " + at("huge.png") +
                         ": image of 100000 x 100000 pixels is too large (the library takes under "
                         "2^31 bytes of pixels)\n");
    // A PDF page is sized by --dpi before it is rendered.
    const Outcome pdf = velmora({"check", "--dpi", "2400", (samples / "letter.pdf").string()});
    EXPECT_EQ(pdf.status, 0) << pdf.err;
    EXPECT_NE(pdf.out.find("3200 x 2400 pixels"), std::string::npos) << pdf.out;
}

TEST_F(CliTest, AnyNumberOfJobsGivesTheSameOutputInInputOrder) {
    std::vector<std::string> inputs;
    const std::vector<std::string> names = {"noise.png",  "scan.tif",    "clean.png",
                                            "letter.pdf", "blurred.png", "dark-border.png"};
    for (int copy = 0; copy < 4; ++copy) {
        for (const std::string& name : names) inputs.push_back((samples / name).string());
    }
    inputs.push_back(at("missing.png"));
    inputs.push_back((samples / "bright-patch.png").string());
    for (const char* format : {"--jsonl", "--json", "--mode=all"}) {
        const Outcome one = velmora(concat({"check", format, "-j", "1"}, inputs));
        EXPECT_EQ(one.status, 2) << one.err;
        // The last is the default: one job per processor.
        for (const char* jobs : {"-j8", "--jobs=3", "--mode=all"}) {
            const Outcome many = velmora(concat({"check", format, jobs}, inputs));
            EXPECT_EQ(many.status, 2) << jobs;
            EXPECT_EQ(many.out, one.out) << format << " " << jobs;
            EXPECT_EQ(many.err, one.err) << format << " " << jobs;
        }
    }
}

TEST_F(CliTest, JsonLinesCarryTheSameObjectsAsJson) {
    const std::vector<std::string> inputs = {(samples / "scan.tif").string(),
                                             (samples / "noise.png").string(), at("missing.png")};
    const Outcome lines = velmora(concat({"check", "--jsonl", "-j", "2"}, inputs));
    const Outcome doc = velmora(concat({"check", "--json"}, inputs));
    EXPECT_EQ(lines.status, 2);
    EXPECT_EQ(count_lines(lines.out), 4u) << "one line per page, none else: " << lines.out;
    const std::string from_lines = parsed_pages(lines.out, true);
    EXPECT_EQ(from_lines.rfind("INVALID", 0), std::string::npos) << from_lines;
    EXPECT_EQ(from_lines, parsed_pages(doc.out, false));
    EXPECT_NE(from_lines.find("\"page\": 2, \"path\": \"" + inputs[0] + "\""), std::string::npos)
        << from_lines;
    // A file that could not be opened has no pages: its object has no "page".
    EXPECT_NE(
        from_lines.find("{\"error\": \"cannot open: No such file or directory\", \"path\": \"" +
                        at("missing.png") + "\"}"),
        std::string::npos)
        << from_lines;
}

TEST_F(CliTest, OutputIsValidUtf8WhateverTheNames) {
    // Latin-1 bytes, a lone continuation byte, an overlong slash, a quote and a line break.
    const std::vector<std::string> names = {"caf\xe9.png", "x\x80y.png", "over\xc0\xaflong.png",
                                            "say \"hi\"\n.png", "gr\xc3\xbc\xc3\x9f.png"};
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        fs::copy_file(samples / "noise.png", at(name));
        paths.push_back(at(name));
    }
    for (const bool lines : {false, true}) {
        const Outcome r = velmora(
            concat({"check", lines ? "--jsonl" : "--json", "--annotate", at("out")}, paths));
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string pages = parsed_pages(r.out, lines);
        EXPECT_EQ(pages.rfind("INVALID", 0), std::string::npos) << pages;
        const auto objects = lines_starting(pages, "{");
        ASSERT_EQ(objects.size(), names.size()) << pages;
        // Valid names as they are, with no hex; others with U+FFFD and their bytes in hex.
        EXPECT_NE(objects[0].find("caf\xef\xbf\xbd.png"), std::string::npos) << objects[0];
        EXPECT_NE(objects[0].find("\"path_hex\": \""), std::string::npos);
        std::string hex;
        for (const unsigned char ch : paths[0]) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", ch);
            hex += two;
        }
        EXPECT_NE(objects[0].find("\"path_hex\": \"" + hex + "\""), std::string::npos);
        EXPECT_NE(objects[2].find("over\xef\xbf\xbd\xef\xbf\xbdlong.png"), std::string::npos)
            << objects[2];
        EXPECT_NE(objects[3].find("say \\\"hi\\\"\\n.png"), std::string::npos) << objects[3];
        EXPECT_EQ(objects[3].find("path_hex"), std::string::npos);
        EXPECT_NE(objects[4].find("gr\xc3\xbc\xc3\x9f.png"), std::string::npos);
        EXPECT_EQ(objects[4].find("path_hex"), std::string::npos);
        // The annotated copies get names that are valid UTF-8 too.
        EXPECT_NE(objects[0].find(at("out/caf_.annotated.png")), std::string::npos) << objects[0];
    }
}

TEST_F(CliTest, ReportHoldsEveryPageAndNoNameAsMarkup) {
    // The browser test (stage 70) opens such a report; here: its files, and the raw page.
    const std::string hostile = "<img src=x onerror=alert(1)>.png";
    fs::copy_file(samples / "noise.png", at(hostile));
    fs::copy_file(samples / "clean.png", at("clean.png"));
    fs::copy_file(samples / "scan.tif", at("scan.tif"));
    const Outcome r = velmora(
        {"check", "--report", at("out"), at(hostile), at("clean.png"), at("scan.tif"), "-j", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("report: " + at("out/index.html") + "\n"), std::string::npos) << r.out;
    // A thumbnail of every page, an annotated copy of every page with defects.
    for (const char* name :
         {"000001.thumb.png", "000001.annotated.png", "000002.thumb.png", "000003.thumb.png",
          "000003.annotated.png", "000004.thumb.png", "000004.annotated.png"}) {
        EXPECT_TRUE(fs::exists(at(std::string("out/pages/") + name))) << name;
    }
    EXPECT_FALSE(fs::exists(at("out/pages/000002.annotated.png"))) << "the clean page has none";
    const cli::Image thumb = cli::read_image(at("out/pages/000001.thumb.png"));
    EXPECT_EQ(thumb.cols, 160);
    EXPECT_EQ(thumb.rows, 120);
    // The page holds the name only inside its JSON data, with < and > escaped.
    const std::string html = slurp(at("out/index.html"));
    EXPECT_EQ(html.find("<img src=x"), std::string::npos);
    EXPECT_EQ(html.find("onerror=alert(1)>"), std::string::npos);
    EXPECT_NE(html.find("\\u003cimg src=x onerror=alert(1)\\u003e.png"), std::string::npos);
    // Nothing in it points outside the report: no http(s) URL, no absolute path of a picture.
    EXPECT_EQ(html.find("http://"), std::string::npos);
    EXPECT_EQ(html.find("https://"), std::string::npos);
    EXPECT_EQ(html.find("\"thumb\": \"/"), std::string::npos);
    // Its data is JSON that lists every page.
    spill(at("extract.py"),
          "import json, re, sys\n"
          "html = open(sys.argv[1], encoding='utf-8').read()\n"
          "m = re.search(r'<script type=\"application/json\" id=\"velmora-data\">(.*?)</script>', "
          "html, re.S)\n"
          "for p in json.loads(m.group(1))['pages']: print(p['n'], p['path'], p['page'])\n");
    const Outcome data = run("python3", {at("extract.py"), at("out/index.html")});
    EXPECT_EQ(data.out, "1 " + at(hostile) + " 1\n2 " + at("clean.png") + " 1\n3 " +
                            at("scan.tif") + " 1\n4 " + at("scan.tif") + " 2\n")
        << data.err;
}

TEST_F(CliTest, ReportNeverWritesOverAnInput) {
    // An input where the report would put the first page's thumbnail, and one as its index.
    fs::create_directories(at("out/pages"));
    fs::copy_file(samples / "noise.png", at("out/pages/000001.thumb.png"));
    const std::string before = slurp(at("out/pages/000001.thumb.png"));
    const Outcome r = velmora({"check", "--report", at("out"), at("out/pages/000001.thumb.png"),
                               (samples / "clean.png").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(count_lines(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find("000001.thumb.png: report picture " + at("out/pages/000001.thumb.png") +
                         ": not written, it is one of the input files"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(slurp(at("out/pages/000001.thumb.png")), before);
    EXPECT_TRUE(fs::exists(at("out/pages/000002.thumb.png")));
    EXPECT_TRUE(fs::exists(at("out/index.html")));

    fs::copy_file(samples / "clean.png", at("index.html"));
    const Outcome index = velmora({"check", "--report", dir_.string(), at("index.html")});
    EXPECT_EQ(index.status, 2);
    EXPECT_EQ(index.err,
              "velmora-ocr: " + at("index.html") + ": not written, it is one of the input files\n");
    EXPECT_EQ(slurp(at("index.html")), slurp(samples / "clean.png"));
}

}  // namespace
