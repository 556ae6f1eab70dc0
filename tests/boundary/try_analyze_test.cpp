// The analysis entry point through the shared library: the defaults reproduce the fixed records,
// every setting is range-checked before a pixel is read, and the scores honour the host's size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "defect_page.h"
#include "velmora_ocr_core.h"

namespace {

using velmora::test::defect_page;

// Only the address matters: a refused call must leave the caller's pointer aimed here.
DefectRecord sentinel_block[1];
// A negative number cannot be mistaken for a record count, so finding it afterwards shows that the
// count was not written.
constexpr std::int32_t sentinel_count = -4242;

// Views the records as raw bytes, so that one comparison covers every field of every record and
// their order. The count must not be negative: the cast to size_t would turn -1 into a huge
// length. A count of 0 gives an empty vector.
std::vector<unsigned char> bytes_of(const DefectRecord* records, std::int32_t count) {
    const auto* p = reinterpret_cast<const unsigned char*>(records);
    return std::vector<unsigned char>(p,
                                      p + static_cast<std::size_t>(count) * sizeof(DefectRecord));
}

// Scores whose every byte is 0xA5: a field the library did not write keeps that pattern.
VelmoraScores marked_scores(std::uint32_t size) {
    VelmoraScores s;
    std::memset(&s, 0xA5, sizeof s);
    // Set after the fill, which would otherwise leave 0xA5A5A5A5 as the size the library reads.
    s.size = size;
    return s;
}

// True when every byte from offset `from` to the end of the struct still holds the 0xA5 fill,
// padding included. With `from` at or past the end there is nothing to look at and the answer is
// true.
bool untouched(const VelmoraScores& s, std::size_t from) {
    const auto* p = reinterpret_cast<const unsigned char*>(&s);
    for (std::size_t k = from; k < sizeof s; ++k) {
        if (p[k] != 0xA5) return false;
    }
    return true;
}

TEST(TryAnalyze, DefaultsGiveTheRecordsOfDetectDefects) {
    const std::int32_t rows = 120, cols = 160;
    const std::vector<unsigned char> page = defect_page(rows, cols);
    VelmoraSettings defaults;
    velmora_default_settings(&defaults);
    // The list includes negative, zero and large modes as well, because the two entry points must
    // agree on whatever they do with a mode, not only on the common ones.
    for (std::int32_t mode : {-3, 0, 1, 2, 3, 4, 5, 100, 101, 1000}) {
        std::int32_t fixed_count = 0;
        DefectRecord* fixed = detect_defects(mode, page.data(), rows, cols, 3, &fixed_count);
        // Null settings and explicitly filled defaults must behave alike. The casts give both list
        // elements one type, without which the braced list has no deducible element type.
        for (const VelmoraSettings* settings : {static_cast<const VelmoraSettings*>(nullptr),
                                                static_cast<const VelmoraSettings*>(&defaults)}) {
            DefectRecord* records = nullptr;
            std::int32_t count = -1;
            VelmoraScores scores = marked_scores(sizeof(VelmoraScores));
            // The status must be checked fatally before the comparison, because count starts at -1
            // and bytes_of cannot take a negative count.
            ASSERT_EQ(
                try_analyze(mode, page.data(), rows, cols, 3, settings, &records, &count, &scores),
                VELMORA_STATUS_OK);
            EXPECT_EQ(bytes_of(records, count), bytes_of(fixed, fixed_count)) << "mode " << mode;
            release_block(records);
        }
        // Released only after both settings variants have been compared with it.
        release_block(fixed);
    }
}

TEST(TryAnalyze, DefaultSettingsAreTheFixedValues) {
    VelmoraSettings s;
    // Clearing the struct first shows that the function fills in size itself and does not need it
    // set on entry.
    std::memset(&s, 0, sizeof s);
    velmora_default_settings(&s);
    EXPECT_EQ(s.size, sizeof(VelmoraSettings));
    EXPECT_EQ(s.size, VELMORA_SETTINGS_SIZE_V1);
    EXPECT_EQ(s.blur_threshold, 150.0f);
    EXPECT_EQ(s.impulse_low, 30);
    EXPECT_EQ(s.impulse_high, 225);
    EXPECT_EQ(s.dark_threshold, 50);
    EXPECT_EQ(s.dark_block, 20);
    EXPECT_EQ(s.bright_threshold, 251);
    EXPECT_EQ(s.bright_block, 10);
    // The four-byte fields end at byte 20, and an eight-byte count aligned to 8 starts at 24,
    // leaving bytes 20 to 23 as padding. Hosts in other languages depend on these offsets.
    EXPECT_EQ(offsetof(VelmoraScores, dark_pixels), 24u);
    EXPECT_EQ(offsetof(VelmoraScores, bright_pixels), 32u);
}

TEST(TryAnalyze, ScoresOfTheDefectPage) {
    const std::int32_t rows = 120, cols = 160;
    const std::vector<unsigned char> page = defect_page(rows, cols);
    DefectRecord* records = nullptr;
    std::int32_t count = 0;
    VelmoraScores s = marked_scores(sizeof(VelmoraScores));
    ASSERT_EQ(try_analyze(101, page.data(), rows, cols, 3, nullptr, &records, &count, &s),
              VELMORA_STATUS_OK);
    bool blur_record = false;
    // The records are scanned before release_block, after which they may no longer be read.
    for (std::int32_t k = 0; k < count; ++k) blur_record |= records[k].kind == VELMORA_DEFECT_BLUR;
    release_block(records);
    EXPECT_EQ(s.impulse_count, 2);
    EXPECT_EQ(s.dark_blocks, 7);    // block row 0, origins 0, 20, ..., 120 (140 + 20 reaches 160)
    EXPECT_EQ(s.bright_blocks, 6);  // block rows 60 and 70, block columns 60, 70 and 80
    // Band rows 0..30 and the black speck are dark; the patch and the white speck are bright.
    EXPECT_EQ(s.dark_pixels, 31 * cols + 1);
    // The patch is 26 by 36 pixels, so with the speck the count is 937.
    EXPECT_EQ(s.bright_pixels, 26 * 36 + 1);
    // Checked first because a NaN compares false with everything: the next expectation would then
    // pass whenever there was no blur record.
    ASSERT_TRUE(std::isfinite(s.blur_variance));
    // Ties the score to the verdict: a blur record is present exactly when the variance is below
    // the default threshold.
    EXPECT_EQ(blur_record, s.blur_variance < 150.0f);
}

TEST(TryAnalyze, VarianceIsTheMeasureAtTheThreshold) {
    // A 3 x 4 black image with one pixel of 15 at (1, 1): variance exactly 150, not blurred
    // at the default threshold; a threshold one step above it makes it blurred.
    std::vector<unsigned char> gray(12, 0);
    // With 4 columns, pixel (1, 1) is byte 1 * 4 + 1 = 5.
    gray[5] = 15;
    VelmoraSettings settings;
    velmora_default_settings(&settings);
    // nextafter gives the smallest float above 150, so the pair shows that the comparison is
    // strict: 150 < 150 is false and gives no record, while 150 against the next float gives one.
    for (float threshold : {150.0f, std::nextafter(150.0f, 1000.0f)}) {
        settings.blur_threshold = threshold;
        DefectRecord* records = nullptr;
        std::int32_t count = -1;
        VelmoraScores s = marked_scores(sizeof(VelmoraScores));
        ASSERT_EQ(try_analyze(3, gray.data(), 3, 4, 1, &settings, &records, &count, &s),
                  VELMORA_STATUS_OK);
        release_block(records);
        // The measure itself does not move with the threshold; only the verdict does.
        EXPECT_EQ(s.blur_variance, 150.0f);
        EXPECT_EQ(count, threshold == 150.0f ? 0 : 1);
        // Blur alone: the other detectors did not run, the pixels are still counted.
        EXPECT_EQ(s.impulse_count, -1);
        EXPECT_EQ(s.dark_blocks, -1);
        EXPECT_EQ(s.bright_blocks, -1);
        // Both gray levels present, 0 and 15, lie under the default dark threshold of 50, so all
        // 12 pixels count as dark.
        EXPECT_EQ(s.dark_pixels, 12);
        EXPECT_EQ(s.bright_pixels, 0);
    }
}

TEST(TryAnalyze, BlurNotRunGivesNaNAndAnImageWithoutPixelsIsBlurred) {
    DefectRecord* records = nullptr;
    std::int32_t count = -1;
    VelmoraScores s = marked_scores(sizeof(VelmoraScores));
    // Null data is acceptable here because 0 rows by 7 columns leaves no pixel to read.
    ASSERT_EQ(try_analyze(1, nullptr, 0, 7, 3, nullptr, &records, &count, &s), VELMORA_STATUS_OK);
    release_block(records);
    // The 0xA5 fill is an ordinary finite float, so NaN here must have been written by the call.
    // NaN marks a measure that did not run, as -1 does for the integer scores, whereas a detector
    // that ran and found nothing reports 0.
    EXPECT_TRUE(std::isnan(s.blur_variance));
    EXPECT_EQ(s.impulse_count, 0);
    ASSERT_EQ(try_analyze(3, nullptr, 0, 7, 3, nullptr, &records, &count, &s), VELMORA_STATUS_OK);
    // The blur record spans the whole image, so its width is the full column count of 7 rather
    // than a coordinate difference, and its height is 0.
    const std::int32_t blur[5] = {0, 0, 7, 0, VELMORA_DEFECT_BLUR};
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::memcmp(records, blur, sizeof blur), 0);
    release_block(records);
    // With no pixels the variance is 0, which is below 150 and therefore counts as blurred.
    EXPECT_EQ(s.blur_variance, 0.0f);
    EXPECT_EQ(s.dark_pixels, 0);
}

