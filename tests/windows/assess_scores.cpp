// The verdict of every engine preset on fixed pages, one line each: the page, the preset's key,
// ready, the reason bits and the score's bits (the fitted prediction's result). Built for Linux
// and for Windows: the Windows stage compares the DLL's lines, run under Wine, with the shared
// library's, so that the prediction's constants and its float sum are checked to be the same on
// both without a fitted number written in a test.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "assess_pages.h"
#include "readiness_pages.h"
#include "text_page.h"
#include "velmora_ocr_core.h"

namespace {

struct Page {
    const char* name;
    std::vector<unsigned char> pixels;
    int rows, cols, channels;
};

std::uint32_t bits(float v) {
    std::uint32_t w;
    std::memcpy(&w, &v, sizeof w);
    return w;
}

}  // namespace

int main() {
    using namespace velmora::test;
    using namespace velmora_test;
    std::vector<Page> pages;
    {
        // Paper at 170 with text, noise, a glare patch and a shadowed corner (as DllHost's).
        velmora::GrayImage page = plain_page(300, 400, 170);
        draw_text(page, 20, 20, 280, 380, 14, 40);
        add_noise(page, 2.0, 3);
        fill(page, 60, 100, 139, 219, 255);
        shade(page, 0, 0, 99, 119, 0.3);
        pages.push_back({"lit", buffer_of(page, 3), 300, 400, 3});
    }
    {
        // Dark bands along the left and the bottom edge.
        velmora::GrayImage page = plain_page(300, 400, 200);
        draw_text(page, 30, 120, 270, 370, 12, 30);
        add_noise(page, 3.0, 4);
        fill(page, 0, 0, 299, 79, 20);
        fill(page, 250, 0, 299, 399, 20);
        pages.push_back({"borders", buffer_of(page, 1), 300, 400, 1});
    }
    {
        // Faint, noisy small text.
        velmora::GrayImage page = plain_page(300, 400, 150);
        draw_text(page, 20, 20, 280, 380, 6, 120);
        add_noise(page, 8.0, 5);
        pages.push_back({"faint", buffer_of(page, 1), 300, 400, 1});
    }
    pages.push_back({"keystone", keystone_buffer(), keystone_rows, keystone_cols, 1});
    // The readiness pages without a turn (no sine or cosine of the platform's in their drawing).
    for (const ReadinessPage* p : {&clean_page, &glare_page, &white_page, &blank_page}) {
        pages.push_back(
            {p->name.c_str(), draw_readiness_page(*p), readiness_rows, readiness_cols, 1});
    }
    for (const Page& p : pages) {
        for (std::int32_t engine = 0; engine < VELMORA_ENGINE_COUNT; ++engine) {
            VelmoraAssessSettings settings;
            if (velmora_default_assess_settings_for(engine, &settings) != VELMORA_STATUS_OK) {
                return 1;
            }
            VelmoraAssessment a;
            a.size = sizeof a;
            if (try_assess(p.pixels.data(), p.rows, p.cols, p.channels, &settings, &a, nullptr,
                           nullptr) != VELMORA_STATUS_OK) {
                return 1;
            }
            std::printf("%s %s ready %d reasons %08x score %08x\n", p.name,
                        velmora_engine_key(engine), a.ready, a.reasons, bits(a.score));
        }
    }
    return 0;
}
