// The readiness check through the shared library: the assessment honours the host's size,
// settings are checked before a pixel is read, nothing is written on failure, the findings are
// located records of the new kinds, and the reasons read as keys and sentences.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "assess_pages.h"
#include "assess_settings.h"
#include "text_page.h"
#include "velmora_ocr_core.h"

namespace {

using velmora::GrayImage;
using namespace velmora::test;

// An assessment whose every byte is 0xA5: a field the library did not write keeps that pattern.
VelmoraAssessment marked(std::uint32_t size) {
    // The fill covers the whole struct, size included, so the size must be set after it.
    VelmoraAssessment a;
    std::memset(&a, 0xA5, sizeof a);
    a.size = size;
    return a;
}

// Looks byte by byte from offset `from` to the end of the struct. Callers that expect no write at
// all pass 4, because bytes 0 to 3 hold the size that marked() itself put there.
bool untouched_from(const VelmoraAssessment& a, std::size_t from) {
    const auto* p = reinterpret_cast<const unsigned char*>(&a);
    for (std::size_t k = from; k < sizeof a; ++k) {
        if (p[k] != 0xA5) return false;
    }
    return true;
}

// Gray paper at 170 with text and a glare patch.
GrayImage glare_page() {
    // The patch is drawn last, so it covers text and noise alike with a flat 255. It spans rows 60
    // to 139 and columns 100 to 219, both ends included: 80 x 120 of 300 x 400 pixels, a share of
    // 0.08.
    GrayImage page = plain_page(300, 400, 170);
    draw_text(page, 20, 20, 280, 380, 14, 40);
    add_noise(page, 2.0, 3);
    fill(page, 60, 100, 139, 219, 255);
    return page;
}

// The page's glare share of 0.08 lies well above the 2 % limit, so the page must be refused, with
// exactly one finding, whichever of the three pixel layouts carries it.
TEST(TryAssess, FindsGlareAsLocatedRecordsAtEveryStride) {
    const GrayImage page = glare_page();
    const VelmoraAssessSettings settings = velmora::test::logic_settings();  // glare from 2 %
    VelmoraAssessment first{};
    for (int stride : {1, 3, 4}) {
        SCOPED_TRACE(stride);
        const std::vector<unsigned char> data = buffer_of(page, stride);
        // Every turn starts from the same byte pattern, so the memcmp at the end compares like
        // with like even for a byte the library might leave alone.
        VelmoraAssessment a = marked(sizeof(VelmoraAssessment));
        DefectRecord* findings = nullptr;
        // Starts at a value no successful call returns, so a count left unwritten fails the check
        // below.
        std::int32_t count = -1;
        ASSERT_EQ(try_assess(data.data(), 300, 400, stride, &settings, &a, &findings, &count),
                  VELMORA_STATUS_OK);
        EXPECT_EQ(a.size, sizeof(VelmoraAssessment));
        EXPECT_EQ(a.ready, 0);
        // `reasons` is a bit mask: the reason numbered k sets bit k, and a page may carry several
        // at once.
        EXPECT_NE(a.reasons & (1u << VELMORA_REASON_GLARE), 0u);
        EXPECT_NEAR(a.glare_fraction, 80.0 * 120.0 / (300.0 * 400.0), 0.005);
        EXPECT_NEAR(a.paper_level, 170.0f, 2.0f);
        ASSERT_NE(findings, nullptr);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(findings[0].kind, VELMORA_DEFECT_GLARE);
        // x is the column and y the row, the reverse of the fill's argument order. Width and
        // height are the last pixel minus the first, 219 - 100 = 119 and 139 - 60 = 79, one less
        // than the number of pixels covered.
        EXPECT_NEAR(findings[0].x, 100, 4);
        EXPECT_NEAR(findings[0].y, 60, 4);
        EXPECT_NEAR(findings[0].width, 119, 4);
        EXPECT_NEAR(findings[0].height, 79, 4);
        // The findings are a block the library hands over to the caller, so each turn gives its
        // own back before the next call replaces the pointer.
        release_block(findings);
        // Stride 1 sets the reference, so the comparison below says something only at strides 3
        // and 4: there all the measures must match to the bit.
        if (stride == 1) first = a;
        EXPECT_EQ(std::memcmp(&first, &a, sizeof a), 0);  // the same gray page
    }
}

// A host built against a shorter struct passes its own size, and the library must not write beyond
// it. Each short result is compared with a full one from the same page: equal up to the cut, the
// fill pattern after it.
TEST(TryAssess, WritesOnlyTheFieldsWithinTheHostsSize) {
    const std::vector<unsigned char> data = buffer_of(glare_page(), 3);
    VelmoraAssessment full = marked(sizeof(VelmoraAssessment));
    // Null for both findings and count is a valid call: the host wants the measures without the
    // records.
    ASSERT_EQ(try_assess(data.data(), 300, 400, 3, nullptr, &full, nullptr, nullptr),
              VELMORA_STATUS_OK);
    for (std::uint32_t size : {16u, 17u, 20u, 23u, 52u, 95u, 96u, 100u, 111u}) {
        SCOPED_TRACE(size);
        VelmoraAssessment a = marked(size);
        ASSERT_EQ(try_assess(data.data(), 300, 400, 3, nullptr, &a, nullptr, nullptr),
                  VELMORA_STATUS_OK);
        // Fields are 4 bytes wide and one that does not fit whole is left out: size 23 gives 20
        // written bytes and size 17 gives 16, so bytes 20 to 22 or byte 16 stay untouched although
        // they lie within the size.
        const std::size_t written = size / 4 * 4;
        // The first 4 bytes are skipped on both sides because they hold the sizes, which differ by
        // design.
        EXPECT_EQ(std::memcmp(reinterpret_cast<const unsigned char*>(&a) + 4,
                              reinterpret_cast<const unsigned char*>(&full) + 4, written - 4),
                  0);
        EXPECT_TRUE(untouched_from(a, written));
    }
    // A verdict of 16 bytes: ready, score, reasons.
    VelmoraAssessment verdict = marked(VELMORA_ASSESSMENT_SIZE_VERDICT);
    ASSERT_EQ(try_assess(data.data(), 300, 400, 3, nullptr, &verdict, nullptr, nullptr),
              VELMORA_STATUS_OK);
    EXPECT_EQ(verdict.ready, full.ready);
    EXPECT_EQ(verdict.score, full.score);
    EXPECT_EQ(verdict.reasons, full.reasons);
    EXPECT_TRUE(untouched_from(verdict, 16));
}

// A settings field set to a refused value.
struct BadSetting {
    const char* name;
    // Byte offset of a float field, so that one loop can spoil any field of the settings by
    // number. A field of another type or width must not be listed here.
    std::size_t offset;
    float value;
};

// One field at a time is moved out of range while the others keep their defaults, so a refusal can
// come from that field alone. NaN has its own rows because every ordered comparison with it is
// false: a check that merely asks whether a value is below the minimum or above the maximum would
// let it through.
TEST(TryAssess, RefusesSettingsOutOfRangeAndWritesNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const BadSetting cases[] = {
        {"min_text_height_px", offsetof(VelmoraAssessSettings, min_text_height_px), -1.0f},
        {"min_sharpness", offsetof(VelmoraAssessSettings, min_sharpness), nan},
        {"min_directional_sharpness", offsetof(VelmoraAssessSettings, min_directional_sharpness),
         1.5f},
        {"max_skew_degrees", offsetof(VelmoraAssessSettings, max_skew_degrees), 91.0f},
        {"min_contrast", offsetof(VelmoraAssessSettings, min_contrast), -inf},
        {"min_contrast_to_noise", offsetof(VelmoraAssessSettings, min_contrast_to_noise), -0.5f},
        {"max_speck_density", offsetof(VelmoraAssessSettings, max_speck_density), nan},
        {"min_paper_level", offsetof(VelmoraAssessSettings, min_paper_level), 256.0f},
        {"max_dark_fraction", offsetof(VelmoraAssessSettings, max_dark_fraction), 1.01f},
        {"max_lighting_spread", offsetof(VelmoraAssessSettings, max_lighting_spread), -0.1f},
        {"max_glare_fraction", offsetof(VelmoraAssessSettings, max_glare_fraction), inf},
        {"min_margin_px", offsetof(VelmoraAssessSettings, min_margin_px), -2.0f},
        {"max_dark_border_fraction", offsetof(VelmoraAssessSettings, max_dark_border_fraction),
         1.5f},
        {"max_skew_spread_degrees", offsetof(VelmoraAssessSettings, max_skew_spread_degrees),
         91.0f},
    };
    const std::vector<unsigned char> data = buffer_of(glare_page(), 3);
    for (const BadSetting& k : cases) {
        SCOPED_TRACE(k.name);
        VelmoraAssessSettings s;
        velmora_default_assess_settings(&s);
        // Copying the bytes stores the float at a computed offset without reaching the struct
        // through a pointer of the wrong type.
        std::memcpy(reinterpret_cast<unsigned char*>(&s) + k.offset, &k.value, sizeof k.value);
        VelmoraAssessment a = marked(sizeof a);
        // A non-null address that serves as a mark and is never read through. Starting from null
        // would hide a library that clears the pointer on failure, which also counts as writing.
        DefectRecord* findings = reinterpret_cast<DefectRecord*>(&a);
        std::int32_t count = -7;
        EXPECT_EQ(try_assess(data.data(), 300, 400, 3, &s, &a, &findings, &count),
                  VELMORA_STATUS_INVALID_ARGUMENT);
        EXPECT_TRUE(untouched_from(a, 4));
        EXPECT_EQ(findings, reinterpret_cast<DefectRecord*>(&a));
        EXPECT_EQ(count, -7);
    }
    VelmoraAssessSettings small;
    velmora_default_assess_settings(&small);
    // Every field still holds a valid default here, so the size alone causes the refusal.
    small.size = 48;
    VelmoraAssessment a = marked(sizeof a);
    EXPECT_EQ(try_assess(data.data(), 300, 400, 3, &small, &a, nullptr, nullptr),
              VELMORA_STATUS_INVALID_ARGUMENT);
    // 0.3.0's struct: the fields after it are not read (a refused value there is not seen) and
    // take their defaults.
    VelmoraAssessSettings earlier;
    velmora_default_assess_settings(&earlier);
    earlier.size = VELMORA_ASSESS_SETTINGS_SIZE_V1;
    earlier.max_dark_border_fraction = -1.0f;
    earlier.max_skew_spread_degrees = -1.0f;
    VelmoraAssessment by_earlier = marked(sizeof by_earlier),
                      by_default = marked(sizeof by_default);
    EXPECT_EQ(try_assess(data.data(), 300, 400, 3, &earlier, &by_earlier, nullptr, nullptr),
              VELMORA_STATUS_OK);
    EXPECT_EQ(try_assess(data.data(), 300, 400, 3, nullptr, &by_default, nullptr, nullptr),
              VELMORA_STATUS_OK);
    // Equality over the whole struct shows both halves of the rule: the two -1 values were neither
    // refused nor used, and the defaults that replaced them are those a null settings pointer
    // gives.
    EXPECT_EQ(std::memcmp(&by_earlier, &by_default, sizeof by_default), 0);
    // The edges of each range are accepted; an infinite maximum judges nothing.
    VelmoraAssessSettings edge;
    velmora_default_assess_settings(&edge);
    edge.min_directional_sharpness = 1.0f;
    edge.max_skew_degrees = 90.0f;
    edge.max_skew_spread_degrees = 90.0f;
    edge.min_paper_level = 0.0f;
    // Infinity is accepted for this limit yet refused for max_glare_fraction in the table above,
    // which is a share and ends at 1.
    edge.max_speck_density = inf;
    edge.max_glare_fraction = 1.0f;
    // `a` can be used again without a new mark because the refused call above left its size field
    // as it was.
    EXPECT_EQ(try_assess(data.data(), 300, 400, 3, &edge, &a, nullptr, nullptr), VELMORA_STATUS_OK);
    // The patch covers about 0.08 of the page, which cannot exceed a limit of 1, so the same page
    // that is refused for glare at 2 % carries no glare bit here.
    EXPECT_EQ(a.reasons & (1u << VELMORA_REASON_GLARE), 0u);
}

// Each call spoils one argument and keeps the rest valid. findings and count are shared by all the
// calls, so a write by any of them shows in the checks at the end.
TEST(TryAssess, RefusesBadArgumentsAndWritesNothing) {
    const std::vector<unsigned char> data = buffer_of(glare_page(), 3);
    DefectRecord* findings = nullptr;
    std::int32_t count = -7;
    EXPECT_EQ(try_assess(data.data(), 300, 400, 3, nullptr, nullptr, &findings, &count),
              VELMORA_STATUS_INVALID_ARGUMENT);
    // One byte short of the 16-byte verdict, the smallest size accepted in the tests above.
    VelmoraAssessment a = marked(15);
    EXPECT_EQ(try_assess(data.data(), 300, 400, 3, nullptr, &a, &findings, &count),
              VELMORA_STATUS_INVALID_ARGUMENT);
    a = marked(sizeof a);
    // Findings without a count are refused, since the host could not tell how many records it got.
    EXPECT_EQ(try_assess(data.data(), 300, 400, 3, nullptr, &a, &findings, nullptr),
              VELMORA_STATUS_INVALID_ARGUMENT);
    for (int stride : {0, 2, -1}) {
        EXPECT_EQ(try_assess(data.data(), 300, 400, stride, nullptr, &a, &findings, &count),
                  VELMORA_STATUS_INVALID_ARGUMENT);
    }
    EXPECT_EQ(try_assess(data.data(), -1, 400, 3, nullptr, &a, &findings, &count),
              VELMORA_STATUS_INVALID_ARGUMENT);
    // 50000 x 50000 is 2.5e9 pixels, over the 2^31 - 1 bytes allowed even at one byte each. The
    // buffer holds a 300 x 400 page, so the refusal has to come before any pixel is read.
    EXPECT_EQ(try_assess(data.data(), 50000, 50000, 1, nullptr, &a, &findings, &count),
              VELMORA_STATUS_INVALID_ARGUMENT);
    EXPECT_TRUE(untouched_from(a, 4));
    EXPECT_EQ(findings, nullptr);
    EXPECT_EQ(count, -7);
}

// A page without characters has nothing to judge as small or blurred, so the missing text must not
// count against it.
TEST(TryAssess, EmptyAndBlankPagesAreReadyWithoutText) {
    VelmoraAssessment a = marked(sizeof a);
    DefectRecord* findings = nullptr;
    std::int32_t count = -1;
    // A null pixel pointer is accepted because a 0 x 0 page has no pixel to read.
    ASSERT_EQ(try_assess(nullptr, 0, 0, 3, nullptr, &a, &findings, &count), VELMORA_STATUS_OK);
    EXPECT_EQ(a.ready, 1);
    EXPECT_EQ(a.score, 1.0f);
    EXPECT_EQ(a.text_components, 0);
    // No findings still means a real block with count 0, not a null pointer, and the host has to
    // release it like any other.
    ASSERT_NE(findings, nullptr);
    EXPECT_EQ(count, 0);
    release_block(findings);

    GrayImage blank = plain_page(400, 300, 235);
    add_noise(blank, 2.0, 8);
    const std::vector<unsigned char> data = buffer_of(blank, 1);
    // `a` still holds the empty page's results, but its size field is intact and that is what the
    // call needs; the measures are written anew.
    ASSERT_EQ(try_assess(data.data(), 400, 300, 1, nullptr, &a, nullptr, nullptr),
              VELMORA_STATUS_OK);
    EXPECT_EQ(a.reasons & (1u << VELMORA_REASON_BLURRED), 0u);
    EXPECT_EQ(a.text_components, 0);
    EXPECT_EQ(a.ready, 1);
    EXPECT_NEAR(a.noise_sigma, 2.0f, 0.25f);
    EXPECT_EQ(a.contrast, 0.0f);
}

// A scanner's dark band 280 px wide at the left of an 800-column page (35 %): dark at the
// defaults (a quarter), with the band among the shadows; the text beside it is no band. The
// band's outer tiles take no part in dark_fraction.
TEST(TryAssess, AWideDarkScannerBorderIsDark) {
    // The band is filled after the noise, so it is an even 25 over columns 0 to 279. The text
    // begins at column 330, which leaves bare paper between the two.
    GrayImage page = plain_page(600, 800, 220);
    draw_text(page, 30, 330, 570, 770, 16, 30);
    add_noise(page, 2.0, 5);
    fill(page, 0, 0, 599, 279, 25);
    const std::vector<unsigned char> data = buffer_of(page, 1);
    VelmoraAssessment a{};
    // The size must be set before the call: the library takes from it how much of the struct it
    // may write.
    a.size = sizeof a;
    DefectRecord* findings = nullptr;
    std::int32_t count = 0;
    ASSERT_EQ(try_assess(data.data(), 600, 800, 1, nullptr, &a, &findings, &count),
              VELMORA_STATUS_OK);
    // 280 of 800 columns is 0.35, compared exactly: the edge of the band must be found to the
    // pixel, as one column more or less would move the share by 0.00125.
    EXPECT_EQ(a.dark_border_left, 0.35f);
    EXPECT_EQ(a.dark_border_top, 0.0f);
    EXPECT_EQ(a.dark_border_right, 0.0f);
    EXPECT_EQ(a.dark_border_bottom, 0.0f);
    EXPECT_NE(a.reasons & (1u << VELMORA_REASON_DARK), 0u);
    // The band may stand anywhere in the list, so all records are searched. As elsewhere the width
    // is last minus first column, 279 for 280 columns, and the height 599 for 600 rows.
    bool band = false;
    for (std::int32_t k = 0; k < count; ++k) {
        const DefectRecord& d = findings[k];
        band = band || (d.x == 0 && d.y == 0 && d.width == 279 && d.height == 599 &&
                        d.kind == VELMORA_DEFECT_SHADOW);
    }
    EXPECT_TRUE(band);
    release_block(findings);
}

// The shaded block covers rows 0 to 199 and columns 0 to 299, an eighth of the page. It must show
// both as dark and as uneven light, and be located as the first finding.
TEST(TryAssess, AShadowedCornerIsAShadowAndUnevenLight) {
    GrayImage page = plain_page(600, 800, 220);
    draw_text(page, 30, 30, 570, 770, 16, 30);
    add_noise(page, 2.0, 1);
    shade(page, 0, 0, 199, 299, 51.0 / 220.0);
    const std::vector<unsigned char> data = buffer_of(page, 3);
    const VelmoraAssessSettings settings = velmora::test::logic_settings();  // uneven light on
    VelmoraAssessment a{};
    a.size = sizeof a;
    DefectRecord* findings = nullptr;
    std::int32_t count = 0;
    ASSERT_EQ(try_assess(data.data(), 600, 800, 3, &settings, &a, &findings, &count),
              VELMORA_STATUS_OK);
    // Masking with both bits and comparing with both demands that the two reasons are set
    // together, while any other reason the page may have is ignored.
    EXPECT_EQ(a.reasons & ((1u << VELMORA_REASON_DARK) | (1u << VELMORA_REASON_UNEVEN_LIGHTING)),
              (1u << VELMORA_REASON_DARK) | (1u << VELMORA_REASON_UNEVEN_LIGHTING));
    ASSERT_GE(count, 1);
    EXPECT_EQ(findings[0].kind, VELMORA_DEFECT_SHADOW);
    EXPECT_EQ(findings[0].x, 0);
    EXPECT_EQ(findings[0].y, 0);
    // The two sides on the page's edge are exact, but the inner sides are found only to within 28
    // pixels.
    EXPECT_NEAR(findings[0].width, 299, 28);
    EXPECT_NEAR(findings[0].height, 199, 28);
    release_block(findings);
}

// Reasons outside 0 to VELMORA_REASON_COUNT - 1 have no key and no sentence: the key is null and
// the advice returns -1.
TEST(ReasonText, KeysAndSentencesThroughTheLibrary) {
    EXPECT_STREQ(velmora_reason_key(VELMORA_REASON_SKEWED), "skewed");
    EXPECT_STREQ(velmora_reason_key(VELMORA_REASON_UNEVEN_LIGHTING), "uneven_lighting");
    EXPECT_EQ(velmora_reason_key(VELMORA_REASON_COUNT), nullptr);
    EXPECT_EQ(velmora_reason_key(-1), nullptr);

    VelmoraAssessment a{};
    a.size = sizeof a;
    a.skew_degrees = 4.1f;
    // The degree sign is two bytes in UTF-8, so the sentence is 32 bytes long though it shows 31
    // characters. The returned length counts bytes.
    const std::string expected = "page tilted 4.1\xC2\xB0: straighten it";
    const std::int32_t length = static_cast<std::int32_t>(expected.size());
    // With no buffer and capacity 0 the call just measures, as snprintf does. The length leaves
    // out the terminator, so a host allocates one byte more.
    EXPECT_EQ(velmora_reason_advice(VELMORA_REASON_SKEWED, &a, nullptr, nullptr, 0), length);
    char text[64];
    // The filler makes a missing terminator visible: the string built from the buffer would run on
    // into the x's.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(velmora_reason_advice(VELMORA_REASON_SKEWED, &a, nullptr, text, sizeof text), length);
    EXPECT_EQ(std::string(text), expected);
    // Cut as snprintf cuts, before a character rather than inside the degree sign's bytes.
    std::memset(text, 'x', sizeof text);
    // Capacity 17 leaves 16 bytes for text beside the terminator. "page tilted 4.1" takes 15, and
    // the 16th would be the first half of the degree sign, so it is dropped as well. The return
    // value stays the full 32, which tells the host that the text was cut.
    EXPECT_EQ(velmora_reason_advice(VELMORA_REASON_SKEWED, &a, nullptr, text, 17), length);
    EXPECT_EQ(std::string(text), "page tilted 4.1");
    EXPECT_EQ(velmora_reason_advice(VELMORA_REASON_COUNT, &a, nullptr, text, sizeof text), -1);
    EXPECT_EQ(velmora_reason_advice(VELMORA_REASON_SKEWED, nullptr, nullptr, text, sizeof text),
              -1);
    // The assessment is read within its size only: a verdict-sized one has no angle.
    VelmoraAssessment verdict = a;
    // The copy still holds 4.1 in memory, beyond the 16 bytes its size admits. The sentence must
    // say 0, which shows that the library went by the size and not by its own idea of the struct.
    verdict.size = VELMORA_ASSESSMENT_SIZE_VERDICT;
    EXPECT_GT(velmora_reason_advice(VELMORA_REASON_SKEWED, &verdict, nullptr, text, sizeof text),
              0);
    EXPECT_EQ(std::string(text), "page tilted 0\xC2\xB0: straighten it");
}

TEST(DefaultAssessSettings, FillsEveryFieldAndTheSizeForEachPreset) {
    VelmoraAssessSettings plain, tesseract, deep;
    // The two fills differ on purpose: a byte that neither call wrote would be 0xA5 in one struct
    // and 0x5A in the other, so the equality below also proves that every byte is set, padding
    // included.
    std::memset(&plain, 0xA5, sizeof plain);
    std::memset(&tesseract, 0x5A, sizeof tesseract);
    std::memset(&deep, 0x5A, sizeof deep);
    velmora_default_assess_settings(&plain);
    ASSERT_EQ(velmora_default_assess_settings_for(VELMORA_ENGINE_TESSERACT, &tesseract), 0);
    ASSERT_EQ(velmora_default_assess_settings_for(VELMORA_ENGINE_DEEP, &deep), 0);
    // The plain defaults are the Tesseract preset's, every byte of them.
    EXPECT_EQ(std::memcmp(&plain, &tesseract, sizeof plain), 0);
    EXPECT_EQ(tesseract.engine, VELMORA_ENGINE_TESSERACT);
    EXPECT_EQ(deep.engine, VELMORA_ENGINE_DEEP);
    // The engine field alone makes the two differ, so this says nothing about the thresholds.
    EXPECT_NE(std::memcmp(&tesseract, &deep, sizeof deep), 0);
    for (const VelmoraAssessSettings& s : {tesseract, deep}) {
        SCOPED_TRACE(s.engine);
        EXPECT_EQ(s.size, sizeof s);
        // No default switches its reason off: every lower limit above 0, every upper limit
        // below the top of its measure's range; no page ready below an expected 0.5.
        for (float least :
             {s.min_text_height_px, s.min_sharpness, s.min_directional_sharpness, s.min_contrast,
              s.min_contrast_to_noise, s.min_paper_level, s.min_margin_px}) {
            EXPECT_GT(least, 0.0f);
        }
        for (float most : {s.max_dark_fraction, s.max_lighting_spread, s.max_glare_fraction,
                           s.max_dark_border_fraction}) {
            EXPECT_LT(most, 1.0f);
        }
        EXPECT_LT(s.max_skew_degrees, 90.0f);
        EXPECT_LT(s.max_skew_spread_degrees, 90.0f);
        EXPECT_LT(s.max_speck_density, 1.0e6f);
        EXPECT_GE(s.min_expected_accuracy, 0.5f);
        EXPECT_LE(s.min_expected_accuracy, 1.0f);
    }
    // An unknown preset or no struct: refused, nothing written.
    VelmoraAssessSettings untouched;
    std::memset(&untouched, 0x5A, sizeof untouched);
    VelmoraAssessSettings probe = untouched;
    // The values just outside either end of the valid range.
    for (const std::int32_t engine : {-1, VELMORA_ENGINE_COUNT}) {
        EXPECT_EQ(velmora_default_assess_settings_for(engine, &probe),
                  VELMORA_STATUS_INVALID_ARGUMENT);
        EXPECT_EQ(std::memcmp(&probe, &untouched, sizeof probe), 0);
    }
    EXPECT_EQ(velmora_default_assess_settings_for(VELMORA_ENGINE_DEEP, nullptr),
              VELMORA_STATUS_INVALID_ARGUMENT);
    EXPECT_STREQ(velmora_engine_key(VELMORA_ENGINE_TESSERACT), "tesseract");
    EXPECT_STREQ(velmora_engine_key(VELMORA_ENGINE_DEEP), "deep");
    EXPECT_EQ(velmora_engine_key(VELMORA_ENGINE_COUNT), nullptr);
}

// The preset's settings reach the verdict, and an earlier header's struct takes the Tesseract
// preset's values beyond its size; an engine out of range is refused.
TEST(TryAssess, TheEnginePresetPicksTheModel) {
    // One noisy page is assessed under several settings. The measures depend on the page and must
    // agree, whereas the score is a prediction made for the chosen engine and must not.
    velmora::GrayImage page = velmora::test::plain_page(300, 400, 200);
    velmora::test::draw_text(page, 30, 120, 270, 370, 12, 30);
    velmora::test::add_noise(page, 60.0, 4);
    const std::vector<unsigned char> gray = velmora::test::buffer_of(page, 1);
    // Hands back the status beside the assessment. After a refused call just the size field of the
    // returned struct means anything, so the refusals below drop the result and look at the
    // status.
    auto assessed = [&](const VelmoraAssessSettings* s, int32_t* status) {
        VelmoraAssessment a;
        a.size = sizeof a;
        *status = try_assess(gray.data(), 300, 400, 1, s, &a, nullptr, nullptr);
        return a;
    };
    VelmoraAssessSettings tesseract, deep;
    velmora_default_assess_settings_for(VELMORA_ENGINE_TESSERACT, &tesseract);
    velmora_default_assess_settings_for(VELMORA_ENGINE_DEEP, &deep);
    int32_t status = -1;
    const VelmoraAssessment by_tesseract = assessed(&tesseract, &status);
    ASSERT_EQ(status, 0);
    const VelmoraAssessment by_deep = assessed(&deep, &status);
    ASSERT_EQ(status, 0);
    // The same measures, each preset's own prediction.
    EXPECT_EQ(by_tesseract.noise_sigma, by_deep.noise_sigma);
    EXPECT_NE(by_tesseract.score, by_deep.score);
    EXPECT_EQ(assessed(nullptr, &status).score, by_tesseract.score);
    // A 0.3.0 host's struct: the fields past its size are the Tesseract preset's.
    VelmoraAssessSettings earlier = deep;
    // The struct is a copy of the deep preset, engine field included. That field lies beyond the
    // size stated here, so the score must come out as Tesseract's; a score equal to the deep
    // preset's would mean it was read.
    earlier.size = VELMORA_ASSESS_SETTINGS_SIZE_V1;
    EXPECT_EQ(assessed(&earlier, &status).score, by_tesseract.score);
    VelmoraAssessSettings wrong = deep;
    wrong.engine = VELMORA_ENGINE_COUNT;
    assessed(&wrong, &status);
    EXPECT_EQ(status, VELMORA_STATUS_INVALID_ARGUMENT);
    // Starting again from the valid preset clears the bad engine, so the accuracy alone causes the
    // second refusal.
    wrong = deep;
    wrong.min_expected_accuracy = 1.5f;
    assessed(&wrong, &status);
    EXPECT_EQ(status, VELMORA_STATUS_INVALID_ARGUMENT);
}

// Text under heavy noise through the C interface: the stroke width and the flips a global
// threshold makes of the noise (the bits the Windows DLL's test compares), and the same page
// without the noise flipping next to nothing.
TEST(TryAssess, BinarizedNoiseThroughTheLibrary) {
    using namespace velmora::test;
    auto measured = [](double sigma) {
        velmora::GrayImage page = plain_page(300, 400, 200);
        draw_text(page, 30, 120, 270, 370, 12, 30);
        if (sigma > 0.0) add_noise(page, sigma, 4);
        const std::vector<unsigned char> gray = buffer_of(page, 1);
        VelmoraAssessment a;
        a.size = sizeof a;
        // ASSERT_EQ would not compile here: it returns without a value, and this lambda returns an
        // assessment.
        EXPECT_EQ(try_assess(gray.data(), 300, 400, 1, nullptr, &a, nullptr, nullptr),
                  VELMORA_STATUS_OK);
        return a;
    };
    // Compares floats by their bit pattern, so there is no tolerance at all: a change in the last
    // place fails the test.
    auto bits = [](float v) {
        std::uint32_t w;
        std::memcpy(&w, &v, sizeof w);
        return w;
    };
    const VelmoraAssessment noisy = measured(60.0), clean = measured(0.0);
    // These constants belong to this exact page. Changing the drawn box, the gray levels, the
    // noise or the helpers that draw them changes the bits, and the DLL's test has to follow.
    EXPECT_EQ(bits(noisy.stroke_width_px), 0x40247D02u);    // 2.57
    EXPECT_EQ(bits(noisy.ink_flip_fraction), 0x3D72AAC0u);  // 0.0592
    EXPECT_EQ(bits(noisy.binarized_noise), 0x3CBCD61Cu);    // 0.0231
    EXPECT_GT(clean.stroke_width_px, 0.0f);
    EXPECT_LT(clean.ink_flip_fraction, 0.01f);
    EXPECT_GT(noisy.ink_flip_fraction, 5.0f * clean.ink_flip_fraction);
}

// A page photographed at an angle through the C interface: the halves' angles and the text
// tiles' contrast (the bits the Windows DLL's test compares), perspective at the defaults, the
// farthest half as the last finding, and the sentence with the spread.
TEST(TryAssess, KeystoneThroughTheLibrary) {
    // The page comes from a shared helper, so its pixels and its size must be taken from the same
    // place.
    const std::vector<unsigned char> gray = velmora::test::keystone_buffer();
    VelmoraAssessment a;
    a.size = sizeof a;
    DefectRecord* findings = nullptr;
    std::int32_t count = -1;
    ASSERT_EQ(try_assess(gray.data(), velmora::test::keystone_rows, velmora::test::keystone_cols, 1,
                         nullptr, &a, &findings, &count),
              VELMORA_STATUS_OK);
    auto bits = [](float v) {
        std::uint32_t w;
        std::memcpy(&w, &v, sizeof w);
        return w;
    };
    EXPECT_EQ(bits(a.skew_top_degrees), 0xC03AE148u);            // -2.92
    EXPECT_EQ(bits(a.skew_bottom_degrees), 0x403851ECu);         // 2.88
    EXPECT_EQ(bits(a.skew_left_degrees), 0xBF87AE14u);           // -1.06
    EXPECT_EQ(bits(a.skew_right_degrees), 0x3FBAE148u);          // 1.46
    // The spread is the top half against the bottom one: 2.88 - (-2.92) = 5.8. Left and right
    // differ by just 1.46 - (-1.06) = 2.52.
    EXPECT_EQ(bits(a.skew_spread_degrees), 0x40B9999Au);         // 5.8
    EXPECT_EQ(bits(a.tile_contrast_low), 0x43350000u);           // 181
    // The contrast divided by the noise: 181 / 724 puts the noise of this clean drawing at 0.25.
    EXPECT_EQ(bits(a.tile_contrast_to_noise_low), 0x44350000u);  // 724
    EXPECT_EQ(bits(a.faint_text_share), 0x3BE953F7u);            // 0.00712
    EXPECT_NE(a.reasons & (1u << VELMORA_REASON_PERSPECTIVE), 0u);
    ASSERT_GE(count, 1);
    // Copied out before the block is released, since the pointer must not be read afterwards. The
    // check on count above keeps the index from reaching -1.
    const DefectRecord half = findings[count - 1];
    release_block(findings);
    EXPECT_EQ(half.kind, VELMORA_DEFECT_PERSPECTIVE);
    char text[128];
    ASSERT_GT(velmora_reason_advice(VELMORA_REASON_PERSPECTIVE, &a, nullptr, text, sizeof text), 0);
    // Matches just the end of the sentence, so the wording of the angle before it stays free.
    EXPECT_NE(std::string(text).find("across the page: hold the phone parallel to the page"),
              std::string::npos)
        << text;
}

// Letters a blur ran together, through the C interface: the share of merged ink (the bits the
// Windows DLL's test compares) against none on the same page sharp.
TEST(TryAssess, MergedInkThroughTheLibrary) {
    auto assess_at = [](double sigma) {
        const std::vector<unsigned char> gray = velmora::test::blurred_buffer(sigma);
        VelmoraAssessment a{};
        a.size = sizeof a;
        EXPECT_EQ(try_assess(gray.data(), velmora::test::blurred_rows, velmora::test::blurred_cols,
                             1, nullptr, &a, nullptr, nullptr),
                  VELMORA_STATUS_OK);
        return a;
    };
    // The same page at two blurs: sigma 2.2 runs neighbouring letters together, and sigma 0 leaves
    // them apart.
    const VelmoraAssessment blurred = assess_at(2.2), sharp = assess_at(0.0);
    std::uint32_t w;
    std::memcpy(&w, &blurred.merged_ink_fraction, sizeof w);
    EXPECT_EQ(w, 0x3F4BCAE0u);  // 0.796
    // Letters that touch become one component, so the blurred page has less than half as many.
    // This confirms from a second measure that merging took place, apart from the fraction itself.
    EXPECT_GT(sharp.text_components, 2 * blurred.text_components);
    EXPECT_EQ(sharp.merged_ink_fraction, 0.0f);
}

}  // namespace
