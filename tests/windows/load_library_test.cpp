// A Windows host's view of the DLL: loaded at run time, functions found by their plain names.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "assess_pages.h"
#include "defect_page.h"
#include "public_functions.h"
#include "text_page.h"
#include "velmora_ocr_core.h"

// Beside the record's own (global) namespace, where the comparisons of std::vector find them.
static bool operator==(const DefectRecord& a, const DefectRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

static void PrintTo(const DefectRecord& r, std::ostream* out) {
    *out << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ", kind " << r.kind
         << "}";
}

namespace {

constexpr const wchar_t* kDllName = L"velmora_ocr_core.dll";

// The header's declarations give the pointer types; nothing here links to the DLL.
using DetectDefects = decltype(&detect_defects);
using Extend = decltype(&extend);
using ReleaseBlock = decltype(&release_block);
using TryAnalyze = decltype(&try_analyze);
using DefaultSettings = decltype(&velmora_default_settings);
using TryAssess = decltype(&try_assess);
using DefaultAssessSettings = decltype(&velmora_default_assess_settings);
using DefaultAssessSettingsFor = decltype(&velmora_default_assess_settings_for);
using EngineKey = decltype(&velmora_engine_key);
using ReasonKey = decltype(&velmora_reason_key);
using ReasonAdvice = decltype(&velmora_reason_advice);
using VersionNumber = decltype(&velmora_version_number);
using VersionString = decltype(&velmora_version_string);

// The DLL loaded by name, as the host loads it (found beside this program), freed at the end.
class Library {
  public:
    Library() : module_(LoadLibraryW(kDllName)) {}
    ~Library() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool loaded() const { return module_ != nullptr; }

    template <typename Function>
    Function find(const char* name) const {
        // Through void(*)(): the one function pointer type any other may be cast from and to.
        return reinterpret_cast<Function>(
            reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
    }

  private:
    HMODULE module_;
};

// Frees a returned block through the DLL, whose runtime allocated it.
template <typename T>
class Owned {
  public:
    Owned(T* block, ReleaseBlock release) : block_(block), release_(release) {}
    ~Owned() { release_(block_); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    T* get() const { return block_; }

  private:
    T* block_;
    ReleaseBlock release_;
};

TEST(DllHost, FindsEveryPublicFunctionByItsPlainName) {
    ASSERT_EQ(GetModuleHandleW(kDllName), nullptr) << "loaded before the host asked for it";
    Library library;
    ASSERT_TRUE(library.loaded()) << "LoadLibrary failed with error " << GetLastError();
    for (const char* name : kPublicFunctions) {
        EXPECT_NE(library.find<void (*)()>(name), nullptr) << name;
    }
}

TEST(DllHost, DetectDefectsReportsEveryKind) {
    Library library;
    ASSERT_TRUE(library.loaded());
    const auto detect = library.find<DetectDefects>("detect_defects");
    const auto release = library.find<ReleaseBlock>("release_block");
    ASSERT_NE(detect, nullptr);
    ASSERT_NE(release, nullptr);

    const int rows = 400, cols = 400;
    const std::vector<unsigned char> rgb = velmora::test::defect_page(rows, cols);

    std::int32_t count = -1;
    Owned<DefectRecord> block(detect(101, rgb.data(), rows, cols, 3, &count), release);
    ASSERT_NE(block.get(), nullptr);
    const std::vector<DefectRecord> found(block.get(), block.get() + count);
    const std::vector<DefectRecord> expected = {
        {9, 49, 2, 2, VELMORA_DEFECT_IMPULSE_NOISE},   // the speck at row 50, column 10
        {29, 89, 2, 2, VELMORA_DEFECT_IMPULSE_NOISE},  // the speck at row 90, column 30
        {0, 0, 380, 20, VELMORA_DEFECT_DARK_REGION},   // block row 0 of the band
        {0, 0, 400, 400, VELMORA_DEFECT_BLUR},
        {60, 60, 30, 20, VELMORA_DEFECT_BRIGHT_REGION},  // the blocks inside the patch
    };
    EXPECT_EQ(found, expected);
}

TEST(DllHost, ReportsTheVersionOfTheHeader) {
    Library library;
    ASSERT_TRUE(library.loaded());
    const auto number = library.find<VersionNumber>("velmora_version_number");
    const auto text = library.find<VersionString>("velmora_version_string");
    ASSERT_NE(number, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(number(), static_cast<std::uint32_t>(VELMORA_OCR_CORE_VERSION_NUMBER));
    EXPECT_EQ(std::string(text()), std::to_string(VELMORA_OCR_CORE_VERSION_MAJOR) + "." +
                                       std::to_string(VELMORA_OCR_CORE_VERSION_MINOR) + "." +
                                       std::to_string(VELMORA_OCR_CORE_VERSION_PATCH));
}

TEST(DllHost, TryAnalyzeTakesSettingsAndGivesScores) {
    Library library;
    ASSERT_TRUE(library.loaded());
    const auto analyze = library.find<TryAnalyze>("try_analyze");
    const auto defaults = library.find<DefaultSettings>("velmora_default_settings");
    const auto detect = library.find<DetectDefects>("detect_defects");
    const auto release = library.find<ReleaseBlock>("release_block");
    ASSERT_NE(analyze, nullptr);
    ASSERT_NE(defaults, nullptr);

    const int rows = 400, cols = 400;
    const std::vector<unsigned char> rgb = velmora::test::defect_page(rows, cols);
    VelmoraSettings settings;
    defaults(&settings);
    VelmoraScores scores;
    scores.size = sizeof scores;
    DefectRecord* records = nullptr;
    std::int32_t count = -1;
    ASSERT_EQ(analyze(101, rgb.data(), rows, cols, 3, &settings, &records, &count, &scores),
              VELMORA_STATUS_OK);
    Owned<DefectRecord> block(records, release);
    std::int32_t fixed_count = -1;
    Owned<DefectRecord> fixed(detect(101, rgb.data(), rows, cols, 3, &fixed_count), release);
    EXPECT_EQ(std::vector<DefectRecord>(records, records + count),
              std::vector<DefectRecord>(fixed.get(), fixed.get() + fixed_count));
    EXPECT_EQ(scores.impulse_count, 2);
    EXPECT_EQ(scores.dark_pixels, 31 * cols + 1);
    EXPECT_LT(scores.blur_variance, 150.0f);

    // Every gray value counts as dark at 256: one dark region over the whole examined grid.
    settings.dark_threshold = 256;
    DefectRecord* dark = nullptr;
    ASSERT_EQ(analyze(2, rgb.data(), rows, cols, 3, &settings, &dark, &count, &scores),
              VELMORA_STATUS_OK);
    Owned<DefectRecord> dark_block(dark, release);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(dark[0], (DefectRecord{0, 0, 380, 380, VELMORA_DEFECT_DARK_REGION}));
    EXPECT_EQ(scores.dark_pixels, std::int64_t{rows} * cols);
    settings.dark_block = 0;
    EXPECT_EQ(analyze(2, rgb.data(), rows, cols, 3, &settings, &dark, &count, &scores),
              VELMORA_STATUS_INVALID_ARGUMENT);
}

// The photometric measures of the same page are the same bits as in the Linux library: gray
// paper at 170 with text, a glare patch and a shadowed corner (values taken from the Linux build).
TEST(DllHost, TryAssessGivesTheLinuxMeasuresBitForBit) {
    Library library;
    ASSERT_TRUE(library.loaded());
    const auto assess = library.find<TryAssess>("try_assess");
    const auto defaults = library.find<DefaultAssessSettings>("velmora_default_assess_settings");
    const auto key = library.find<ReasonKey>("velmora_reason_key");
    const auto advice = library.find<ReasonAdvice>("velmora_reason_advice");
    const auto release = library.find<ReleaseBlock>("release_block");
    ASSERT_NE(assess, nullptr);
    ASSERT_NE(defaults, nullptr);
    using namespace velmora::test;
    velmora::GrayImage page = plain_page(300, 400, 170);
    draw_text(page, 20, 20, 280, 380, 14, 40);
    add_noise(page, 2.0, 3);
    fill(page, 60, 100, 139, 219, 255);
    shade(page, 0, 0, 99, 119, 0.3);
    const std::vector<unsigned char> rgb = buffer_of(page, 3);
    VelmoraAssessSettings settings;
    defaults(&settings);
    VelmoraAssessment a;
    a.size = sizeof a;
    DefectRecord* findings = nullptr;
    std::int32_t count = -1;
    ASSERT_EQ(assess(rgb.data(), 300, 400, 3, &settings, &a, &findings, &count), VELMORA_STATUS_OK);
    Owned<DefectRecord> block(findings, release);
    auto bits = [](float v) {
        std::uint32_t w;
        std::memcpy(&w, &v, sizeof w);
        return w;
    };
    EXPECT_EQ(bits(a.ink_level), 0x421C0000u);
    EXPECT_EQ(bits(a.paper_level), 0x432A0000u);
    EXPECT_EQ(bits(a.contrast), 0x43030000u);
    EXPECT_EQ(bits(a.noise_sigma), 0x3FD2D131u);
    EXPECT_EQ(bits(a.contrast_to_noise), 0x429F1384u);
    EXPECT_EQ(bits(a.lighting_spread), 0x3F4CCCCDu);
    EXPECT_EQ(bits(a.glare_fraction), 0x3D962FC9u);
    EXPECT_EQ(bits(a.speck_density), 0x00000000u);
    EXPECT_EQ(bits(a.dark_fraction), 0x3DB78034u);
    EXPECT_EQ(bits(a.text_height_px), 0x415D89D9u);
    EXPECT_EQ(bits(a.dark_border_left), 0u);
    EXPECT_EQ(bits(a.dark_border_bottom), 0u);
    // The shadow covers 9 % of the page, under max_dark_fraction: it comes with uneven light.
    const std::uint32_t light = (1u << VELMORA_REASON_GLARE) | (1u << VELMORA_REASON_DARK) |
                                (1u << VELMORA_REASON_UNEVEN_LIGHTING);
    EXPECT_EQ(a.reasons & light,
              (1u << VELMORA_REASON_GLARE) | (1u << VELMORA_REASON_UNEVEN_LIGHTING));
    EXPECT_EQ(a.ready, 0);
    ASSERT_GE(count, 2);
    EXPECT_EQ(findings[0], (DefectRecord{100, 60, 119, 79, VELMORA_DEFECT_GLARE}));
    EXPECT_EQ(findings[1], (DefectRecord{0, 0, 111, 95, VELMORA_DEFECT_SHADOW}));
    EXPECT_STREQ(key(VELMORA_REASON_GLARE), "glare");
    char text[96];
    ASSERT_GT(advice(VELMORA_REASON_GLARE, &a, &settings, text, sizeof text), 0);
    EXPECT_STREQ(text, "glare over 7.3 % of the page: avoid direct light");
}

// Dark bands at the left (80 of 400 columns) and the bottom (50 of 300 rows, 52 to the cell)
// of a gray page: the same shares and text height as in the Linux library.
TEST(DllHost, TryAssessGivesTheLinuxDarkBorders) {
    Library library;
    ASSERT_TRUE(library.loaded());
    const auto assess = library.find<TryAssess>("try_assess");
    ASSERT_NE(assess, nullptr);
    using namespace velmora::test;
    velmora::GrayImage page = plain_page(300, 400, 200);
    draw_text(page, 30, 120, 270, 370, 12, 30);
    add_noise(page, 3.0, 4);
    fill(page, 0, 0, 299, 79, 20);
    fill(page, 250, 0, 299, 399, 20);
    const std::vector<unsigned char> gray = buffer_of(page, 1);
    VelmoraAssessment a;
    a.size = sizeof a;
    ASSERT_EQ(assess(gray.data(), 300, 400, 1, nullptr, &a, nullptr, nullptr), VELMORA_STATUS_OK);
    auto bits = [](float v) {
        std::uint32_t w;
        std::memcpy(&w, &v, sizeof w);
        return w;
    };
    EXPECT_EQ(bits(a.dark_border_left), 0x3E4CCCCDu);  // 0.2
    EXPECT_EQ(bits(a.dark_border_top), 0u);
    EXPECT_EQ(bits(a.dark_border_right), 0u);
    EXPECT_EQ(bits(a.dark_border_bottom), 0x3E317E4Bu);  // 52 / 300
    EXPECT_EQ(bits(a.text_height_px), 0x413EB852u);
}

// Text under heavy noise: the same stroke width and flips as in the Linux library (recorded
// there by BinarizedNoiseThroughTheLibrary).
TEST(DllHost, TryAssessGivesTheLinuxBinarizedNoise) {
    Library library;
    ASSERT_TRUE(library.loaded());
    const auto assess = library.find<TryAssess>("try_assess");
    ASSERT_NE(assess, nullptr);
    using namespace velmora::test;
    velmora::GrayImage page = plain_page(300, 400, 200);
    draw_text(page, 30, 120, 270, 370, 12, 30);
    add_noise(page, 60.0, 4);
    const std::vector<unsigned char> gray = buffer_of(page, 1);
    VelmoraAssessment a;
    a.size = sizeof a;
    ASSERT_EQ(assess(gray.data(), 300, 400, 1, nullptr, &a, nullptr, nullptr), VELMORA_STATUS_OK);
    auto bits = [](float v) {
        std::uint32_t w;
        std::memcpy(&w, &v, sizeof w);
        return w;
    };
    EXPECT_EQ(bits(a.stroke_width_px), 0x40247D02u);
    EXPECT_EQ(bits(a.ink_flip_fraction), 0x3D72AAC0u);
    EXPECT_EQ(bits(a.binarized_noise), 0x3CBCD61Cu);
}

// A page photographed at an angle (text_page.h's keystone): the same halves' angles, spread and
// perspective finding, and the same text tiles' contrast, as in the Linux library (recorded there
// by KeystoneThroughTheLibrary).
TEST(DllHost, TryAssessGivesTheLinuxPerspective) {
    Library library;
    ASSERT_TRUE(library.loaded());
    const auto assess = library.find<TryAssess>("try_assess");
    const auto release = library.find<ReleaseBlock>("release_block");
    ASSERT_NE(assess, nullptr);
    const std::vector<unsigned char> gray = velmora::test::keystone_buffer();
    VelmoraAssessment a;
    a.size = sizeof a;
    DefectRecord* findings = nullptr;
    std::int32_t count = -1;
    ASSERT_EQ(assess(gray.data(), velmora::test::keystone_rows, velmora::test::keystone_cols, 1,
                     nullptr, &a, &findings, &count),
              VELMORA_STATUS_OK);
    Owned<DefectRecord> block(findings, release);
    auto bits = [](float v) {
        std::uint32_t w;
        std::memcpy(&w, &v, sizeof w);
        return w;
    };
    EXPECT_EQ(bits(a.skew_top_degrees), 0xC03AE148u);
    EXPECT_EQ(bits(a.skew_bottom_degrees), 0x403851ECu);
    EXPECT_EQ(bits(a.skew_left_degrees), 0xBF87AE14u);
    EXPECT_EQ(bits(a.skew_right_degrees), 0x3FBAE148u);
    EXPECT_EQ(bits(a.skew_spread_degrees), 0x40B9999Au);
    EXPECT_EQ(bits(a.tile_contrast_low), 0x43350000u);
    EXPECT_EQ(bits(a.tile_contrast_to_noise_low), 0x44350000u);
    EXPECT_EQ(bits(a.faint_text_share), 0x3BE953F7u);
    EXPECT_NE(a.reasons & (1u << VELMORA_REASON_PERSPECTIVE), 0u);
    ASSERT_GE(count, 1);
    EXPECT_EQ(findings[count - 1].kind, VELMORA_DEFECT_PERSPECTIVE);
}

// The engine presets by code and key; a preset's defaults reach try_assess whole (its score is
// compared with the shared library's by the dll_scores_equal_linux test).
TEST(DllHost, EnginePresetsByCodeAndKey) {
    Library library;
    ASSERT_TRUE(library.loaded());
    const auto preset =
        library.find<DefaultAssessSettingsFor>("velmora_default_assess_settings_for");
    const auto key = library.find<EngineKey>("velmora_engine_key");
    const auto defaults = library.find<DefaultAssessSettings>("velmora_default_assess_settings");
    ASSERT_NE(preset, nullptr);
    ASSERT_NE(key, nullptr);
    EXPECT_STREQ(key(VELMORA_ENGINE_TESSERACT), "tesseract");
    EXPECT_STREQ(key(VELMORA_ENGINE_DEEP), "deep");
    EXPECT_EQ(key(VELMORA_ENGINE_COUNT), nullptr);
    EXPECT_EQ(key(-1), nullptr);
    VelmoraAssessSettings plain, tesseract, deep;
    defaults(&plain);
    ASSERT_EQ(preset(VELMORA_ENGINE_TESSERACT, &tesseract), VELMORA_STATUS_OK);
    ASSERT_EQ(preset(VELMORA_ENGINE_DEEP, &deep), VELMORA_STATUS_OK);
    EXPECT_EQ(std::memcmp(&plain, &tesseract, sizeof plain), 0);
    EXPECT_EQ(deep.size, sizeof deep);
    EXPECT_EQ(deep.engine, VELMORA_ENGINE_DEEP);
    EXPECT_NE(std::memcmp(&deep, &tesseract, sizeof deep), 0);
    VelmoraAssessSettings untouched = deep;
    EXPECT_EQ(preset(VELMORA_ENGINE_COUNT, &untouched), VELMORA_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(std::memcmp(&untouched, &deep, sizeof deep), 0);
    EXPECT_EQ(preset(VELMORA_ENGINE_DEEP, nullptr), VELMORA_STATUS_INVALID_ARGUMENT);
}

// Letters run together by a blur (text_page.h's blurred page): the same share of merged ink as in
// the Linux library (recorded there by MergedInkThroughTheLibrary).
TEST(DllHost, TryAssessGivesTheLinuxMergedInk) {
    Library library;
    ASSERT_TRUE(library.loaded());
    const auto assess = library.find<TryAssess>("try_assess");
    ASSERT_NE(assess, nullptr);
    const std::vector<unsigned char> gray = velmora::test::blurred_buffer();
    VelmoraAssessment a;
    a.size = sizeof a;
    ASSERT_EQ(assess(gray.data(), velmora::test::blurred_rows, velmora::test::blurred_cols, 1,
                     nullptr, &a, nullptr, nullptr),
              VELMORA_STATUS_OK);
    std::uint32_t w;
    std::memcpy(&w, &a.merged_ink_fraction, sizeof w);
    EXPECT_EQ(w, 0x3F4BCAE0u);
}

TEST(DllHost, ExtendGrowsASmallImage) {
    Library library;
    ASSERT_TRUE(library.loaded());
    const auto grow = library.find<Extend>("extend");
    const auto release = library.find<ReleaseBlock>("release_block");
    ASSERT_NE(grow, nullptr);
    ASSERT_NE(release, nullptr);

    // 2 x 2 RGB pixels to 3 columns x 2 rows, the new column white.
    const std::vector<unsigned char> image = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Owned<unsigned char> block(grow(image.data(), 2, 2, 3, 2, 3, 1), release);
    ASSERT_NE(block.get(), nullptr);
    const std::vector<unsigned char> grown(block.get(), block.get() + 3 * 2 * 3);
    const std::vector<unsigned char> expected = {1, 2, 3, 4,  5,  6,  255, 255, 255,
                                                 7, 8, 9, 10, 11, 12, 255, 255, 255};
    EXPECT_EQ(grown, expected);
}

TEST(DllHost, RefusedEnlargementThrowsAcrossTheBoundary) {
    Library library;
    ASSERT_TRUE(library.loaded());
    const auto grow = library.find<Extend>("extend");
    ASSERT_NE(grow, nullptr);

    const std::vector<unsigned char> image(4 * 3 * 3, 128);
    testing::internal::CaptureStdout();
    std::string message;
    try {
        grow(image.data(), 4, 3, 3, 3, 3, 0);  // one column fewer
    } catch (const std::invalid_argument& e) {
        message = e.what();
    }
    // The DLL's "error" line reaches the host's standard output (the runtime it shares).
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "error\n");
    EXPECT_EQ(message, "Width or height less then origin.");
}

}  // namespace
