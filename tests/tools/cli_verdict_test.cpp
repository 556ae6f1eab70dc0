// velmora-ocr's readiness verdict end to end, on the synthetic pages every front end shares:
// the verdict in text, JSON and JSON Lines, the measures under the header's names, the located
// findings, the summary, --fail-on-retake, the assess options and the annotated copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "cli_support.h"
#include "image.h"
#include "readiness_pages.h"
#include "velmora_ocr_core.h"

using namespace velmora_test;

namespace {

// Runs the built tool on synthetic pages and compares what it prints, its exit status and its
// annotated images with what the library returns for the same pixels and with the text of the C
// header and the docs. A test draws its pages as PNG files in its scratch folder and passes their
// paths to the tool through a shell. JSON Lines output goes on to a Python script, while other
// output is searched with plain strings and regular expressions. Successive runs overwrite the
// same stdout.txt and stderr.txt, so results are taken from the returned Outcome.
class VerdictTest : public CliTest {
  protected:
    // The page written as a gray PNG into the test's folder; its path.
    std::string page(const ReadinessPage& p) const {
        // The drawing replaces image.pixels whole, so it must hold readiness_rows by
        // readiness_cols samples of one channel to agree with the size given here.
        velmora::cli::Image image = velmora::cli::make_image(readiness_rows, readiness_cols, 1);
        image.pixels = draw_readiness_page(p);
        // Tests find a page again by this name, as the path's last part without ".png" or as the
        // stem of the annotated copy, so two pages of one name in a test would overwrite each
        // other.
        const std::string path = at(p.name + ".png");
        velmora::cli::write_image(path, image);
        return path;
    }