// One refused value and the answer expected for it. `field` only labels a failure message, while
// `name` is compared with the library's text.
struct BadSetting {
    const char* field;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*spoil)(VelmoraSettings&);
    std::int32_t code;  // the VELMORA_SETTING_* number velmora_check_settings gives
    const char* name;   // and the field's name
};

class TryAnalyzeRefuses : public testing::TestWithParam<BadSetting> {};

// data is null and the image not empty: refused settings must be turned down before any pixel
// is read, with nothing written.
TEST_P(TryAnalyzeRefuses, SettingsOutOfRange) {
    // Starting from the defaults leaves the spoiled field as the only reason for a refusal.
    VelmoraSettings settings;
    velmora_default_settings(&settings);
    GetParam().spoil(settings);
    DefectRecord* records = sentinel_block;
    std::int32_t count = sentinel_count;
    VelmoraScores s = marked_scores(sizeof(VelmoraScores));
    EXPECT_EQ(try_analyze(101, nullptr, 40, 40, 3, &settings, &records, &count, &s),
              VELMORA_STATUS_INVALID_ARGUMENT)
        << GetParam().field;
    EXPECT_EQ(records, sentinel_block);
    EXPECT_EQ(count, sentinel_count);
    // The comparison starts after size, which marked_scores set and which therefore no longer
    // holds the fill.
    EXPECT_TRUE(untouched(s, sizeof s.size));
    // The check names the same field, with the values it takes.
    const char* name = "unset";
    // A text that differs from null and from any real answer, so the checks below can tell whether
    // the pointer was replaced.
    const char* accepted = "unset";
    EXPECT_EQ(velmora_check_settings(&settings, &name, &accepted), GetParam().code)
        << GetParam().field;
    EXPECT_STREQ(name, GetParam().name);
    ASSERT_NE(accepted, nullptr);
    EXPECT_NE(std::string(accepted), "unset");
    // Both text outputs are optional; the code is returned without them.
    EXPECT_EQ(velmora_check_settings(&settings, nullptr, nullptr), GetParam().code);
}

