/*
 * Sweeps the text measures over drawn pages and prints how far they stray from the drawn skew and
 * height, how they move with blur and motion, and how long measuring takes. Nothing here is
 * asserted: the printed figures are for reading, and a bad one fails no test. The accuracy sweeps
 * draw a page, pass it to measure_text with fixed ink and paper levels and print the results or
 * the worst error. The timing tests prepare their page outside the timed calls. The tests share no
 * state, so each can be run alone through a gtest filter.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <cmath>
#include "assess/page_measures.h"
#include "text_page.h"
namespace velmora {
using namespace velmora::test;
TEST(Tol, Skew) {
    for (double h : {8.0, 14.0, 30.0}) {
        double worst = 0, wa = 0;
        // Steps of 0.35 from -10 give 58 angles, the last about 9.95; level text is not among
        // them, the nearest angles being about -0.2 and 0.15.
        for (double a = -10; a <= 10.001; a += 0.35) {
            // The page grows with the text, so each height gets about the same number of lines,
            // and the margin of six heights leaves the turned lines room.
            TextPage p; p.height = h; p.rows = (long)(h*40); p.cols = (long)(h*56); p.margin = 6*h; p.degrees = a; p.supersample = 2;
            auto m = assess::measure_text(render(p), known_levels(30, 230));
            double e = std::fabs(m.skew_degrees - a);
            if (e > worst) { worst = e; wa = a; }
        }
        printf("skew h %.0f: worst error %.3f at %.2f\n", h, worst, wa);
    }
}
TEST(Tol, Height) {
    double worst = 0, wh = 0;
    // Finer steps below 12 pixels, where a pixel is a larger share of the height. Above that the
    // steps are 1.7, so the last height is about 59.6.
    for (double h = 3; h <= 60; h += (h < 12 ? 0.5 : 1.7)) for (double a : {0.0, 1.3, -4.0}) {
        // The floors matter for small text: at height 3 the products would give only 72 x 90
        // pixels, and the page is 240 x 320 instead.
        TextPage p; p.height = h; p.rows = std::max(240L, (long)(h*24)); p.cols = std::max(320L, (long)(h*30)); p.margin = 2*h; p.degrees = a; p.supersample = 3;
        auto m = assess::measure_text(render(p), known_levels(30, 230));
        double e = std::fabs(m.height_px - h) / h;
        // Only the height of the worst case is kept; its angle shows up only in the lines printed
        // for errors above 10 %.
        if (e > worst) { worst = e; wh = h; }
        if (e > 0.1) printf("  h %.2f a %.1f -> %.2f\n", h, a, m.height_px);
    }
    printf("height worst relative error %.3f at %.2f\n", worst, wh);
}
TEST(Tol, Blur) {
    for (double smm : {0.0, 0.1, 0.17, 0.25, 0.3, 0.35, 0.4, 0.5}) {
        printf("blur %.2f mm:", smm);
        double lo = 1e9, hi = 0;
        for (double dpi : {150.0, 200.0, 300.0, 600.0}) {
            const double px = dpi / 25.4;
            // Sizes are in millimetres times pixels per millimetre, so the same page is scanned at
            // each resolution: text of 2.5 mm is about 14.8 pixels high at 150 dpi and 59 at 600.
            TextPage p; p.height = 2.5 * px; p.rows = (long)(40 * px); p.cols = (long)(60 * px); p.margin = 5 * px; p.supersample = 2;
            auto m = assess::measure_text(render(p, smm * px), known_levels(30, 230));
            printf("  %4.0f: %.2f (d %.2f)", dpi, m.sharpness, m.directional_sharpness);
            lo = std::min(lo, (double)m.sharpness); hi = std::max(hi, (double)m.sharpness);
        }
        // The spread is relative to the lowest sharpness: 4.0 and 4.4 print as 10 %.
        printf("  spread %.1f%%\n", 100 * (hi - lo) / lo);
    }
}
}
namespace velmora {
using namespace velmora::test;
TEST(Tol, Motion) {
    for (double h : {16.0, 32.0}) for (int dir = 0; dir < 4; ++dir) for (double lf : {0.125, 0.25, 0.5}) {
        // Steps along the rows, along the columns and along the two diagonals; the printed dir is
        // the index into these arrays.
        const int dxs[4] = {1, 0, 1, 1}, dys[4] = {0, 1, 1, -1};
        long len = (long)std::lround(lf * h);
        TextPage p; p.height = h; p.rows = (long)(h*20); p.cols = (long)(h*28); p.margin = 2*h; p.supersample = 2;
        auto f = render_float(p);
        motion_blur(f, p.rows, p.cols, len, dxs[dir], dys[dir]);
        auto m = assess::measure_text(to_gray_image(f, p.rows, p.cols), known_levels(30, 230));
        printf("h %.0f dir %d len %ld: s %.2f d %.3f h %.1f\n", h, dir, len, m.sharpness, m.directional_sharpness, m.height_px);
    }
}
}
#include <chrono>
#include "../../bench/bench_content.h"
namespace velmora {
TEST(Tol, BenchDocumentTiming) {
    for (auto [rows, cols] : {std::pair<int,int>{3000, 4000}, {1500, 2000}}) {
    for (int kind = 0; kind < 3; ++kind) {
    auto rgb = kind == 0 ? bench::document_page(rows, cols) : kind == 1 ? bench::natural_photo(rows, cols) : bench::smooth_photo(rows, cols);
    assess::GrayImage g; g.set_size(rows, cols);
    // The mean of the three channels, rounded down: 10, 10 and 11 give 10.
    for (int r = 0; r < rows; ++r) for (int c = 0; c < cols; ++c) { const unsigned char* p = &rgb[(size_t(r) * cols + c) * 3]; g[r][c] = (unsigned char)((p[0] + p[1] + p[2]) / 3); }
    auto levels = kind == 0 ? test::known_levels(40, 255) : test::known_levels(60, 160, 5);
    double best = 1e9; assess::TextMeasures m;
    for (int i = 0; i < 15; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        m = assess::measure_text(g, levels);
        auto t1 = std::chrono::steady_clock::now();
        // Keeps the fastest of the 15 runs, since other load on the machine can only add time.
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    printf("bench %d %dx%d: %.2f ms comps %d height %.1f skew %.2f sharp %.2f dir %.2f margins %d %d %d %d edges %u\n", kind, cols, rows, best, m.components, m.height_px, m.skew_degrees, m.sharpness, m.directional_sharpness, m.margin[0], m.margin[1], m.margin[2], m.margin[3], m.text_cutoff_edges);
    }}
    for (double h : {12.0, 30.0, 60.0}) {
        test::TextPage p; p.height = h; p.rows = 3000; p.cols = 4000; p.margin = 100; p.supersample = 1; p.degrees = 1.5;
        auto g = test::render(p);
        double best = 1e9; assess::TextMeasures m;
        for (int i = 0; i < 9; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            m = assess::measure_text(g, test::known_levels(30, 230));
            auto t1 = std::chrono::steady_clock::now();
            best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        printf("glyph page h %.0f 4000x3000: %.2f ms comps %d height %.1f skew %.2f\n", h, best, m.components, m.height_px, m.skew_degrees);
    }
}
}
namespace velmora {
// Draws one page and measures it 60 times, with the text height taken from the environment
// variable H, or 12 if it is unset. It prints no time of its own, and the time gtest reports
// includes drawing the page.
TEST(Tol, PerfOne) {
    const double h = getenv("H") ? atof(getenv("H")) : 12.0;
    test::TextPage p; p.height = h; p.rows = 3000; p.cols = 4000; p.margin = 100; p.supersample = 1; p.degrees = 1.5;
    auto g = test::render(p);
    for (int i = 0; i < 60; ++i) { auto m = assess::measure_text(g, test::known_levels(30, 230)); (void)m; }
}
}