    // Runs a Python check over the --jsonl output of `args`: `code` sees `pages` (the parsed
    // objects) and `header` (the C header's text); "ok" on its last line when it passed.
    std::string python_check(const std::vector<std::string>& args, const std::string& code) {
        // The arguments in args follow the command, so they may mix options and paths; the pages
        // come back as one JSON object per line.
        const Outcome r = velmora(concat({"check", "--jsonl"}, args));
        // Status 1 is accepted because --fail-on-retake gives it for a readable page that has to
        // be retaken. The expectation doesn't stop the helper, so the Python check still runs and
        // adds its own message.
        EXPECT_TRUE(r.status == 0 || r.status == 1) << r.err;
        spill(at("pages.jsonl"), r.out);
        // The caller's code is pasted at the top level of the script and must therefore start in
        // column 0. A failed assert ends Python before the last print, so "ok" appears only when
        // the whole check ran through.
        const std::string script =
            "import json, re, sys\n"
            "pages = [json.loads(l) for l in open(sys.argv[1])]\n"
            "header = open(sys.argv[2]).read()\n" +
            code + "\nprint('ok')\n";
        // With -c, Python keeps sys.argv[0] for itself, so the two paths arrive as argv[1] and
        // argv[2].
        const Outcome py = run("python3", {"-c", script, at("pages.jsonl"), VELMORA_HEADER_PATH});
        // The exit status isn't looked at: a traceback on standard error joins the result, so
        // comparing it with "ok\n" fails and shows the reason.
        return py.out + py.err;
    }
};

// The advice sentence the library gives for a reason of this assessment, at the defaults.
std::string advice(std::int32_t reason, const std::vector<unsigned char>& pixels) {
    VelmoraAssessment a{};
    a.size = sizeof a;
    // EXPECT and not ASSERT, since googletest's fatal assertions return without a value and don't
    // compile in a function that returns a string. The null settings stand for the defaults.
    EXPECT_EQ(
        try_assess(pixels.data(), readiness_rows, readiness_cols, 1, nullptr, &a, nullptr, nullptr),
        VELMORA_STATUS_OK);
    char text[512];
    // The return value is used as the sentence's length, so the string is built from n bytes and
    // doesn't depend on a terminator.
    const std::int32_t n = velmora_reason_advice(reason, &a, nullptr, text, sizeof text);
    EXPECT_GT(n, 0);
    // Without a sentence the result is empty, and a caller's search for "retake: " plus nothing
    // would match any retake line; the expectation above has already failed the test by then.
    return n > 0 ? std::string(text, n) : std::string();
}

// Draws five pages, runs them through the tool in one go and checks the verdicts by page name. The
// order of the paths matters, because the script also checks that the output keeps the order of
// the command line.
TEST_F(VerdictTest, EachPageGetsTheVerdictItsFaultCalls) {
    const std::vector<std::string> paths = {page(clean_page), page(skewed_page), page(glare_page),
                                            page(white_page), page(blank_page)};
    // The disc's bounding box runs from (170, 240) to (390, 460). The script takes a left edge
    // from 165 to 200 and a right edge from 360 to 395, so a finding may reach 5 px outside the
    // disc or stop 30 px short of it, and likewise from top to bottom. The skew is compared by
    // magnitude, 5.7 to 6.3 degrees, so either sign passes.
    const std::string result = python_check(paths, R"(
by = {p['path'].rsplit('/', 1)[1][:-4]: p for p in pages}
assert list(by) == ['clean', 'skewed', 'glare', 'white', 'blank'], list(by)
def verdict(name): return by[name]['verdict']
def glare(name): return [f for f in by[name]['findings'] if f['code'] == 5]
assert verdict('clean')['ready'] is True and verdict('clean')['reasons'] == [], verdict('clean')
assert verdict('skewed')['ready'] is False and 'skewed' in verdict('skewed')['reasons'], verdict('skewed')
assert abs(abs(by['skewed']['measures']['skew_degrees']) - 6) < 0.3, by['skewed']['measures']
assert 'glare' in verdict('glare')['reasons'] and not verdict('glare')['ready'], verdict('glare')
g = glare('glare')
assert g and all(f['kind'] == 'glare' for f in g), by['glare']['findings']
# The glare found is the disc of radius 110 about the centre (280, 350), give or take 5 px.
assert any(200 >= f['x'] >= 165 and 270 >= f['y'] >= 235 and 360 <= f['x'] + f['width'] <= 395 and
           430 <= f['y'] + f['height'] <= 465 for f in g), g
assert 'glare' not in verdict('white')['reasons'] and not glare('white'), by['white']
assert verdict('white')['ready'] is True, verdict('white')
assert verdict('blank')['without_text'] is True and by['blank']['measures']['text_components'] == 0
assert 'blurred' not in verdict('blank')['reasons'], verdict('blank')
for p in pages:
    v = p['verdict']
    assert 0 <= v['score'] <= 1 and len(v['advice']) == len(v['reasons']), v
    assert all(isinstance(a, str) and a for a in v['advice']), v
assert verdict('clean')['score'] > verdict('skewed')['score'], (verdict('clean'), verdict('skewed'))
)");
    EXPECT_EQ(result, "ok\n");
}

// Takes the expected names from the header's text at run time, so a field added to
// VelmoraAssessment fails here until the tool prints it as well.
TEST_F(VerdictTest, MeasuresAndFindingsCarryTheHeadersNames) {
    // The first four struct fields are left out of the expected measures, and the margin_ fields
    // fold into one "margins" object with four sides. A mismatch prints the symmetric difference,
    // which holds both missing and surplus names. The text height may be 15 percent off 14 px, so
    // 11.9 to 16.1 passes.
    const std::string result = python_check({page(clean_page), page(glare_page)}, R"(
body = re.search(r'typedef struct VelmoraAssessment \{(.*?)\} VelmoraAssessment;', header, re.S).group(1)
fields = re.findall(r'^\s*\w+ (\w+);', body, re.M)
assert fields[:4] == ['size', 'ready', 'score', 'reasons'], fields
expected = set(f for f in fields[4:] if not f.startswith('margin_')) | {'margins'}
for p in pages:
    assert set(p['measures']) == expected, sorted(set(p['measures']) ^ expected)
    assert set(p['measures']['margins']) == {'left', 'top', 'right', 'bottom'}
    assert set(p['verdict']) >= {'ready', 'score', 'reasons'}
keys = dict(re.findall(r'#define VELMORA_REASON_(\w+) (\d+)', header))
reasons = {k.lower() for k, v in keys.items() if k != 'COUNT'}
assert reasons == {'blurred', 'motion_blur', 'noisy', 'dark', 'faint', 'text_too_small', 'skewed',
                   'text_cutoff', 'document_cutoff', 'glare', 'uneven_lighting', 'perspective'}, reasons
for p in pages:
    assert set(p['verdict']['reasons']) <= reasons, p['verdict']
kinds = {int(v): k.lower() for k, v in re.findall(r'#define VELMORA_DEFECT_(\w+) (\d+)', header)}
for p in pages:
    for f in p['findings']:
        assert f['code'] in (5, 6, 7, 8) and kinds[f['code']] == f['kind'], f
    assert all(r['code'] in (1, 2, 3, 4) for r in p['records']), p['records']
m = pages[0]['measures']
assert m['text_components'] > 100 and abs(m['text_height_px'] - 14) <= 14 * 0.15, m
)");
    EXPECT_EQ(result, "ok\n");
}

// Gives the tool three pages in one run and searches the text report for fragments, so the wording
// between the fragments is free to change.
TEST_F(VerdictTest, TextSaysTheVerdictInTheLibrarysWords) {
    const std::string clean = page(clean_page), skewed = page(skewed_page),
                      blank = page(blank_page);
    const Outcome r = velmora({"check", clean, skewed, blank});
    ASSERT_EQ(r.status, 0) << r.err;
    // Width comes before height here, while the library calls take rows before columns.
    EXPECT_NE(r.out.find(clean + ": 560 x 700 pixels, "), std::string::npos) << r.out;
    // The score has exactly two decimals, such as "0.87" or "1.00", and the pattern ends at the
    // line break, so a ready line with anything after the score doesn't match.
    const std::regex ready_line(R"(\n  verdict        ready \(score (0|1)\.\d\d\)\n)");
    EXPECT_TRUE(std::regex_search(r.out, ready_line)) << r.out;
    // The sentence comes from the library for the same pixels, so rewording the advice there
    // doesn't break this test. It has to follow "retake: " directly, which makes skew the first
    // reason the tool prints for this page.
    const std::string tilted = advice(VELMORA_REASON_SKEWED, draw_readiness_page(skewed_page));
    EXPECT_NE(r.out.find("  verdict        retake: " + tilted), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(", a page without text"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  measures       no text"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  measures       text "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("3 files: "), std::string::npos) << r.out;
    // Only the skewed page counts as a retake: the blank page has no text, but that alone doesn't
    // send it back.
    EXPECT_NE(r.out.find(" ready, 1 to retake"), std::string::npos) << r.out;
}

// Pins down the exit status: 0 when the run went through, 1 when --fail-on-retake met a page to
// retake, and 2 when a file could not be read.
TEST_F(VerdictTest, FailOnRetakeGatesOnAnyPageToRetake) {
    const std::string clean = page(clean_page), skewed = page(skewed_page);
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // The skewed page appears both with and without the flag, which shows that a retake verdict
    // alone leaves the status at 0. Its tilt is about 6 degrees, so a limit of 20 lets it pass,
    // whether the value is a separate argument or follows an equals sign.
    const std::vector<Case> cases = {
        {{"check", clean}, 0},
        {{"check", "--fail-on-retake", clean}, 0},
        {{"check", skewed}, 0},
        {{"check", "--fail-on-retake", clean, skewed}, 1},
        {{"check", "--fail-on-retake", "--jsonl", skewed}, 1},
        // A threshold wider than the tilt makes the same page ready.
        {{"check", "--fail-on-retake", "--max-skew-degrees", "20", skewed}, 0},
        {{"check", "--fail-on-retake", "--max-skew-degrees=20", clean, skewed}, 0},
        // A file that cannot be read wins over pages to retake.
        {{"check", "--fail-on-retake", skewed, at("missing.png")}, 2},
    };
    // A failing case prints its arguments, since the loop would otherwise not show which one it
    // was.
    for (const Case& c : cases) EXPECT_EQ(velmora(c.args).status, c.status) << shown(c.args);
}

TEST_F(VerdictTest, AssessOptionsTakeNumbersAndTheirValuesReachTheOutput) {
    const std::string clean = page(clean_page);
    // The rejected forms are a word, a NaN, an empty value, an option with no value of its own and
    // a shortened option name. As the page's path is appended to each, "--min-sharpness" is
    // followed by a path where its number belongs.
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"--max-skew-degrees", "abc"},
                                               {"--min-text-height-px", "nan"},
                                               {"--min-margin-px", ""},
                                               {"--min-sharpness"},
                                               {"--max-skew", "2"}}) {
        const Outcome r = velmora(concat(concat({"check"}, bad), {clean}));
        EXPECT_EQ(r.status, 2) << shown(bad);
        // A usage error is one line on standard error with nothing on standard output, so a
        // program reading the output never gets half a document.
        EXPECT_EQ(count_lines(r.err), 1u) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Two thresholds are given and looked for in the JSON as they were typed: 9 has to come out as
    // 9, not as 9.0.
    const Outcome doc = velmora(
        {"check", "--json", "--max-skew-degrees", "2.5", "--min-text-height-px", "9", clean});
    ASSERT_EQ(doc.status, 0) << doc.err;
    EXPECT_NE(doc.out.find("\"max_skew_degrees\": 2.5"), std::string::npos) << doc.out;
    EXPECT_NE(doc.out.find("\"min_text_height_px\": 9"), std::string::npos) << doc.out;
    // The counters are matched up to the closing brace, so "retake" has to stay the last of them.
    EXPECT_NE(doc.out.find("\"skipped\": 0, \"ready\": 1, \"retake\": 0}"), std::string::npos)
        << doc.out;
    // The substring searches above would also pass on broken JSON, so the document goes through a
    // real parser too.
    const std::string pages = parsed_pages(doc.out, false);
    EXPECT_EQ(pages.find("INVALID"), std::string::npos) << pages;
    // A text height threshold above the page's 14 px makes it too small, in the library's words.
    VelmoraAssessSettings strict{};
    // The defaults are loaded first and one field is changed after that, which mirrors what the
    // tool does with a single option on the line.
    velmora_default_assess_settings(&strict);
    strict.min_text_height_px = 30;
    const std::vector<unsigned char> pixels = draw_readiness_page(clean_page);
    VelmoraAssessment a{};
    a.size = sizeof a;
    // The same settings go to the assessment and to the advice call below, so the sentence belongs
    // to the threshold of 30 that the tool is given.
    ASSERT_EQ(
        try_assess(pixels.data(), readiness_rows, readiness_cols, 1, &strict, &a, nullptr, nullptr),
        VELMORA_STATUS_OK);
    char text[512];
    const std::int32_t n =
        velmora_reason_advice(VELMORA_REASON_TEXT_TOO_SMALL, &a, &strict, text, sizeof text);
    ASSERT_GT(n, 0);
    const Outcome small = velmora({"check", "--min-text-height-px", "30", clean});
    EXPECT_NE(small.out.find("retake: " + std::string(text, n)), std::string::npos) << small.out;
}