// Most limits are probed one step outside the range: impulse_high takes -1 to 255, so -2 and 256
// are refused, while impulse_low and the two thresholds take 0 to 256. Block sizes must be at
// least 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, TryAnalyzeRefuses,
    testing::Values(
        BadSetting{"size 0", [](VelmoraSettings& s) { s.size = 0; }, VELMORA_SETTING_SIZE, "size"},
        BadSetting{"size 31", [](VelmoraSettings& s) { s.size = VELMORA_SETTINGS_SIZE_V1 - 1; },
                   VELMORA_SETTING_SIZE, "size"},
        BadSetting{
            "blur NaN",
            [](VelmoraSettings& s) { s.blur_threshold = std::numeric_limits<float>::quiet_NaN(); },
            VELMORA_SETTING_BLUR_THRESHOLD, "blur_threshold"},
        BadSetting{"impulse_low -1", [](VelmoraSettings& s) { s.impulse_low = -1; },
                   VELMORA_SETTING_IMPULSE_LOW, "impulse_low"},
        BadSetting{"impulse_low 257", [](VelmoraSettings& s) { s.impulse_low = 257; },
                   VELMORA_SETTING_IMPULSE_LOW, "impulse_low"},
        BadSetting{"impulse_high -2", [](VelmoraSettings& s) { s.impulse_high = -2; },
                   VELMORA_SETTING_IMPULSE_HIGH, "impulse_high"},
        BadSetting{"impulse_high 256", [](VelmoraSettings& s) { s.impulse_high = 256; },
                   VELMORA_SETTING_IMPULSE_HIGH, "impulse_high"},
        BadSetting{"dark_threshold -1", [](VelmoraSettings& s) { s.dark_threshold = -1; },
                   VELMORA_SETTING_DARK_THRESHOLD, "dark_threshold"},
        BadSetting{"dark_threshold 257", [](VelmoraSettings& s) { s.dark_threshold = 257; },
                   VELMORA_SETTING_DARK_THRESHOLD, "dark_threshold"},
        BadSetting{"bright_threshold -1", [](VelmoraSettings& s) { s.bright_threshold = -1; },
                   VELMORA_SETTING_BRIGHT_THRESHOLD, "bright_threshold"},
        BadSetting{"bright_threshold 257", [](VelmoraSettings& s) { s.bright_threshold = 257; },
                   VELMORA_SETTING_BRIGHT_THRESHOLD, "bright_threshold"},
        BadSetting{"dark_block 0", [](VelmoraSettings& s) { s.dark_block = 0; },
                   VELMORA_SETTING_DARK_BLOCK, "dark_block"},
        BadSetting{"bright_block -5", [](VelmoraSettings& s) { s.bright_block = -5; },
                   VELMORA_SETTING_BRIGHT_BLOCK, "bright_block"},
        BadSetting{"dark_block min",
                   [](VelmoraSettings& s) { s.dark_block = std::numeric_limits<int32_t>::min(); },
                   VELMORA_SETTING_DARK_BLOCK, "dark_block"}),
    [](const testing::TestParamInfo<BadSetting>& info) {
        // The index is used because test names may hold only letters, digits and underscores, and
        // labels such as "blur NaN" contain spaces.
        return "case" + std::to_string(info.index);
    });

