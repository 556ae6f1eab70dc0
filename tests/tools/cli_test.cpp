// velmora-ocr end to end: reports on the bundled samples, annotation, errors, exit codes, extend.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli_support.h"
#include "image.h"
#include "velmora_ocr_core.h"

namespace fs = std::filesystem;
using velmora::cli::Image;
using namespace velmora_test;

namespace {

const std::vector<std::string> sample_files = {
    "clean.png",  "noise.png",      "dark-border.png", "bright-patch.png", "blurred.png",
    "skewed.png", "small-text.png", "glare.png",       "scan.tif",         "letter.pdf"};

// A page of a sample as the generator's listing names it, "FILE#PAGE".
struct SamplePage {
    std::string file;
    // Counted from 1, as the reports print it. Callers subtract 1 before handing it to read_page.
    int page;
    bool paged;  // the file has several pages, so reports name the page
};

// Splits "scan.tif#2" into file "scan.tif", page 2 and paged true. The key must contain a '#':
// without one, hash + 1 wraps to 0 and std::stoi is given the file name instead of a number, which
// throws for a name like "clean.png". Whether a file is paged is decided by name, so another
// sample with several pages has to be added to the comparison here.
SamplePage sample_page(const std::string& key) {
    const auto hash = key.find('#');
    const std::string file = key.substr(0, hash);
    return {file, std::stoi(key.substr(hash + 1)), file == "scan.tif"};
}

std::vector<std::string> sample_paths() {
    std::vector<std::string> paths;
    for (const auto& f : sample_files) paths.push_back((samples / f).string());
    return paths;
}

// What the generator drew: file name -> "kind x y width height" per defect, in report order.
std::map<std::string, std::vector<std::string>> drawn_defects(const Outcome& listing) {
    std::map<std::string, std::vector<std::string>> drawn;
    std::istringstream lines(listing.out);
    std::string line;
    while (std::getline(lines, line)) {
        // Only the first space splits the line. Everything after it stays together as one record,
        // so it can be compared as a plain string with what json_records builds.
        const auto space = line.find(' ');
        if (space == std::string::npos) {
            // The bare operator[] is the whole point: it inserts the key with an empty list. A
            // page without defects is listed as a key alone and must still appear in the map, or
            // comparing it with the tool's pages would not cover the defect-free ones.
            drawn[line];
        } else {
            // A line such as "dark-border.png#1 dark_region 0 0 20 280" adds "dark_region 0 0 20
            // 280" to the list of key "dark-border.png#1". push_back keeps the order of the
            // listing, and the comparisons depend on that order.
            drawn[line.substr(0, space)].push_back(line.substr(space + 1));
        }
    }
    return drawn;
}

// The records of each page entry of the tool's JSON: "base name#page" -> "kind x y width height"
// (the defects' kinds 1 to 4, not the verdict's findings).
std::map<std::string, std::vector<std::string>> json_records(const std::string& json) {
    // This reads the report line by line with patterns instead of parsing JSON, so it relies on
    // the layout: the head of a page entry sits on one line, and each defect record is complete on
    // a line of its own. A change in field order or line breaks in the tool's output needs a
    // matching change here.
    std::map<std::string, std::vector<std::string>> found;
    // The pattern demands rows and cols after the page number. An entry for a file that could not
    // be read has "error" in that place, does not match, and so gets no key in the result.
    const std::regex file_re(
        R"re(\{"path": "([^"]*)", "page": (\d+), "rows": (\d+), "cols": (\d+))re");
    const std::regex record_re(
        R"re(\{"kind": "(\w+)", "code": ([1-4]), "x": (-?\d+), "y": (-?\d+), "width": (-?\d+), "height": (-?\d+)\})re");
    std::istringstream lines(json);
    std::string line, current;
    std::smatch m;
    // `current` carries the page from its head line to the record lines below it, so records are
    // credited to the last head seen.
    while (std::getline(lines, line)) {
        if (std::regex_search(line, m, file_re)) {
            current = fs::path(m[1].str()).filename().string() + "#" + m[2].str();
            // Creates the entry even if no record follows, the counterpart of the bare key in
            // drawn_defects.
            found[current];
        }
        // A separate test and not an else, so a head and a record on the same line are both picked
        // up. regex_search finds one match per line, hence at most one record from each.
        if (std::regex_search(line, m, record_re)) {
            // Group 2, the numeric code, is left out on purpose: the generator's listing has only
            // the name and the box, and both sides must give identical strings.
            found[current].push_back(m[1].str() + " " + m[3].str() + " " + m[4].str() + " " +
                                     m[5].str() + " " + m[6].str());
        }
    }
    return found;
}

// The generator's exit status is the verdict here: 0 from --verify means that the folder matches
// what it draws. The first check covers the committed samples, the second a fresh set written to
// the scratch folder.
TEST_F(CliTest, CommittedSamplesAreWhatTheGeneratorDraws) {
    const Outcome verify = run(generator, {"--verify", samples.string()});
    EXPECT_EQ(verify.status, 0) << verify.err;
    // And the generator's own files read back the same (its writer and the tool's reader agree).
    ASSERT_EQ(run(generator, {dir_.string()}).status, 0);
    // run() captures output in stdout.txt and stderr.txt inside the same folder, so verification
    // has to succeed with those two files lying beside the images.
    EXPECT_EQ(run(generator, {"--verify", dir_.string()}).status, 0);
}

// The main accuracy check: the generator's listing and the tool's JSON are reduced to maps of the
// same shape and compared as a whole.
TEST_F(CliTest, JsonReportsExactlyWhatTheGeneratorDrew) {
    const auto drawn = drawn_defects(run(generator, {"--expected"}));
    // Must come before the comparison below. If the generator printed nothing and the tool
    // reported nothing, two empty maps would compare equal; this stops the test first.
    ASSERT_EQ(drawn.size(), sample_files.size() + 1) << "scan.tif has two pages";
    const Outcome r = velmora(concat({"check", "--json"}, sample_paths()));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("\"tool\": \"velmora-ocr\""), std::string::npos);
    EXPECT_NE(r.out.find("\"mode\": 101"), std::string::npos);
    // Whole-map equality fails on a missing page, an extra page, a wrong box, a surplus defect and
    // a changed order of records within a page alike.
    EXPECT_EQ(json_records(r.out), drawn) << r.out;
    // Each kind's code sits beside its name.
    EXPECT_NE(r.out.find("\"kind\": \"impulse_noise\", \"code\": 1"), std::string::npos);
    EXPECT_NE(r.out.find("\"kind\": \"dark_region\", \"code\": 2"), std::string::npos);
    EXPECT_NE(r.out.find("\"kind\": \"blur\", \"code\": 3"), std::string::npos);
    EXPECT_NE(r.out.find("\"kind\": \"bright_region\", \"code\": 4"), std::string::npos);
    EXPECT_NE(r.out.find("\"rows\": 300, \"cols\": 400, \"channels\": 3"), std::string::npos)
        << "dark-border.png is the colour sample";
}

TEST_F(CliTest, TextReportNamesSizeAndEveryDefect) {
    const auto drawn = drawn_defects(run(generator, {"--expected"}));
    const Outcome r = velmora(concat({"check"}, sample_paths()));
    EXPECT_EQ(r.status, 0) << r.err;
    // The text report spells kinds with a space where JSON and the listing use an underscore.
    // names.at(kind) throws on a kind that is not in this table, so a new kind cannot pass
    // unnoticed.
    const std::map<std::string, std::string> names = {{"impulse_noise", "impulse noise"},
                                                      {"dark_region", "dark region"},
                                                      {"blur", "blur"},
                                                      {"bright_region", "bright region"}};
    for (const auto& [key, records] : drawn) {
        const SamplePage page = sample_page(key);
        // The wording has three forms: an empty list gives "no defects", one record "1 defect"
        // without the plural s, and twelve records "12 defects".
        const std::string count = records.empty() ? "no defects"
                                  : records.size() == 1
                                      ? "1 defect"
                                      : std::to_string(records.size()) + " defects";
        // The report repeats the path as it was given on the command line, so the label is built
        // from the same samples folder as sample_paths. Only scan.tif gets a page suffix, as in
        // "scan.tif page 2".
        const std::string label = (samples / page.file).string() +
                                  (page.paged ? " page " + std::to_string(page.page) : "");
        // The newline belongs to the search text: it pins the end of the heading, so "1 defect"
        // cannot be satisfied by a line that goes on to say "1 defects".
        EXPECT_NE(r.out.find(label + ": 400 x 300 pixels, " + count + "\n"), std::string::npos)
            << key << "\n"
            << r.out;
        for (const std::string& rec : records) {
            std::istringstream fields(rec);
            std::string kind, x, y, w, h;
            fields >> kind >> x >> y >> w >> h;
            // The kind is padded to 14 characters so that the x= columns line up: "blur" gets ten
            // spaces, "impulse noise" one, and both are followed by the literal space of the
            // format. The numbers stay strings because they are only copied from the record.
            char line[120];
            std::snprintf(line, sizeof line, "  %-14s x=%s y=%s width=%s height=%s\n",
                          names.at(kind).c_str(), x.c_str(), y.c_str(), w.c_str(), h.c_str());
            EXPECT_NE(r.out.find(line), std::string::npos) << line;
        }
    }
    // The pages must add up: 8 + 3 + 0 = 11, one more than the files because of the second page of
    // scan.tif. The text after the semicolon is left open.
    EXPECT_NE(r.out.find("11 pages in 10 files: 8 with defects, 3 clean, 0 not checked; "),
              std::string::npos)
        << r.out;
}

TEST_F(CliTest, ModeSelectsDetectors) {
    const std::string dark = (samples / "dark-border.png").string();
    const std::string blurred = (samples / "blurred.png").string();
    struct Case {
        std::string mode, file, expected;
    };
    // A mode can be given by name or by number, and "dark" and "2" must give the same result.
    // Numbers outside the named modes are not errors: 0, -5 and 100 report nothing even on a
    // blurred page, while 4711 still finds the dark region. All of them exit with 0.
    const std::vector<Case> cases = {{"dark", dark, "dark_region 0 0 20 280"},
                                     {"2", dark, "dark_region 0 0 20 280"},
                                     {"noise", dark, ""},
                                     {"bright", dark, ""},
                                     {"blur", blurred, "blur 0 0 400 300"},
                                     {"0", blurred, ""},
                                     {"-5", blurred, ""},
                                     {"100", blurred, ""},
                                     {"4711", dark, "dark_region 0 0 20 280"}};
    for (const Case& c : cases) {
        const Outcome r = velmora({"check", "--json", "--mode", c.mode, c.file});
        EXPECT_EQ(r.status, 0) << c.mode << r.err;
        // json_records returns a temporary map, so the list is copied out by value. A reference to
        // the element would dangle after this line.
        const auto records = json_records(r.out)[fs::path(c.file).filename().string() + "#1"];
        // An empty `expected` stands for no records at all. It must become an empty list, since a
        // list holding one empty string would never match.
        EXPECT_EQ(records, c.expected.empty() ? std::vector<std::string>{}
                                              : std::vector<std::string>{c.expected})
            << "--mode " << c.mode;
    }
    // Covers the joined form with '=' and shows that the report gives the mode as a number even
    // when it was chosen by name.
    EXPECT_NE(velmora({"check", "--json", "--mode=blur", blurred}).out.find("\"mode\": 3"),
              std::string::npos);
}

// The kind colours of the annotation, as the README lists them.
const std::map<std::string, std::array<unsigned char, 3>> kind_colours = {
    {"impulse_noise", {235, 20, 20}},
    {"dark_region", {0, 200, 255}},
    {"blur", {255, 140, 0}},
    {"bright_region", {0, 170, 0}}};

// Reads each annotated copy back and checks the outline pixel by pixel, taking the boxes from the
// generator's listing and not from the tool's own report. A box drawn in the wrong place therefore
// fails even if the tool's report agrees with it.
TEST_F(CliTest, AnnotatedCopiesOutlineEveryDefect) {
    const auto drawn = drawn_defects(run(generator, {"--expected"}));
    const std::string out_dir = at("annotated/deeper");  // created on demand
    const Outcome r = velmora(concat({"check", "--annotate", out_dir}, sample_paths()));
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& [key, records] : drawn) {
        const SamplePage page = sample_page(key);
        const std::string& file = page.file;
        // Gives "clean.annotated.png" for a file with a single page and "scan.p2.annotated.png"
        // for the second page of scan.tif. Without the page part both pages of the scan would
        // share one name.
        const std::string stem =
            fs::path(file).stem().string() + (page.paged ? ".p" + std::to_string(page.page) : "");
        const std::string path = out_dir + "/" + stem + ".annotated.png";
        EXPECT_NE(r.out.find("  annotated: " + path + "\n"), std::string::npos) << path;
        // Keys count pages from 1 and read_page from 0, hence the subtraction.
        const Image original = velmora::cli::read_page((samples / file).string(), page.page - 1);
        const Image marked = velmora::cli::read_image(path);
        ASSERT_EQ(marked.rows, original.rows) << path;
        ASSERT_EQ(marked.cols, original.cols) << path;
        // Annotated copies have three channels even when the page is gray, because the outlines
        // are coloured. The pixel lookup below multiplies by 3, so the test has to stop here if
        // that does not hold.
        ASSERT_EQ(marked.channels, 3) << path;
        // Pixels lie row by row with their channels side by side, so the offset is (row * cols +
        // col) * 3. The cast comes first to carry out the product in std::size_t.
        const auto pixel = [&](long row, long col) {
            const unsigned char* p =
                &marked.pixels[(static_cast<std::size_t>(row) * marked.cols + col) * 3];
            return std::array<unsigned char, 3>{p[0], p[1], p[2]};
        };
        for (const std::string& rec : records) {
            std::istringstream fields(rec);
            std::string kind;
            long x, y, w, h;
            fields >> kind >> x >> y >> w >> h;
            const auto colour = kind_colours.at(kind);
            // The right and bottom lines run at x + w and y + h, just past the box, and are held
            // inside the picture. For "dark_region 0 0 20 280" they are column 20 and row 280. For
            // "blur 0 0 400 300" they would be column 400 and row 300, which do not exist, so 399
            // and 299 are used.
            const long right = std::min<long>(x + w, marked.cols - 1);
            const long bottom = std::min<long>(y + h, marked.rows - 1);
            // Both ends are included, here and in the loop over the rows, so the corners are
            // checked as part of both edges they belong to.
            for (long c = x; c <= right; ++c) {
                EXPECT_EQ(pixel(y, c), colour) << file << " top edge of " << rec << " at " << c;
                EXPECT_EQ(pixel(bottom, c), colour) << file << " bottom edge of " << rec;
            }
            for (long row = y; row <= bottom; ++row) {
                EXPECT_EQ(pixel(row, x), colour) << file << " left edge of " << rec;
                EXPECT_EQ(pixel(row, right), colour) << file << " right edge of " << rec;
            }
            // The outline starts on (x, y) itself, so (x + 1, y + 1) is the first pixel inside it.
            // The index into the original has no channel factor, so this holds for one-channel
            // pages; a colour sample with specks would need one.
            if (kind == "impulse_noise") {
                // The speck inside its outline stays visible as it was.
                const unsigned char v =
                    original.pixels[static_cast<std::size_t>(y + 1) * original.cols + x + 1];
                // The extra parentheses are required: the preprocessor would otherwise take the
                // commas between the braces as separators of macro arguments.
                EXPECT_EQ(pixel(y + 1, x + 1), (std::array<unsigned char, 3>{v, v, v}));
            }
        }
        // Far from any defect and the legend, the picture is untouched (gray expanded to RGB).
        if (file == "clean.png") {
            // The first 20000 pixels are the top 50 rows of a page 400 pixels wide. The copy has
            // three values per pixel and the gray original one, hence i * 3 against i.
            for (std::size_t i = 0; i < 20000; ++i) {
                EXPECT_EQ(marked.pixels[i * 3], original.pixels[i]) << i;
                // One mismatch is enough. Without the break, a shifted picture would print up to
                // 20000 failures.
                if (marked.pixels[i * 3] != original.pixels[i]) break;
            }
        }
    }
}

// The copy of sub/clean.png would be called clean.annotated.png in the annotation folder, and that
// is the second input. Only this one copy is refused: the run ends with status 2 and a single
// message, while the other two inputs still get theirs.
TEST_F(CliTest, AnnotationNeverReplacesAnInput) {
    // An input named like an annotated copy, in the annotation folder itself.
    fs::copy_file(samples / "noise.png", at("noise.png"));
    fs::copy_file(samples / "clean.png", at("clean.annotated.png"));
    const std::string before = slurp(at("clean.annotated.png"));
    fs::create_directories(at("sub"));
    fs::copy_file(samples / "clean.png", at("sub/clean.png"));
    const Outcome r = velmora({"check", "--annotate", dir_.string(), at("noise.png"),
                               at("clean.annotated.png"), at("sub/clean.png")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(count_lines(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find(at("sub/clean.png") + ": annotation "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("it is one of the input files"), std::string::npos) << r.err;
    // Comparing the bytes shows that the input was neither replaced nor rewritten; that the file
    // still exists would not prove it.
    EXPECT_EQ(slurp(at("clean.annotated.png")), before);
    EXPECT_TRUE(fs::exists(at("noise.annotated.png")));
    // The input's stem is "clean.annotated", so its own copy gets the suffix a second time and
    // does not collide with it.
    EXPECT_TRUE(fs::exists(at("clean.annotated.annotated.png")));
}

// Both inputs have the stem "page" and share one annotation folder. The second copy gets "-2"
// before ".annotated.png" instead of overwriting the first, and the clash is not an error, so the
// status stays 0.
TEST_F(CliTest, SameNamesFromTwoFoldersGetTwoAnnotations) {
    fs::create_directories(at("a"));
    fs::create_directories(at("b"));
    fs::copy_file(samples / "clean.png", at("a/page.png"));
    fs::copy_file(samples / "noise.png", at("b/page.png"));
    const Outcome r =
        velmora({"check", "--annotate", at("out"), at("a/page.png"), at("b/page.png")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(at("out/page.annotated.png")));
    EXPECT_TRUE(fs::exists(at("out/page-2.annotated.png")));
}

TEST_F(CliTest, ReadsEveryFormat) {
    // The colour sample in each format the tool reads; the lossless ones give the same report.
    const Image page = velmora::cli::read_image((samples / "dark-border.png").string());
    const Image gray = velmora::cli::read_image((samples / "noise.png").string());
    struct Case {
        std::string name;
        // Points at `page` or `gray` above, which outlive the table. The address is also used
        // further down to tell which sample a case came from.
        const Image* image;
        bool lossless;
    };
    const std::vector<Case> cases = {{"page.bmp", &page, true},  {"page.ppm", &page, true},
                                     {"page.jpg", &page, false}, {"gray.bmp", &gray, true},
                                     {"gray.pgm", &gray, true},  {"gray.jpeg", &gray, false}};
    const auto drawn = drawn_defects(run(generator, {"--expected"}));
    for (const Case& c : cases) {
        // write_image gets only a path and the pixels, so the extension in the name is what
        // selects the format.
        velmora::cli::write_image(at(c.name), *c.image);
        const Outcome r = velmora({"check", "--json", at(c.name)});
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_NE(r.out.find("\"rows\": 300, \"cols\": 400, \"channels\": " +
                             std::to_string(c.image->channels)),
                  std::string::npos)
            << c.name << r.out;
        // JPEG changes pixel values, so for those files only the size and the number of channels
        // are compared. The other formats must give the same defects as the PNG they were made
        // from.
        if (c.lossless) {
            const std::string source = c.image == &page ? "dark-border.png" : "noise.png";
            EXPECT_EQ(json_records(r.out)[c.name + "#1"], drawn.at(source + "#1")) << c.name;
        }
    }
    // Plain (text) Netpbm files and a bitmap.
    spill(at("plain.pgm"), "P2\n# a comment\n3 2\n15\n0 15 7\n15 15 15\n");
    // The second row has its digits run together: in a plain PBM each digit is a pixel, and the
    // space between them is optional.
    spill(at("bits.pbm"), "P1\n2 2\n1 0\n01\n");
    // Header and pixel sit on one line, so the reader has to accept any whitespace between the
    // fields, not just line breaks.
    spill(at("plain.ppm"), "P3 1 1 255 10 20 30\n");
    for (const char* name : {"plain.pgm", "bits.pbm", "plain.ppm"}) {
        const Outcome r = velmora({"check", at(name)});
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    }
    const Image plain = velmora::cli::read_image(at("plain.pgm"));
    // Values are scaled from the file's maximum of 15 to 255, a factor of 17: 7 becomes 119 and 15
    // becomes 255.
    EXPECT_EQ(plain.pixels, (std::vector<unsigned char>{0, 255, 119, 255, 255, 255}));
    const Image bits = velmora::cli::read_image(at("bits.pbm"));
    // In a PBM a 1 is black, the reverse of gray values. The rows "1 0" and "01" therefore read as
    // 0, 255 and 255, 0.
    EXPECT_EQ(bits.pixels, (std::vector<unsigned char>{0, 255, 255, 0}));
}

// Builds a set of broken inputs, then runs every command line in the table against one contract:
// exit status 2 and a single line on standard error that begins with the program's name and
// contains the expected message.
TEST_F(CliTest, EveryUserErrorGivesOneLineAndStatusTwo) {
    const std::string good = (samples / "clean.png").string();
    const std::string png = slurp(good);
    // The first half keeps the PNG signature, so the file is still recognised and has to fail as a
    // corrupt PNG, not as an unknown format. The garbage file below does the same with a real
    // signature and nothing valid after it.
    spill(at("truncated.png"), png.substr(0, png.size() / 2));
    spill(at("garbage.png"), "\x89PNG\r\n\x1a\nthis is not a real png stream at all........");
    spill(at("empty.png"), "");
    spill(at("notes.txt"), "hello, not an image\n");
    velmora::cli::write_image(at("photo.jpg"),
                              velmora::cli::read_image((samples / "blurred.png").string()));
    const std::string jpeg = slurp(at("photo.jpg"));
    // The first third still starts as a JPEG does. The expected message stops at "corrupt",
    // leaving the rest of the wording open.
    spill(at("truncated.jpg"), jpeg.substr(0, jpeg.size() / 3));
    spill(at("bad.bmp"), "BM\x10\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0");
    // The header announces 4 x 4 one-byte pixels, 16 bytes, but only two follow.
    spill(at("bad.pgm"), "P5\n4 4\n255\nab");
    // A plain file where --annotate needs a folder, so creating the folder must fail.
    spill(at("not-a-folder"), "x");
    // A folder with an image's extension. It is searched as a folder, and since it is empty the
    // complaint is that there is nothing to check, not that an image is corrupt.
    fs::create_directories(at("folder.png"));
    struct Case {
        std::vector<std::string> args;
        std::string message;  // the stderr line contains this
    };
    // Messages are matched as substrings, so an entry may stop before the end of the line, as
    // "(LO:HI" does. Numeric options are tried just outside their range: 257 where 256 is the
    // limit, 0 where 1 is the least. The two ends of --impulse-range have different limits, 0 to
    // 256 for LO and -1 to 255 for HI, so each has its own case.
    const std::vector<Case> cases = {
        {{"check", at("missing.png")}, at("missing.png") + ": cannot open: No such file"},
        {{"check", at("folder.png")}, "no image files to check (0 skipped, not images)"},
        {{"check", at("truncated.png")}, at("truncated.png") + ": corrupt PNG"},
        {{"check", at("garbage.png")}, at("garbage.png") + ": corrupt PNG"},
        {{"check", at("empty.png")}, at("empty.png") + ": empty file"},
        {{"check", at("notes.txt")},
         at("notes.txt") + ": not a PNG, JPEG, TIFF, PDF, WebP, BMP or PNM image"},
        {{"check", at("truncated.jpg")}, at("truncated.jpg") + ": corrupt"},
        {{"check", at("bad.bmp")}, at("bad.bmp") + ": corrupt BMP"},
        {{"check", at("bad.pgm")}, at("bad.pgm") + ": corrupt PNM"},
        {{"check", "--annotate", at("not-a-folder"), good}, at("not-a-folder") + ": cannot create"},
        {{"check", "--frobnicate", good}, "unknown option '--frobnicate'"},
        {{"check", "--mode", "fuzzy", good}, "invalid value 'fuzzy' for --mode"},
        {{"check", "--mode"}, "option '--mode' needs a value"},
        {{"check", "--json=yes", good}, "option '--json' takes no value"},
        {{"check", "-j", "0", good}, "invalid value '0' for --jobs (1 or more)"},
        {{"check", "-jfour", good}, "invalid value 'four' for --jobs"},
        {{"check", "--dpi", "0", good}, "invalid value '0' for --dpi (1 to 2400)"},
        {{"check", "--json", "--jsonl", good}, "--json and --jsonl exclude each other"},
        {{"check", "--files-from="}, "option '--files-from' needs a file (or -)"},
        {{"check", "--blur-threshold", "nan", good}, "invalid value 'nan' for --blur-threshold"},
        {{"check", "--blur-threshold", "sharp", good},
         "invalid value 'sharp' for --blur-threshold"},
        {{"check", "--impulse-range", "30", good}, "invalid value '30' for --impulse-range (LO:HI"},
        {{"check", "--impulse-range", "-1:225", good},
         "invalid value '-1' for --impulse-range LO (a whole number, 0 to 256)"},
        {{"check", "--impulse-range", "30:256", good},
         "invalid value '256' for --impulse-range HI (a whole number, -1 to 255)"},
        {{"check", "--dark-threshold", "257", good},
         "invalid value '257' for --dark-threshold (a whole number, 0 to 256)"},
        {{"check", "--bright-threshold", "2.5", good},
         "invalid value '2.5' for --bright-threshold"},
        {{"check", "--dark-block", "0", good},
         "invalid value '0' for --dark-block (a whole number, 1 or more)"},
        {{"check", "--bright-block", "99999999999", good},
         "invalid value '99999999999' for --bright-block"},
        {{"extend", good, at("big.png"), "--cols", "500", "--rows", "400", "--dark-block", "3"},
         "option '--dark-block' does not apply to 'extend'"},
        {{"check", "--white", good}, "option '--white' does not apply to 'check'"},
        {{"check"}, "check needs at least one image file"},
        {{}, "no command given"},
        {{"inspect", good}, "unknown command 'inspect'"},
        {{"extend", good, at("big.png"), "--cols", "400"}, "extend needs --cols N and --rows M"},
        {{"extend", good, "--cols", "500", "--rows", "400"}, "extend needs exactly two files"},
        {{"extend", good, at("big.png"), "--cols", "-3", "--rows", "400"},
         "invalid value '-3' for --cols"},
        {{"extend", good, at("small.png"), "--cols", "399", "--rows", "300"},
         good + ": the new size 399 x 300 is smaller than the image (400 x 300)"},
        {{"extend", good, at("small.png"), "--cols", "400", "--rows", "10"},
         good + ": the new size 400 x 10 is smaller than the image (400 x 300)"},
        {{"extend", good, at("big.tiff"), "--cols", "500", "--rows", "400"},
         at("big.tiff") + ": unknown output format '.tiff'"},
        {{"extend", at("missing.png"), at("big.png"), "--cols", "500", "--rows", "400"},
         at("missing.png") + ": cannot open"},
        {{"extend", good, at("huge.png"), "--cols", "60000", "--rows", "60000"},
         at("huge.png") + ": image of 60000 x 60000 pixels is too large"},
        {{"extend", good, at("no-such-folder/big.png"), "--cols", "500", "--rows", "400"},
         at("no-such-folder/big.png") + ": cannot create"},
    };
    // A report that cannot be written is a failure too.
    const Outcome full = run("sh", {"-c", quote(tool) + " check " + quote(good) + " >/dev/full"});
    // Writing to /dev/full always fails for lack of space. The command goes through sh because
    // run() already sends standard output to a file; the inner redirection applies to the tool
    // alone, while its standard error still reaches stderr.txt.
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(full.err, "velmora-ocr: standard output: write failed\n");
    for (const Case& c : cases) {
        const Outcome r = velmora(c.args);
        EXPECT_EQ(r.status, 2) << shown(c.args);
        // count_lines counts newline characters, so 1 means one line that is also properly ended.
        EXPECT_EQ(count_lines(r.err), 1u) << shown(c.args) << "\n" << r.err;
        // rfind with position 0 can match only at the very start, which makes this a test for the
        // prefix.
        EXPECT_EQ(r.err.rfind("velmora-ocr: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << shown(c.args) << "\n" << r.err;
    }
    // A refused extend must not leave an output file behind. These checks follow the loop because
    // the cases that name small.png and big.tiff run inside it.
    EXPECT_FALSE(fs::exists(at("small.png")));
    EXPECT_FALSE(fs::exists(at("big.tiff")));
}

TEST_F(CliTest, DamagedFilesNeverCrashTheTool) {
    // Each format with bytes overwritten or cut short: the file is read or refused, never more.
    const Image page = velmora::cli::read_image((samples / "dark-border.png").string());
    // A fixed seed gives the same damage on each run, so a failure can be repeated from the round
    // number in its message. The seed must not be 0: the shifts and exclusive-ors below would then
    // return 0 forever.
    std::uint32_t state = 12345;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (const char* name : {"page.png", "page.jpg", "page.bmp", "page.ppm"}) {
        velmora::cli::write_image(at(name), page);
        const std::string good = slurp(at(name));
        // Even rounds cut the file short and odd rounds overwrite four bytes, twelve of each per
        // format.
        for (int i = 0; i < 24; ++i) {
            std::string bad = good;
            if (i % 2 == 0) {
                // The remainder runs from 0 to size - 2, so the new length is between 1 and size -
                // 1. The file is never empty, which has its own message, and never left whole.
                bad.resize(1 + next() % (good.size() - 1));
            } else {
                // Headers matter most: half the damage lands in the first 64 bytes.
                for (int k = 0; k < 4; ++k) {
                    // Odd k picks a byte anywhere in the file, even k one of the first 64. The
                    // file must be at least 64 bytes long for the second choice to stay within it.
                    const std::size_t at_byte = next() % (k % 2 ? good.size() : 64);
                    bad[at_byte] = static_cast<char>(next());
                }
            }
            // The name damaged.bin gives no hint of the format, so the tool has to go by the
            // content.
            spill(at("damaged.bin"), bad);
            const Outcome r = velmora({"check", at("damaged.bin")});
            // Either outcome is fine, since some damage leaves a readable file. A tool killed by a
            // signal gives -1 from run() or a shell status above 128, and both fail here.
            EXPECT_TRUE(r.status == 0 || (r.status == 2 && count_lines(r.err) == 1))
                << name << " damage " << i << ": status " << r.status << " " << r.err;
        }
    }
}

// The output is tried once under the input's own path and once through a symbolic link to it. The
// second shows that comparing the two path strings is not enough to recognise the same file.
TEST_F(CliTest, ExtendNeverWritesOverItsInput) {
    fs::copy_file(samples / "clean.png", at("page.png"));
    fs::create_symlink(at("page.png"), at("link.png"));
    const std::string before = slurp(at("page.png"));
    for (const std::string& out : {at("page.png"), at("link.png")}) {
        const Outcome r =
            velmora({"extend", at("page.png"), out, "--cols", "500", "--rows", "400"});
        EXPECT_EQ(r.status, 2) << out;
        EXPECT_NE(r.err.find(out + ": not written, it is the input file"), std::string::npos)
            << r.err;
    }
    // Checked after both attempts, so it covers the direct path and the link together.
    EXPECT_EQ(slurp(at("page.png")), before);
}

// The missing file stands between two good ones, so the result for noise.png proves that the run
// goes on after an error. The status is still 2, and the totals count the file as not checked.
TEST_F(CliTest, BadFilesAreReportedAndTheOthersStillChecked) {
    const std::string clean = (samples / "clean.png").string();
    const std::string noise = (samples / "noise.png").string();
    const Outcome text = velmora({"check", clean, at("missing.png"), noise});
    EXPECT_EQ(text.status, 2);
    EXPECT_EQ(count_lines(text.err), 1u) << text.err;
    EXPECT_NE(text.out.find(clean + ": 400 x 300 pixels, no defects"), std::string::npos);
    EXPECT_NE(text.out.find(noise + ": 400 x 300 pixels, 12 defects"), std::string::npos);
    EXPECT_NE(text.out.find("3 files: 1 with defects, 1 clean, 1 not checked"), std::string::npos);

    const Outcome json = velmora({"check", "--json", clean, at("missing.png"), noise});
    EXPECT_EQ(json.status, 2);
    // In JSON a failed file keeps an entry of its own, with "error" in place of the page data, so
    // a consumer can see which input has no result.
    EXPECT_NE(json.out.find("{\"path\": \"" + at("missing.png") +
                            "\", \"error\": \"cannot open: No such file or directory\"}"),
              std::string::npos)
        << json.out;
    EXPECT_EQ(json_records(json.out)["noise.png#1"].size(), 12u);
}

TEST_F(CliTest, FailOnDefectGatesAPipeline) {
    const std::string clean = (samples / "clean.png").string();
    const std::string noise = (samples / "noise.png").string();
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Status 1 means defects were found and needs the option; without it noise.png gives 0. Only
    // the detectors that ran count, so --mode dark on the noisy page passes. An unreadable file
    // takes precedence, giving 2 although noise.png has defects as well. The option also works
    // after the file names.
    const std::vector<Case> cases = {
        {{"check", "--fail-on-defect", clean}, 0},
        {{"check", "--fail-on-defect", noise}, 1},
        {{"check", clean, noise, "--fail-on-defect"}, 1},
        {{"check", "--fail-on-defect", "--json", noise}, 1},
        {{"check", "--fail-on-defect", "--mode", "dark", noise}, 0},
        {{"check", noise}, 0},
        {{"check", "--fail-on-defect", noise, at("missing.png")}, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(velmora(c.args).status, c.status) << shown(c.args);
    }
}

TEST_F(CliTest, ExtendWritesTheNewSizeAndFill) {
    struct Case {
        std::string source, out;
        bool white;
        std::int32_t cols, rows;
    };
    // The sizes cover growth in both directions, in one only, and by a single row or column, as
    // well as an unchanged size that merely converts the format. All outputs are lossless formats,
    // because the pixels are compared exactly below.
    const std::vector<Case> cases = {
        {"clean.png", "gray-black.png", false, 430, 320},
        {"clean.png", "gray-white.png", true, 401, 300},
        {"dark-border.png", "rgb-white.png", true, 400, 333},
        {"dark-border.png", "rgb-black.bmp", false, 450, 301},
        {"dark-border.png", "same.ppm", false, 400, 300},
    };
    for (const Case& c : cases) {
        const Image in = velmora::cli::read_image((samples / c.source).string());
        std::vector<std::string> args = {
            "extend", (samples / c.source).string(), at(c.out), "--cols", std::to_string(c.cols),
            "--rows", std::to_string(c.rows)};
        if (c.white) args.push_back("--white");
        const Outcome r = velmora(args);
        ASSERT_EQ(r.status, 0) << c.out << ": " << r.err;
        // Success is silent: extend prints no report to standard output.
        EXPECT_EQ(r.out, "");
        const Image out = velmora::cli::read_image(at(c.out));
        ASSERT_EQ(out.rows, c.rows) << c.out;
        ASSERT_EQ(out.cols, c.cols) << c.out;
        // Has to hold before the pixel loop, which uses the output's channel number to index the
        // input too.
        ASSERT_EQ(out.channels, in.channels) << c.out;
        const unsigned char fill = c.white ? 255 : 0;
        // Mismatches are counted and reported once. The largest output, 450 x 301 in colour, has
        // 406350 values, and a check on each could flood the log.
        std::size_t wrong = 0;
        for (std::int32_t row = 0; row < out.rows; ++row) {
            for (std::int32_t col = 0; col < out.cols; ++col) {
                for (std::int32_t ch = 0; ch < out.channels; ++ch) {
                    const unsigned char got =
                        out.pixels[(static_cast<std::size_t>(row) * out.cols + col) * out.channels +
                                   ch];
                    // The old picture stays in the top left corner and the rest is fill. For
                    // gray-black.png at 430 x 320, columns 400 to 429 and rows 300 to 319 must be
                    // 0. The range test comes first, so the input is never read outside its own
                    // size.
                    const unsigned char want =
                        row < in.rows && col < in.cols
                            ? in.pixels[(static_cast<std::size_t>(row) * in.cols + col) *
                                            in.channels +
                                        ch]
                            : fill;
                    wrong += got != want;
                }
            }
        }
        EXPECT_EQ(wrong, 0u) << c.out;
    }
}

TEST_F(CliTest, ProgressOnlyOnATerminal) {
    const std::string clean = (samples / "clean.png").string();
    const std::string noise = (samples / "noise.png").string();
    // run() sends standard error to a file, so the tool has no terminal there and must stay quiet.
    const Outcome piped = velmora({"check", clean, noise});
    EXPECT_EQ(piped.err, "");
    // script(1) gives the tool a terminal; its output then holds the progress line.
    const std::string command = quote(tool) + " check " + quote(clean) + " " + quote(noise);
    // With -e script passes on the tool's exit status, -q drops its own messages, and /dev/null
    // takes the transcript. The terminal receives standard output and standard error alike, so
    // both arrive in tty.out. It also alters line ends, which is why the checks look for fragments
    // within a line.
    const Outcome tty = run("script", {"-qec", command, "/dev/null"});
    EXPECT_EQ(tty.status, 0) << tty.err;
    // The total is known once every file is open: by the last page at the latest.
    EXPECT_NE(tty.out.find("2 of 2 pages done"), std::string::npos) << tty.out;
    EXPECT_NE(tty.out.find("12 defects"), std::string::npos);
}

// The "scores" object of each page of a JSON document, with the variance read back to the float
// it was written from: "base name#page" -> scores.
std::map<std::string, VelmoraScores> json_scores(const std::string& json) {
    std::map<std::string, VelmoraScores> found;
    const std::regex file_re(R"re(\{"path": "([^"]*)", "page": (\d+))re");
    // The variance is matched as anything up to the comma, because it may be a number or null. The
    // three counts may be negative, since -1 marks a detector that did not run; the pixel totals
    // may not.
    const std::regex scores_re(
        R"re("scores": \{"blur_variance": ([^,]+), "impulse_count": (-?\d+), "dark_blocks": (-?\d+), "bright_blocks": (-?\d+), "dark_pixels": (\d+), "bright_pixels": (\d+)\})re");
    std::istringstream lines(json);
    std::string line, current;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, m, file_re)) {
            current = fs::path(m[1].str()).filename().string() + "#" + m[2].str();
        }
        if (std::regex_search(line, m, scores_re)) {
            VelmoraScores s{};
            s.size = sizeof s;
            // JSON has no NaN, so a variance that was not measured is written as null and turned
            // back into NaN here. A number is read as double and rounded to float, and this
            // returns the original float only if the tool printed enough digits.
            s.blur_variance = m[1].str() == "null" ? std::numeric_limits<float>::quiet_NaN()
                                                   : static_cast<float>(std::stod(m[1].str()));
            s.impulse_count = std::stoi(m[2].str());
            s.dark_blocks = std::stoi(m[3].str());
            s.bright_blocks = std::stoi(m[4].str());
            s.dark_pixels = std::stoll(m[5].str());
            s.bright_pixels = std::stoll(m[6].str());
            found[current] = s;
        }
    }
    return found;
}

// The library's own records and scores for the pixels of a page, at the given settings.
std::pair<std::vector<std::string>, VelmoraScores> analyzed(const Image& image, std::int32_t mode,
                                                            const VelmoraSettings& settings) {
    DefectRecord* raw = nullptr;
    std::int32_t count = 0;
    VelmoraScores scores{};
    // The structure carries its own size, which the caller fills in before the call.
    scores.size = sizeof scores;
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile in a
    // function that returns one.
    EXPECT_EQ(try_analyze(mode, image.pixels.data(), image.rows, image.cols, image.channels,
                          &settings, &raw, &count, &scores),
              VELMORA_STATUS_OK);
    std::vector<std::string> records;
    // Indexed by the record's kind, 1 to 4, with an unused entry at 0. The names are those of the
    // JSON report, so the strings can be compared directly with json_records.
    static const char* const keys[] = {"", "impulse_noise", "dark_region", "blur", "bright_region"};
    for (std::int32_t i = 0; i < count; ++i) {
        const DefectRecord& r = raw[i];
        records.push_back(std::string(keys[r.kind]) + " " + std::to_string(r.x) + " " +
                          std::to_string(r.y) + " " + std::to_string(r.width) + " " +
                          std::to_string(r.height));
    }
    // The library allocated the records, so they go back through its own function, and only after
    // the loop has copied what it needs into strings.
    release_block(raw);
    return {records, scores};
}

// Stricter than ==: it tells 0.0 from -0.0, and it treats two NaNs as equal when their bits agree.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(CliTest, SettingsReachTheLibraryAndScoresComeBackExactly) {
    // Each case: the options, and the settings the library is called with for them.
    struct Case {
        std::vector<std::string> options;
        std::int32_t mode;
        // A plain function pointer, which the lambdas convert to because they capture nothing. It
        // is applied to the defaults, so each case states only the settings it changes.
        void (*tune)(VelmoraSettings&);
        const char* threshold_json = "150";  // the blur threshold as the top of the JSON shows it
    };
    // Both ways of giving a value occur, separate and joined with '='. "-inf" shows that a value
    // may begin with a dash without being taken for an option. JSON cannot express infinity, so
    // the report writes -1e999, a number too large for a double.
    const std::vector<Case> cases = {
        {{}, 101, [](VelmoraSettings&) {}},
        {{"--blur-threshold", "7.5"},
         101,
         [](VelmoraSettings& s) { s.blur_threshold = 7.5f; },
         "7.5"},
        {{"--blur-threshold=10700"},
         101,
         [](VelmoraSettings& s) { s.blur_threshold = 10700; },
         "10700"},
        {{"--blur-threshold", "-inf", "--mode", "blur"},
         3,
         [](VelmoraSettings& s) { s.blur_threshold = -std::numeric_limits<float>::infinity(); },
         "-1e999"},
        {{"--impulse-range", "0:255"},  // no gray value is extreme
         101,
         [](VelmoraSettings& s) {
             s.impulse_low = 0;
             s.impulse_high = 255;
         }},
        {{"--dark-threshold", "26", "--dark-block", "3"},
         101,
         [](VelmoraSettings& s) {
             s.dark_threshold = 26;
             s.dark_block = 3;
         }},
        {{"--bright-threshold", "216", "--bright-block=64", "--mode", "bright"},
         4,
         [](VelmoraSettings& s) {
             s.bright_threshold = 216;
             s.bright_block = 64;
         }},
        {{"--mode", "dark"}, 2, [](VelmoraSettings&) {}},
    };
    const auto drawn = drawn_defects(run(generator, {"--expected"}));
    for (const Case& c : cases) {
        VelmoraSettings settings;
        velmora_default_settings(&settings);
        c.tune(settings);
        const Outcome r = velmora(concat(concat({"check", "--json"}, c.options), sample_paths()));
        ASSERT_EQ(r.status, 0) << shown(c.options) << r.err;
        const auto records = json_records(r.out);
        const auto scores = json_scores(r.out);
        // Every page must have its scores, even when the mode runs a single detector.
        ASSERT_EQ(scores.size(), drawn.size()) << shown(c.options) << r.out;
        // Each setting changes some page's records or counts (else this case would show nothing).
        bool changed = false;
        VelmoraSettings defaults;
        velmora_default_settings(&defaults);
        for (const auto& [key, unused] : drawn) {
            const SamplePage page = sample_page(key);
            const Image image =
                velmora::cli::read_page((samples / page.file).string(), page.page - 1);
            // The page is analysed twice in the same mode, once with the case's settings and once
            // with the defaults. The mode is therefore not what makes the two differ; only the
            // settings can.
            const auto [want_records, want] = analyzed(image, c.mode, settings);
            const auto [plain_records, plain] = analyzed(image, c.mode, defaults);
            // Accumulates over the pages, so one page that reacts to the setting is enough.
            changed = changed || want_records != plain_records ||
                      want.dark_pixels != plain.dark_pixels ||
                      want.bright_pixels != plain.bright_pixels ||
                      want.impulse_count != plain.impulse_count;
            EXPECT_EQ(records.at(key), want_records) << shown(c.options) << key;
            const VelmoraScores& got = scores.at(key);
            // The bits must match, which shows that the printed variance loses nothing. NaN needs
            // a case of its own, because json_scores makes a fresh one from null and its bits need
            // not match the library's.
            EXPECT_TRUE(same_bits(got.blur_variance, want.blur_variance) ||
                        (std::isnan(got.blur_variance) && std::isnan(want.blur_variance)))
                << shown(c.options) << key << ": " << got.blur_variance << " vs "
                << want.blur_variance;
            EXPECT_EQ(got.impulse_count, want.impulse_count) << shown(c.options) << key;
            EXPECT_EQ(got.dark_blocks, want.dark_blocks) << shown(c.options) << key;
            EXPECT_EQ(got.bright_blocks, want.bright_blocks) << shown(c.options) << key;
            EXPECT_EQ(got.dark_pixels, want.dark_pixels) << shown(c.options) << key;
            EXPECT_EQ(got.bright_pixels, want.bright_pixels) << shown(c.options) << key;
        }
        // Works in both directions: a case that alters a setting must change some page, and a case
        // that leaves the defaults alone, such as the one with only --mode dark, must change none.
        EXPECT_EQ(changed, std::memcmp(&settings, &defaults, sizeof settings) != 0)
            << shown(c.options);
        // The settings used, at the top, under the header's field names.
        char top[300];
        // The blur threshold is passed as text, since its spelling in the report, -1e999 for
        // instance, is not what printf would produce. The other settings are whole numbers and
        // come from the same structure the library was given.
        std::snprintf(top, sizeof top,
                      "\"settings\": {\"blur_threshold\": %s, \"impulse_low\": %d, "
                      "\"impulse_high\": %d, \"dark_threshold\": %d, \"dark_block\": %d, "
                      "\"bright_threshold\": %d, \"bright_block\": %d}",
                      c.threshold_json, settings.impulse_low, settings.impulse_high,
                      settings.dark_threshold, settings.dark_block, settings.bright_threshold,
                      settings.bright_block);
        EXPECT_NE(r.out.find(top), std::string::npos) << top << "\n" << r.out.substr(0, 400);
    }
    // The defaults reproduce the fixed behaviour: what the generator drew, page for page.
    EXPECT_EQ(json_records(velmora(concat({"check", "--json"}, sample_paths())).out), drawn);
}

TEST_F(CliTest, TextReportHasAScoresLinePerPage) {
    const Outcome r = velmora({"check", (samples / "noise.png").string(),
                               (samples / "blurred.png").string(), "--mode", "all"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Image noise = velmora::cli::read_image((samples / "noise.png").string());
    VelmoraSettings defaults;
    velmora_default_settings(&defaults);
    const VelmoraScores s = analyzed(noise, 101, defaults).second;
    char line[200];
    // The shares are percentages of the 400 x 300 = 120000 pixels: 1200 dark pixels would print as
    // 1.00 %. The expected figures come from the library, run directly on the same pixels; the 12
    // specks are the 12 defects of the heading.
    std::snprintf(line, sizeof line,
                  "  scores         blur variance %.1f, ink %.2f %%, bright %.2f %%, specks 12\n",
                  static_cast<double>(s.blur_variance), 100.0 * s.dark_pixels / (400.0 * 300),
                  100.0 * s.bright_pixels / (400.0 * 300));
    // Heading and scores are searched as one string, so the scores line must follow its page's
    // heading directly.
    EXPECT_NE(r.out.find(samples.string() + "/noise.png: 400 x 300 pixels, 12 defects\n" + line),
              std::string::npos)
        << line << r.out;
    // Detectors that did not run have no score.
    const Outcome dark = velmora({"check", "--mode", "dark", (samples / "noise.png").string()});
    EXPECT_NE(dark.out.find("  scores         blur variance not measured, ink "), std::string::npos)
        << dark.out;
    EXPECT_NE(dark.out.find(" %, specks not counted\n"), std::string::npos) << dark.out;
    const Outcome json =
        velmora({"check", "--json", "--mode", "dark", (samples / "noise.png").string()});
    // Shows how "not run" differs from "found nothing": the dark detector ran and has 0 blocks,
    // while the specks and bright blocks are -1 and the variance is null.
    EXPECT_NE(json.out.find("\"scores\": {\"blur_variance\": null, \"impulse_count\": -1, "
                            "\"dark_blocks\": 0, \"bright_blocks\": -1, "),
              std::string::npos)
        << json.out;
}

TEST_F(CliTest, HelpAndVersion) {
    const Outcome help = velmora({"--help"});
    EXPECT_EQ(help.status, 0);
    // A sample of section headings and options that the manual must mention; the order and the
    // text around them stay free.
    for (const char* section :
         {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "OUTPUT", "EXIT STATUS", "EXAMPLES",
          "--fail-on-defect", "--annotate", "--jsonl", "--files-from", "--blur-threshold",
          "--impulse-range LO:HI"}) {
        EXPECT_NE(help.out.find(section), std::string::npos) << section;
    }
    // Before a command it is the whole manual (after one, that command's part: cli_shell_test).
    EXPECT_EQ(velmora({"--help", "check"}).out, help.out);
    const Outcome version = velmora({"--version"});
    EXPECT_EQ(version.status, 0);
    // Compared as a whole, so nothing else may be printed. The expected number is supplied by the
    // build, which saves editing this test for a new release.
    EXPECT_EQ(version.out, std::string("velmora-ocr ") + VELMORA_EXPECTED_VERSION + "\n");
}

}  // namespace