// --engine picks the preset: its defaults reach try_assess with every threshold given on the line
// over them, in any order, and the JSON names the preset by its key.
TEST_F(VerdictTest, EngineOptionPicksThePresetAndThresholdsOverrideIt) {
    // The skewed page is used because its score differs between the presets, which the test
    // confirms further down; a page scoring the same under both would prove nothing about the
    // choice.
    const std::string skewed = page(skewed_page);
    const std::vector<unsigned char> pixels = draw_readiness_page(skewed_page);
    // The score the library gives this page at the preset's defaults, min_contrast set to 9.
    const auto library_score = [&](std::int32_t engine) {
        VelmoraAssessSettings s{};
        EXPECT_EQ(velmora_default_assess_settings_for(engine, &s), VELMORA_STATUS_OK);
        // Has to equal the --min-contrast value in the runs below, or the scores could differ for
        // a reason other than the preset.
        s.min_contrast = 9;
        VelmoraAssessment a{};
        a.size = sizeof a;
        EXPECT_EQ(
            try_assess(pixels.data(), readiness_rows, readiness_cols, 1, &s, &a, nullptr, nullptr),
            VELMORA_STATUS_OK);
        return a.score;
    };
    // Runs the tool with args, stores the text of the settings object in settings and returns the
    // score. If a pattern isn't found, the match is empty and the results are "" and -1, so later
    // comparisons fail without reading a missing group.
    const auto run_score = [&](const std::vector<std::string>& args, std::string& settings) {
        const Outcome r = velmora(concat(concat({"check", "--json"}, args), {skewed}));
        EXPECT_EQ(r.status, 0) << r.err;
        std::smatch m;
        // The group ends at the first closing brace, which works as long as the settings object
        // holds no nested object.
        EXPECT_TRUE(std::regex_search(r.out, m, std::regex(R"("assess_settings": (\{[^}]*\}))")))
            << r.out;
        settings = m.size() > 1 ? m[1].str() : "";
        EXPECT_TRUE(std::regex_search(
            r.out, m, std::regex(R"("verdict": \{"ready": \w+, "score": ([-0-9.e]+))")))
            << r.out;
        // The printed number is narrowed to float because the library's score is one, and the
        // tests compare them for exact equality. The tool therefore has to print enough digits for
        // the value to survive the trip.
        return m.size() > 1 ? static_cast<float>(std::stod(m[1].str())) : -1.0f;
    };
    std::string deep_first, deep_last, tesseract, plain;
    const float deep = run_score({"--engine", "deep", "--min-contrast", "9"}, deep_first);
    // Here the engine comes after the threshold: a preset applied in plain command-line order
    // would put its own min_contrast back over the 9.
    EXPECT_EQ(run_score({"--min-contrast=9", "--engine=deep"}, deep_last), deep);
    EXPECT_EQ(deep_last, deep_first);
    const float tess = run_score({"--min-contrast", "9", "--engine", "tesseract"}, tesseract);
    EXPECT_EQ(deep, library_score(VELMORA_ENGINE_DEEP));
    EXPECT_EQ(tess, library_score(VELMORA_ENGINE_TESSERACT));
    EXPECT_NE(deep, tess);  // the page tells the presets apart
    // Only the settings text matters here, so the returned score is dropped; it shows which preset
    // applies when none is named.
    run_score({}, plain);
    // Position 0 means that the engine is the first key of the object, not merely somewhere in it.
    EXPECT_EQ(deep_first.find("{\"engine\": \"deep\", "), 0u) << deep_first;
    EXPECT_EQ(plain.find("{\"engine\": \"tesseract\", "), 0u) << plain;
    EXPECT_NE(deep_first.find("\"min_contrast\": 9, "), std::string::npos) << deep_first;
    // Every other field is the deep preset's default.
    VelmoraAssessSettings d{};
    ASSERT_EQ(velmora_default_assess_settings_for(VELMORA_ENGINE_DEEP, &d), VELMORA_STATUS_OK);
    // Three fields stand for the rest. Their values are compared as floats, not as text, so the
    // way the number is printed doesn't matter.
    for (const auto& [name, value] : std::vector<std::pair<std::string, float>>{
             {"max_skew_degrees", d.max_skew_degrees},
             {"max_speck_density", d.max_speck_density},
             {"min_expected_accuracy", d.min_expected_accuracy}}) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(deep_first, m, std::regex("\"" + name + "\": ([-0-9.e]+)")))
            << name;
        EXPECT_EQ(static_cast<float>(std::stod(m[1].str())), value) << name;
    }
    // --min-expected-accuracy over the preset: 0 never sends back for the prediction.
    std::string lenient;
    run_score({"--engine", "deep", "--min-expected-accuracy", "0"}, lenient);
    // The brace after the 0 rules out a longer number that starts with 0, such as 0.5, and relies
    // on this being the last field.
    EXPECT_NE(lenient.find("\"min_expected_accuracy\": 0}"), std::string::npos) << lenient;
    // An unknown preset names the keys the library has.
    std::string keys;
    // Builds the list as the error message has it, with ", " before each key but the first, so a
    // new preset in the library changes the expected text by itself.
    for (std::int32_t e = 0; e < VELMORA_ENGINE_COUNT; ++e) {
        keys += std::string(e ? ", " : "") + velmora_engine_key(e);
    }
    // Keys match exactly: a different case, a numeric code and an empty value are refused just
    // like an unknown name.
    for (const std::string bad : {"paddle", "", "Deep", "1"}) {
        const Outcome r = velmora({"check", "--engine", bad, skewed});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("invalid value '" + bad + "' for --engine (" + keys + ")"),
                  std::string::npos)
            << r.err;
    }
    EXPECT_EQ(velmora({"check", "--engine"}).status, 2);
}