TEST(TryAnalyze, AcceptsTheEdgesOfEveryRangeAndANewerStruct) {
    // A newer host's struct: the known fields first, then fields this library does not know.
    struct Newer {
        // Must stay the first member, so that a pointer to it is also the start of the larger
        // struct and its size field lies where the library looks.
        VelmoraSettings known;
        std::int32_t future[4];
    } newer;
    velmora_default_settings(&newer.known);
    // Announces the whole struct, 32 known bytes plus 16 more, so a larger size has to be accepted
    // rather than matched exactly.
    newer.known.size = sizeof newer;
    // The extra fields are not zero, so acceptance cannot depend on their being blank.
    std::memset(newer.future, 0x7F, sizeof newer.future);
    const std::vector<unsigned char> page = defect_page(120, 160);
    const auto run = [&](const VelmoraSettings* settings) {
        DefectRecord* records = nullptr;
        std::int32_t count = -1;
        const std::int32_t status =
            try_analyze(101, page.data(), 120, 160, 3, settings, &records, &count, nullptr);
        // Only a successful call hands over a block; after a refusal records is still null.
        if (status == VELMORA_STATUS_OK) release_block(records);
        return status;
    };
    EXPECT_EQ(run(&newer.known), VELMORA_STATUS_OK);
    VelmoraSettings edge;
    velmora_default_settings(&edge);
    // Columns are impulse_low, impulse_high, dark_threshold, bright_threshold and the block size
    // shared by both detectors. The limits of impulse_high sit one below those of impulse_low.
    const std::int32_t low_edges[][5] = {{0, -1, 0, 0, 1}, {256, 255, 256, 256, 1}};
    for (const auto& e : low_edges) {
        edge.impulse_low = e[0];
        edge.impulse_high = e[1];
        edge.dark_threshold = e[2];
        edge.bright_threshold = e[3];
        edge.dark_block = edge.bright_block = e[4];
        EXPECT_EQ(run(&edge), VELMORA_STATUS_OK);
    }
    // A block far larger than the page must be accepted too, so block arithmetic has to cope with
    // the largest int. Minus infinity is a valid blur threshold, unlike NaN.
    edge.dark_block = edge.bright_block = std::numeric_limits<int32_t>::max();
    edge.blur_threshold = -std::numeric_limits<float>::infinity();
    EXPECT_EQ(run(&edge), VELMORA_STATUS_OK);
    const char* name = "unset";
    const char* accepted = "unset";
    EXPECT_EQ(velmora_check_settings(&edge, &name, &accepted), VELMORA_SETTING_NONE);
    // On success both texts are reset to null, not left at their earlier value.
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(accepted, nullptr);
    EXPECT_EQ(velmora_check_settings(nullptr, &name, nullptr), VELMORA_SETTING_NONE);
    EXPECT_EQ(velmora_check_settings(&newer.known, nullptr, nullptr), VELMORA_SETTING_NONE);
    // Two refused fields: the first in the struct's order is named.
    edge.bright_block = 0;
    // bright_block was spoiled first but comes later in the struct, so the order of assignment
    // plays no part in which field is named.
    edge.impulse_high = 300;
    EXPECT_EQ(velmora_check_settings(&edge, &name, nullptr), VELMORA_SETTING_IMPULSE_HIGH);
    EXPECT_STREQ(name, "impulse_high");
}