TEST_F(VerdictTest, AnnotatedCopyOutlinesTheGlareInItsColour) {
    const std::string glare = page(glare_page);
    // The test doesn't create the folder "marked", so the tool has to. The copy goes there under
    // the page's name with ".annotated.png" at its end.
    const Outcome r = velmora({"check", "--jsonl", "--annotate", at("marked"), glare});
    ASSERT_EQ(r.status, 0) << r.err;
    // The lambda lets the match be const. A match holds iterators into r.out, so r must outlive
    // both m and size.
    const std::smatch m = [&] {
        std::smatch found;
        std::regex_search(r.out, found,
                          std::regex(R"(\{"kind": "glare", "code": 5, "x": (\d+), "y": (\d+))"));
        return found;
    }();
    // Three entries are the whole match and its two groups; a failed search leaves none, and
    // reading the numbers below would then make no sense.
    ASSERT_EQ(m.size(), 3u) << r.out;
    // Both searches take the first finding with code 5, so this width and height go with the x and
    // y found above.
    const std::smatch size = [&] {
        std::smatch found;
        std::regex_search(
            r.out, found,
            std::regex(R"("code": 5, "x": \d+, "y": \d+, "width": (\d+), "height": (\d+))"));
        return found;
    }();
    ASSERT_EQ(size.size(), 3u) << r.out;
    const velmora::cli::Image marked = velmora::cli::read_image(at("marked/glare.annotated.png"));
    // The page was written as one gray channel, while the copy needs three to show a coloured
    // outline; the pixel lookups below count on three bytes per pixel.
    ASSERT_EQ(marked.channels, 3);
    const auto pixel = [&](int row, int col) {
        const unsigned char* p =
            &marked.pixels[(static_cast<std::size_t>(row) * marked.cols + col) * 3];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    // Halfway down its left side (the bright regions' outlines lie elsewhere), a border 3 px
    // thick, and inside it the page.
    const int x = std::stoi(m[1]), y = std::stoi(m[2]) + std::stoi(size[2]) / 2;
    // For a box with x 170, y 240 and height 220, the row is 240 + 110 = 350. Columns 170 and 172
    // have to show the outline colour, and column 173 must not.
    EXPECT_EQ(pixel(y, x), (std::vector<int>{220, 0, 220}));
    EXPECT_EQ(pixel(y, x + 2), (std::vector<int>{220, 0, 220}));
    EXPECT_NE(pixel(y, x + 3), (std::vector<int>{220, 0, 220}));
    // The legend names the finding's kind only when the page has one: taller than the four
    // detector kinds' legend of a clean page.
    const std::string clean = page(clean_page);
    // The clean page goes into the same folder; its different name keeps it from overwriting the
    // glare copy.
    ASSERT_EQ(velmora({"check", "--annotate", at("marked"), clean}).status, 0);
    const velmora::cli::Image plain = velmora::cli::read_image(at("marked/clean.annotated.png"));
    // The legend's height: from the top to the bottom row of its gray frame.
    const auto legend_rows = [](const velmora::cli::Image& image) {
        // The value -1 means no row found yet. An image without the frame colour in this column
        // gives 0, which is less than any real legend.
        int top = -1, bottom = -1;
        const int col = image.cols - 8;  // inside the legend's frame, right of the names
        for (int row = 0; row < image.rows; ++row) {
            const unsigned char* p =
                &image.pixels[(static_cast<std::size_t>(row) * image.cols + col) * 3];
            // The scan keeps the first and last row of this exact gray, so the names and colour
            // samples between them don't affect the result. A page pixel of the same gray in this
            // column would be counted as well.
            if (p[0] == 96 && p[1] == 96 && p[2] == 96) {
                if (top < 0) top = row;
                bottom = row;
            }
        }
        // This is the distance between the two rows, one less than the number of rows; both images
        // are measured alike, so the comparison holds.
        return bottom - top;
    };
    EXPECT_GT(legend_rows(marked), legend_rows(plain));
}

}  // namespace

namespace {

// Every field of VelmoraAssessSettings is an option, in --help and in docs/cli.md.
TEST_F(VerdictTest, EveryAssessSettingIsAnOptionInTheHelpAndTheDocs) {
    // The option names come from the header's text, so a new float field in the settings fails
    // here until the help, the docs and the option parser know it.
    const std::string header = slurp(VELMORA_HEADER_PATH);
    const std::string docs =
        slurp(fs::path(VELMORA_HEADER_PATH).parent_path().parent_path() / "docs" / "cli.md");
    const auto open = header.find("typedef struct VelmoraAssessSettings {");
    const auto close = header.find("} VelmoraAssessSettings;");
    ASSERT_NE(open, std::string::npos);
    const std::string body = header.substr(open, close - open);
    // Matches only float fields that start a line; the engine field is an int32_t and is checked
    // separately at the end.
    const std::regex field(R"(\n\s*float (\w+);)");
    const Outcome help = velmora({"--help"});
    ASSERT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--fail-on-retake"), std::string::npos);
    int fields = 0;
    for (std::sregex_iterator it(body.begin(), body.end(), field), end; it != end; ++it) {
        // The name is derived mechanically: min_text_height_px becomes --min-text-height-px.
        std::string option = "--" + (*it)[1].str();
        std::replace(option.begin(), option.end(), '_', '-');
        EXPECT_NE(help.out.find(option + " F"), std::string::npos) << option;
        EXPECT_NE(docs.find("`" + option + " F`"), std::string::npos) << option;
        // And the tool takes it.
        EXPECT_EQ(velmora({"check", option, "1", "/nonexistent.png"}).status, 2) << option;
        // An unknown option and an unreadable file both end with status 2, so the status can't
        // tell whether the option was accepted; only the message can.
        const Outcome r = velmora({"check", option, "1", "/nonexistent.png"});
        EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << r.err;
        ++fields;
    }
    // A fixed count catches a pattern that no longer matches the header, in which case the loop
    // would check nothing and pass.
    EXPECT_EQ(fields, 15);
    // The preset, an enumeration: --engine with its keys.
    ASSERT_NE(body.find("\n    int32_t engine;"), std::string::npos);
    EXPECT_NE(help.out.find("--engine tesseract|deep"), std::string::npos) << help.out;
    EXPECT_NE(docs.find("`--engine tesseract|deep`"), std::string::npos);
}

// A value out of an assess setting's range names the range the library takes (found by asking
// it, so a wrong bound or the wrong end is caught here) and where the defaults are; --help and
// so the man page give every default as velmora_default_assess_settings has it.
TEST_F(VerdictTest, AssessSettingsOutOfRangeNameTheirRangeAndHelpGivesTheDefaults) {
    struct Case {
        std::string option, value, range;
    };
    // The cases go past the upper end, below the lower end and to infinity. A setting with no
    // upper limit words its range as "0 or more" instead of naming two ends.
    for (const Case& c : std::vector<Case>{{"--max-skew-degrees", "91", "0 to 90"},
                                           {"--max-skew-degrees", "-0.5", "0 to 90"},
                                           {"--min-paper-level", "255.5", "0 to 255"},
                                           {"--max-glare-fraction", "1.01", "0 to 1"},
                                           {"--max-glare-fraction", "inf", "0 to 1"},
                                           {"--min-directional-sharpness", "-1", "0 to 1"},
                                           {"--min-margin-px", "-3", "0 or more"}}) {
        // The file doesn't exist either, yet the range error is expected, so the values have to be
        // checked before any page is opened.
        const Outcome r = velmora({"check", c.option, c.value, "/nonexistent.png"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // The whole of standard error is compared, so the value has to be echoed as it was typed
        // and nothing else may be printed.
        EXPECT_EQ(r.err, "velmora-ocr: value " + c.value + " for " + c.option +
                             " is out of range: " + c.range +
                             " (the defaults and ranges: velmora-ocr check --help, man "
                             "velmora-ocr, docs/assess.md)\n");
    }
    // The bounds themselves are taken; infinity where there is no upper bound.
    for (const std::vector<std::string>& taken :
         std::vector<std::vector<std::string>>{{"--max-skew-degrees", "90"},
                                               {"--max-skew-degrees", "0"},
                                               {"--min-paper-level", "255"},
                                               {"--min-margin-px", "inf"}}) {
        const Outcome r = velmora(concat(concat({"check"}, taken), {"/nonexistent.png"}));
        // The run still fails on the missing file, so only the absence of the range message shows
        // that the bound was taken.
        EXPECT_EQ(r.err.find("out of range"), std::string::npos) << r.err;
    }
    const Outcome help = velmora({"check", "--help"});
    ASSERT_EQ(help.status, 0);
    // One default where the presets agree, else each preset's by its key.
    VelmoraAssessSettings tesseract{}, deep{};
    ASSERT_EQ(velmora_default_assess_settings_for(VELMORA_ENGINE_TESSERACT, &tesseract),
              VELMORA_STATUS_OK);
    ASSERT_EQ(velmora_default_assess_settings_for(VELMORA_ENGINE_DEEP, &deep), VELMORA_STATUS_OK);
    // Pointers to members let one loop read the same field from both presets' settings.
    const std::vector<std::pair<std::string, float VelmoraAssessSettings::*>> fields = {
        {"--min-text-height-px F", &VelmoraAssessSettings::min_text_height_px},
        {"--min-sharpness F", &VelmoraAssessSettings::min_sharpness},
        {"--max-skew-degrees F", &VelmoraAssessSettings::max_skew_degrees},
        {"--max-glare-fraction F", &VelmoraAssessSettings::max_glare_fraction},
        {"--min-margin-px F", &VelmoraAssessSettings::min_margin_px},
        {"--min-expected-accuracy F", &VelmoraAssessSettings::min_expected_accuracy}};
    for (const auto& [option, field] : fields) {
        char shown[64];
        // Equal defaults of 0.5 are expected as "(default 0.5; ", while 0.5 and 0.7 give "(default
        // tesseract 0.5, deep 0.7; ". The comparison is exact, so values that differ only beyond
        // the digits %g prints still need the longer form.
        if (tesseract.*field == deep.*field) {
            std::snprintf(shown, sizeof shown, "(default %g; ",
                          static_cast<double>(tesseract.*field));
        } else {
            std::snprintf(shown, sizeof shown, "(default tesseract %g, deep %g; ",
                          static_cast<double>(tesseract.*field), static_cast<double>(deep.*field));
        }
        const auto at = help.out.find(option);
        ASSERT_NE(at, std::string::npos) << option;
        // An option's entry ends where the next line starting with four spaces and two dashes
        // begins, so a default can't be found in a neighbour's text. For the last entry the search
        // gives npos, and substr then runs to the end of the help.
        const auto next = help.out.find("\n    --", at + 1);
        EXPECT_NE(help.out.substr(at, next - at).find(shown), std::string::npos)
            << option << " " << shown << "\n"
            << help.out.substr(at, next - at);
    }
}

// docs/assess.md's table of the defaults says what the library has: a calibration that moves a
// default fails here until the table says it too (the tool's --help and the docs' outputs are
// written from the library, this table is prose).
TEST_F(VerdictTest, TheDocumentedDefaultsAreTheLibrarys) {
    // The docs folder is looked up two levels above the header file, next to the folder that holds
    // the header.
    const std::string docs =
        slurp(fs::path(VELMORA_HEADER_PATH).parent_path().parent_path() / "docs" / "assess.md");
    VelmoraAssessSettings t{}, d{};
    ASSERT_EQ(velmora_default_assess_settings_for(VELMORA_ENGINE_TESSERACT, &t), VELMORA_STATUS_OK);
    ASSERT_EQ(velmora_default_assess_settings_for(VELMORA_ENGINE_DEEP, &d), VELMORA_STATUS_OK);
    // This list is kept by hand, unlike the one read from the header in the help test, so a new
    // setting needs a line here to have its documented default checked.
    const std::vector<std::pair<std::string, float VelmoraAssessSettings::*>> fields = {
        {"min_text_height_px", &VelmoraAssessSettings::min_text_height_px},
        {"min_sharpness", &VelmoraAssessSettings::min_sharpness},
        {"min_directional_sharpness", &VelmoraAssessSettings::min_directional_sharpness},
        {"max_skew_degrees", &VelmoraAssessSettings::max_skew_degrees},
        {"min_contrast", &VelmoraAssessSettings::min_contrast},
        {"min_contrast_to_noise", &VelmoraAssessSettings::min_contrast_to_noise},
        {"max_speck_density", &VelmoraAssessSettings::max_speck_density},
        {"min_paper_level", &VelmoraAssessSettings::min_paper_level},
        {"max_dark_fraction", &VelmoraAssessSettings::max_dark_fraction},
        {"max_lighting_spread", &VelmoraAssessSettings::max_lighting_spread},
        {"max_glare_fraction", &VelmoraAssessSettings::max_glare_fraction},
        {"min_margin_px", &VelmoraAssessSettings::min_margin_px},
        {"max_dark_border_fraction", &VelmoraAssessSettings::max_dark_border_fraction},
        {"max_skew_spread_degrees", &VelmoraAssessSettings::max_skew_spread_degrees},
        {"min_expected_accuracy", &VelmoraAssessSettings::min_expected_accuracy}};
    // One column per preset, in code order.
    const auto table =
        docs.find("| setting | " + std::string(velmora_engine_key(VELMORA_ENGINE_TESSERACT)) +
                  " (calibrated) | " + velmora_engine_key(VELMORA_ENGINE_DEEP) + " (calibrated) |");
    // The heading fixes the order of the columns, and its position is where the row searches
    // start, so a similar row earlier in the document doesn't count.
    ASSERT_NE(table, std::string::npos);
    for (const auto& [name, field] : fields) {
        char row[128];
        // The leading line break ties the match to the start of a line. With %g a default of 2.5
        // has to stand in the table as 2.5, not 2.50, and a whole number without a decimal point.
        std::snprintf(row, sizeof row, "\n| `%s` | %g | %g |", name.c_str(),
                      static_cast<double>(t.*field), static_cast<double>(d.*field));
        // Adding 1 skips the line break at the start of row, so the message shows the missing
        // table row alone.
        EXPECT_NE(docs.find(row, table), std::string::npos) << "docs/assess.md lacks " << (row + 1);
    }
}

}  // namespace