TEST(TryAnalyze, WritesOnlyTheScoreFieldsWithinTheHostsSize) {
    struct Field {
        const char* name;
        std::size_t offset, length;
    };
    // Offsets and lengths are written out by hand, so the table also pins the layout. The gap from
    // 20 to 23 is padding and belongs to no field.
    const Field fields[] = {{"blur_variance", 4, 4}, {"impulse_count", 8, 4},
                            {"dark_blocks", 12, 4},  {"bright_blocks", 16, 4},
                            {"dark_pixels", 24, 8},  {"bright_pixels", 32, 8}};
    const std::vector<unsigned char> page = defect_page(120, 160);
    // The sizes fall on field ends, one byte short of them, and beyond the struct. Even 0 and 4,
    // which leave room for no score at all, are accepted and simply yield none.
    for (std::uint32_t size : {0u, 4u, 8u, 11u, 12u, 20u, 24u, 31u, 32u, 39u, 40u, 4096u}) {
        DefectRecord* records = nullptr;
        std::int32_t count = -1;
        VelmoraScores s = marked_scores(size);
        ASSERT_EQ(try_analyze(101, page.data(), 120, 160, 3, nullptr, &records, &count, &s),
                  VELMORA_STATUS_OK);
        release_block(records);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&s);
        for (const Field& f : fields) {
            bool marked = true;
            for (std::size_t k = f.offset; k < f.offset + f.length; ++k) marked &= bytes[k] == 0xA5;
            // A field is written only if it fits entirely: dark_pixels ends at byte 32, so size 31
            // leaves it marked and size 32 fills it. No partial field may appear.
            EXPECT_EQ(marked, f.offset + f.length > size) << f.name << " at size " << size;
        }
    }
}

}  // namespace
