// Times every detection mode and the enlargement (gray, 3 and 4 bytes per pixel) beside a memcpy
// of the input and a fresh-block write of the output, on a document page, a photo and an
// enlarged (smooth) photo, and measures the heap peak of an all-detector call.
//
// Adversarial pages (block lattices, stairs, nested regions, a lattice of specks) are timed by
// the fast modes beside the document page of the same size.
//
// The large pages (--velmora_set=large) time modes 3 and 101 on each instruction set from
// 4000 x 3000 up to the largest page the library accepts (under 2^31 bytes), gray and RGB, as
// time per pixel against 4000 x 3000: a cost that grows with the size shows there. Each page is
// made when its first benchmark runs and dropped before the next one is made, so that one page
// at a time is in memory (up to 2.1 GB, and as much again while it is made); narrow the set with
// --benchmark_filter (e.g. 'large/.*/gray/46340x46340').
//
//   velmora_bench [--velmora_sizes=full|tiny] [--velmora_set=adversarial|large]
//                 [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assess/page_measures.h"
#include "bench_content.h"
#include "boundary/assess_buffer.h"
#include "boundary/detect_buffer.h"
#include "canvas/extend_buffer.h"
#include "detect/fused_scan.h"
#include "detect/simd_path.h"
#include "peak_memory.h"
#include "velmora_ocr_core.h"

namespace {

using velmora::DefectBlock;

struct Image {
    std::string content;
    int rows, cols;
    std::vector<unsigned char> data;  // 3 bytes per pixel
    // The same pixels at 1 byte (the red byte) and 4 bytes (a fourth byte of 0x80) per pixel.
    std::vector<unsigned char> gray, rgbx;
    bool adversarial = false;  // timed by the fast modes only, beside the document page
    const std::vector<unsigned char>& at_stride(int bytes_per_pixel) const {
        return bytes_per_pixel == 1 ? gray : bytes_per_pixel == 4 ? rgbx : data;
    }
    std::string tag() const {
        return content + "/" + std::to_string(cols) + "x" + std::to_string(rows);
    }
    double mpixels() const { return static_cast<double>(rows) * cols / 1e6; }
};

constexpr int added = 100;  // columns and rows added by the timed enlargement
constexpr int stride = 3;
const int modes[] = {1, 2, 3, 4, 101};
const int extend_strides[] = {3, 1, 4};
const int blur_modes[] = {3, 101};  // timed again on each forced instruction set

// The instruction sets the fused pass can be forced to on this processor.
std::vector<std::pair<std::string, velmora::SimdPath>> simd_paths() {
    std::vector<std::pair<std::string, velmora::SimdPath>> paths = {
        {"sse2", velmora::SimdPath::sse2}};
    if (velmora::cpu_has_avx2()) paths.emplace_back("avx2", velmora::SimdPath::avx2);
    return paths;
}

// The size of the enlarged block: max(3, bytes_per_pixel) bytes per pixel.
std::size_t output_bytes(const Image& im, int bytes_per_pixel) {
    return static_cast<std::size_t>(im.rows + added) * (im.cols + added) *
           static_cast<std::size_t>(std::max(3, bytes_per_pixel));
}

// Names of the enlargement benchmarks; the 3-byte ones keep their plain names.
std::string at(const std::string& name, int bytes_per_pixel) {
    return bytes_per_pixel == 3 ? name : name + "_" + std::to_string(bytes_per_pixel);
}

Image make_image(const std::string& content, int rows, int cols) {
    Image im{content, rows, cols, {}, {}, {}};
    im.data = content == "document" ? velmora::bench::document_page(rows, cols)
              : content == "photo"  ? velmora::bench::natural_photo(rows, cols)
                                    : velmora::bench::smooth_photo(rows, cols);
    const std::size_t pixels = static_cast<std::size_t>(rows) * cols;
    im.gray.resize(pixels);
    im.rgbx.resize(pixels * 4);
    for (std::size_t p = 0; p < pixels; ++p) {
        im.gray[p] = im.data[p * 3];
        std::memcpy(&im.rgbx[p * 4], &im.data[p * 3], 3);
        im.rgbx[p * 4 + 3] = 0x80;
    }
    return im;
}

// Keeps the median real time of every benchmark, in milliseconds.
class Collector : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> median_ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // The median of the repetitions, or the single run when there is one.
            if (run.run_type == Run::RT_Aggregate ? run.aggregate_name == "median"
                                                  : run.repetitions <= 1) {
                median_ms[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

void add(const std::string& name, int repetitions, std::function<void(benchmark::State&)> fn) {
    benchmark::RegisterBenchmark(name.c_str(), fn)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(repetitions)
        ->ReportAggregatesOnly(true);
}

// An adversarial page, at 3 bytes per pixel only.
Image make_adversarial(const char* content, std::vector<unsigned char> (*make)(int, int), int rows,
                       int cols) {
    Image im{content, rows, cols, make(rows, cols), {}, {}};
    im.adversarial = true;
    return im;
}

// Records of a mode-101 call on the image.
std::size_t record_count(const Image& im) {
    return velmora::detect_buffer(101, im.data.data(), im.rows, im.cols, stride).count;
}

void register_all(const std::vector<Image>& images, bool quick, bool modes_only) {
    const int reps = quick ? 1 : 9;
    for (const Image& im : images) {
        const Image* p = &im;
        add("memcpy/" + im.tag(), reps, [p](benchmark::State& state) {
            std::vector<unsigned char> copy(p->data.size(), 1);
            for (auto _ : state) {
                std::memcpy(copy.data(), p->data.data(), p->data.size());
                benchmark::DoNotOptimize(copy.data());
                benchmark::ClobberMemory();
            }
        });
        // The floor of the record output: a fresh block of the mode-101 records, written once.
        if (im.content == "speck_lattice") {
            add("record_block/" + im.tag(), reps, [p](benchmark::State& state) {
                const std::size_t bytes = record_count(*p) * 20;
                for (auto _ : state) {
                    std::unique_ptr<unsigned char[]> block(new unsigned char[bytes]);
                    std::memset(block.get(), 0xFF, bytes);
                    benchmark::DoNotOptimize(block.get());
                    benchmark::ClobberMemory();
                }
            });
        }
        for (int mode : modes) {
            if (im.adversarial && mode == 3) continue;  // blur meets no merge and no record list
            add("mode_" + std::to_string(mode) + "/" + im.tag(), reps,
                [p, mode](benchmark::State& state) {
                    for (auto _ : state) {
                        DefectBlock block =
                            velmora::detect_buffer(mode, p->data.data(), p->rows, p->cols, stride);
                        benchmark::DoNotOptimize(block.bytes.get());
                    }
                });
        }
        for (int mode : blur_modes) {
            // The adversarial pages' mode 101 is timed on the selected path only.
            if (im.adversarial || modes_only) break;
            for (const auto& [name, path] : simd_paths()) {
                // The fused pass alone, on one instruction set: detect_buffer adds only the
                // buffer check and the few records.
                velmora::ScanRequest request = velmora::detectors_for_mode(mode);
                request.simd = path;
                add("mode_" + std::to_string(mode) + "_" + name + "/" + im.tag(), reps,
                    [p, request](benchmark::State& state) {
                        for (auto _ : state) {
                            velmora::ScanResult found = velmora::fused_scan(
                                p->data.data(), p->rows, p->cols, stride, request);
                            benchmark::DoNotOptimize(found.variance);
                        }
                    });
            }
        }
        // The references take too long on the large and the adversarial pages.
        if (im.adversarial || im.rows > 4000 || modes_only) continue;
        add("analyze_101/" + im.tag(), reps, [p](benchmark::State& state) {
            // The public entry point at default settings, with every score.
            for (auto _ : state) {
                DefectRecord* records = nullptr;
                std::int32_t count = 0;
                VelmoraScores scores;
                scores.size = sizeof scores;
                try_analyze(101, p->data.data(), p->rows, p->cols, stride, nullptr, &records,
                            &count, &scores);
                benchmark::DoNotOptimize(records);
                release_block(records);
            }
        });
        add("assess/" + im.tag(), reps, [p](benchmark::State& state) {
            // The readiness check at default settings, every measure, the findings asked for.
            for (auto _ : state) {
                VelmoraAssessment assessment;
                assessment.size = sizeof assessment;
                DefectRecord* findings = nullptr;
                std::int32_t count = 0;
                try_assess(p->data.data(), p->rows, p->cols, stride, nullptr, &assessment,
                           &findings, &count);
                benchmark::DoNotOptimize(findings);
                release_block(findings);
            }
        });
        // Its steps: the gray page, the levels, the light measures, the text measures.
        const auto gray = std::make_shared<velmora::GrayImage>(
            velmora::gray_from_buffer(p->data.data(), p->rows, p->cols, stride));
        const auto levels =
            std::make_shared<velmora::assess::Levels>(velmora::assess::estimate_levels(*gray));
        add("assess_gray/" + im.tag(), reps, [p](benchmark::State& state) {
            for (auto _ : state) {
                velmora::GrayImage g =
                    velmora::gray_from_buffer(p->data.data(), p->rows, p->cols, stride);
                benchmark::DoNotOptimize(&g[0][0]);
            }
        });
        add("assess_levels/" + im.tag(), reps, [gray](benchmark::State& state) {
            for (auto _ : state) {
                velmora::assess::Levels l = velmora::assess::estimate_levels(*gray);
                benchmark::DoNotOptimize(l.paper);
            }
        });
        add("assess_light/" + im.tag(), reps, [gray, levels](benchmark::State& state) {
            for (auto _ : state) {
                velmora::assess::LightMeasures l = velmora::assess::measure_light(*gray, *levels);
                benchmark::DoNotOptimize(l.speck_density);
            }
        });
        add("assess_text/" + im.tag(), reps, [gray, levels](benchmark::State& state) {
            for (auto _ : state) {
                velmora::assess::TextMeasures t = velmora::assess::measure_text(*gray, *levels);
                benchmark::DoNotOptimize(t.components);
            }
        });
        add("reference_101/" + im.tag(), quick ? 1 : 3, [p](benchmark::State& state) {
            for (auto _ : state) {
                DefectBlock block =
                    velmora::detect_buffer_reference(101, p->data.data(), p->rows, p->cols, stride);
                benchmark::DoNotOptimize(block.bytes.get());
            }
        });
        for (int bpp : extend_strides) {
            add(at("fresh_block", bpp) + "/" + im.tag(), reps, [p, bpp](benchmark::State& state) {
                const std::size_t bytes = output_bytes(*p, bpp);
                for (auto _ : state) {
                    std::unique_ptr<unsigned char[]> block(new unsigned char[bytes]);
                    std::memset(block.get(), 0xFF, bytes);
                    benchmark::DoNotOptimize(block.get());
                    benchmark::ClobberMemory();
                }
            });
            add(at("extend", bpp) + "/" + im.tag(), reps, [p, bpp](benchmark::State& state) {
                const unsigned char* in = p->at_stride(bpp).data();
                for (auto _ : state) {
                    auto block = velmora::extend_buffer(in, p->cols, p->rows, p->cols + added,
                                                        p->rows + added, bpp, true);
                    benchmark::DoNotOptimize(block.get());
                }
            });
        }
        add("reference_extend/" + im.tag(), quick ? 1 : 3, [p](benchmark::State& state) {
            for (auto _ : state) {
                auto block = velmora::extend_buffer_reference(p->data.data(), p->cols, p->rows,
                                                              p->cols + added, p->rows + added,
                                                              stride, true);
                benchmark::DoNotOptimize(block.get());
            }
        });
    }
}

// Heap bytes held at the peak of one call beyond its result block (the input is the caller's).
double peak_mib(const Image& im, bool reference) {
    velmora::bench::reset_peak();
    const std::size_t before = velmora::bench::live_bytes();
    DefectBlock block =
        reference ? velmora::detect_buffer_reference(101, im.data.data(), im.rows, im.cols, stride)
                  : velmora::detect_buffer(101, im.data.data(), im.rows, im.cols, stride);
    const std::size_t result = block.count * 20;
    const std::size_t peak = velmora::bench::peak_bytes() - before;
    return static_cast<double>(peak - std::min(peak, result)) / (1024.0 * 1024.0);
}

// Whether a mode runs the detector an adversarial page aims at.
bool mode_aims_at(int mode, const std::string& content) {
    if (mode == 101) return true;
    if (content == "speck_lattice") return mode == 1;
    if (content == "dark_lattice") return mode == 2;
    return mode == 4;
}

// Each adversarial page's times beside the document page of its size (mode 101), the speck
// lattice also beside a fresh write of its record block, and the growth from each size to the
// next larger one; then the worst ratio of each kind.
template <typename Ms>
void print_adversarial(const std::vector<Image>& images, Ms ms) {
    std::printf(
        "\nAdversarial pages (medians; ratio against the document page's mode 101 of the "
        "same size; growth against the next smaller size)\n");
    std::printf("%-26s %-9s %9s %9s %9s %9s\n", "image", "operation", "records", "ms", "x doc101",
                "growth");
    double worst_doc = 0.0, worst_block = 0.0, worst_growth = 0.0;
    std::string worst_doc_at, worst_block_at, worst_growth_at;
    const Image* smaller = nullptr;  // the same content at the previous size
    for (const Image& im : images) {
        if (!im.adversarial) continue;
        if (smaller && smaller->content != im.content) smaller = nullptr;
        const std::string t = im.tag();
        const double doc =
            ms("mode_101/document/" + std::to_string(im.cols) + "x" + std::to_string(im.rows));
        const std::size_t records = record_count(im);
        for (int mode : modes) {
            if (mode == 3) continue;
            const std::string name = "mode_" + std::to_string(mode);
            const double v = ms(name + "/" + t);
            const double before = smaller ? ms(name + "/" + smaller->tag()) : 0.0;
            const double growth = before > 0 ? v / before : 0.0;
            const char mark = mode_aims_at(mode, im.content) ? '*' : ' ';
            const std::string count = mode == 101 ? std::to_string(records) : "";
            std::printf("%-26s %-8s%c %9s %9.3f %8.2fx %8.2fx\n", t.c_str(), name.c_str(), mark,
                        count.c_str(), v, doc > 0 ? v / doc : 0.0, growth);
            // The bar on growth is set for four times the pixels.
            const bool fourfold =
                smaller && 4L * smaller->rows * smaller->cols == 1L * im.rows * im.cols;
            if (fourfold && growth > worst_growth) {
                worst_growth = growth;
                worst_growth_at = name + "/" + t;
            }
            // The bar against the document page is set at 4000 x 3000; the speck lattice, whose
            // records alone outweigh the page, is held against its record block instead.
            if (mark == '*' && im.cols == 4000 && im.content != "speck_lattice" && doc > 0 &&
                v / doc > worst_doc) {
                worst_doc = v / doc;
                worst_doc_at = name + "/" + t;
            }
        }
        if (im.content == "speck_lattice") {
            const double block = ms("record_block/" + t);
            std::printf("%-26s %-9s %9zu %9.3f\n", t.c_str(), "rec_block", records, block);
            for (int mode : {1, 101}) {
                const std::string name = "mode_" + std::to_string(mode);
                const double v = ms(name + "/" + t);
                std::printf("%-26s %-9s %9s %9s %8.2fx of the record block\n", t.c_str(),
                            name.c_str(), "", "", block > 0 ? v / block : 0.0);
                if (im.cols == 4000 && block > 0 && v / block > worst_block) {
                    worst_block = v / block;
                    worst_block_at = name + "/" + t;
                }
            }
        }
        smaller = &im;
    }
    std::printf(
        "worst block page at 4000 x 3000 against the document page's mode 101 (* modes): "
        "%.2fx (%s)\n",
        worst_doc, worst_doc_at.c_str());
    std::printf("worst speck lattice at 4000 x 3000 against its record block: %.2fx (%s)\n",
                worst_block, worst_block_at.c_str());
    std::printf("worst growth to four times the pixels: %.2fx (%s)\n", worst_growth,
                worst_growth_at.c_str());
}

void print_summary(const std::vector<Image>& images, const Collector& c) {
    auto ms = [&](const std::string& name) {
        auto it = c.median_ms.find(name);
        return it == c.median_ms.end() ? 0.0 : it->second;
    };
    std::printf("\nSummary (medians; ratios against memcpy of the input in this run)\n");
    std::printf("%-22s %-14s %9s %9s %9s %s\n", "image", "operation", "ms", "Mpx/s", "ratio",
                "note");
    for (const Image& im : images) {
        if (im.adversarial) continue;
        const std::string t = im.tag();
        const double copy = ms("memcpy/" + t), fresh = ms("fresh_block/" + t);
        auto line = [&](const char* op, double v, double base, const char* base_name,
                        const std::string& note) {
            std::printf("%-22s %-14s %9.3f %9.1f %8.2fx of %s%s\n", t.c_str(), op, v,
                        v > 0 ? im.mpixels() / (v / 1000.0) : 0.0, base > 0 ? v / base : 0.0,
                        base_name, note.c_str());
        };
        line("memcpy", copy, copy, "memcpy", "");
        for (int mode : modes) {
            const std::string name = "mode_" + std::to_string(mode);
            line(name.c_str(), ms(name + "/" + t), copy, "memcpy", "");
        }
        for (int mode : blur_modes) {
            for (const auto& path : simd_paths()) {
                const std::string name = "mode_" + std::to_string(mode) + "_" + path.first;
                line(name.c_str(), ms(name + "/" + t), copy, "memcpy", "; fused pass forced");
            }
        }
        if (fresh == 0.0) continue;  // the references were not run at this size
        const double ref = ms("reference_101/" + t), fast = ms("mode_101/" + t);
        const double scored = ms("analyze_101/" + t);
        char scored_note[64];
        std::snprintf(scored_note, sizeof scored_note, "; %.3fx of mode 101",
                      fast > 0 ? scored / fast : 0.0);
        line("analyze_101", scored, copy, "memcpy", scored_note);
        for (const char* step :
             {"assess", "assess_gray", "assess_levels", "assess_light", "assess_text"}) {
            const double v = ms(std::string(step) + "/" + t);
            char assess_note[64];
            std::snprintf(assess_note, sizeof assess_note, "; %.3fx of mode 101",
                          fast > 0 ? v / fast : 0.0);
            line(step, v, copy, "memcpy", assess_note);
        }
        char note[96];
        std::snprintf(note, sizeof note, "; mode 101 is %.1fx faster", fast > 0 ? ref / fast : 0.0);
        line("reference_101", ref, copy, "memcpy", note);
        for (int bpp : extend_strides) {
            const double block = ms(at("fresh_block", bpp) + "/" + t);
            line(at("fresh_block", bpp).c_str(), block, block, "fresh block", "");
            line(at("extend", bpp).c_str(), ms(at("extend", bpp) + "/" + t), block, "fresh block",
                 "");
        }
        line("ref_extend", ms("reference_extend/" + t), fresh, "fresh block", "");
        std::printf(
            "%-22s %-14s %9.3f MiB heap peak of one mode-101 call beyond its result "
            "(reference: %.1f MiB)\n",
            t.c_str(), "peak_101", peak_mib(im, false), peak_mib(im, true));
    }
    print_adversarial(images, ms);
}

// A page of the large set: its content, bytes per pixel (1 or 3) and size.
struct LargePage {
    std::string content;
    int channels, rows, cols;
    std::string tag() const {
        return content + "/" + (channels == 1 ? "gray" : "rgb") + "/" + std::to_string(cols) +
               "x" + std::to_string(rows);
    }
    double pixels() const { return static_cast<double>(rows) * cols; }
};

// The one large page in memory, made on demand.
class PageCache {
  public:
    const std::vector<unsigned char>& get(const LargePage& page) {
        if (tag_ != page.tag()) {
            data_ = {};  // released before the next page is made
            data_ = make(page);
            tag_ = page.tag();
        }
        return data_;
    }

  private:
    static std::vector<unsigned char> make(const LargePage& p) {
        namespace b = velmora::bench;
        const std::string suffix = "_bordered";
        const bool bordered = p.content.size() > suffix.size() &&
                              p.content.compare(p.content.size() - suffix.size(), suffix.size(),
                                                suffix) == 0;
        const std::string content =
            bordered ? p.content.substr(0, p.content.size() - suffix.size()) : p.content;
        std::vector<unsigned char> data =
            content == "document"       ? b::document_page(p.rows, p.cols, p.channels)
            : content == "photo"        ? b::natural_photo(p.rows, p.cols, p.channels)
            : content == "smooth_photo" ? b::smooth_photo(p.rows, p.cols, p.channels)
            : content == "lined"        ? b::lined_page(p.rows, p.cols, p.channels)
                                        : b::blank_page(p.rows, p.cols, p.channels);
        if (bordered) b::black_border(data, p.rows, p.cols, p.channels);
        return data;
    }
    std::string tag_;
    std::vector<unsigned char> data_;
};

// The large set, page by page. Sizes around 100 megapixels lie close together, since whether a
// sum meets many ties depends on the binade it ends in; then the sizes up to the largest: for
// gray 46340 x 46340 (2,147,395,600 bytes), for RGB 26754 x 26754 (2,147,360,148 bytes). Each
// content also comes with a black border (a scan's black frame): its Laplacian's mean is then
// exactly 0, the squared deviations of the responses are exact squares of integers, and many of
// them lie halfway between two floats of the running sum.
std::vector<LargePage> large_pages(bool quick) {
    std::vector<std::pair<int, int>> sizes = {
        {3000, 4000},   {11000, 8000},  {12000, 8000},  {12000, 9000},
        {11000, 10000}, {12000, 10000}, {16000, 12000}, {24000, 24000},
        {32000, 32000}, {46340, 46340}, {26754, 26754}};
    if (quick) sizes = {{48, 64}, {64, 96}};
    std::vector<LargePage> pages;
    for (const char* content :
         {"document", "document_bordered", "smooth_photo", "smooth_photo_bordered", "photo",
          "lined", "lined_bordered", "blank", "blank_bordered"}) {
        for (int channels : {1, 3}) {
            for (const auto& [rows, cols] : sizes) {
                const double bytes = static_cast<double>(rows) * cols * channels;
                if (bytes >= 2147483648.0) continue;
                // The RGB size just under the limit is too large for gray to matter.
                if (channels == 1 && rows == 26754) continue;
                pages.push_back({content, channels, rows, cols});
            }
        }
    }
    return pages;
}

// Name of a large-page benchmark.
std::string large_name(int mode, const std::string& path, const LargePage& page) {
    return "large/mode_" + std::to_string(mode) + "_" + path + "/" + page.tag();
}

void register_large(const std::vector<LargePage>& pages, PageCache& cache, bool quick) {
    for (const LargePage& page : pages) {
        // Fewer repetitions where one call takes a second or more.
        const int reps = quick ? 1 : page.pixels() > 3e8 ? 3 : 7;
        for (int mode : blur_modes) {
            for (const auto& [name, path] : simd_paths()) {
                velmora::ScanRequest request = velmora::detectors_for_mode(mode);
                request.simd = path;
                const LargePage* p = &page;
                PageCache* c = &cache;
                add(large_name(mode, name, page), reps, [p, c, request](benchmark::State& state) {
                    const std::vector<unsigned char>& data = c->get(*p);
                    for (auto _ : state) {
                        velmora::ScanResult found = velmora::fused_scan(
                            data.data(), p->rows, p->cols, p->channels, request);
                        benchmark::DoNotOptimize(found.variance);
                    }
                });
            }
        }
    }
}

// Time per pixel of every large page that ran, against the page of the same content and bytes
// per pixel at the set's first size, 4000 x 3000 (when it ran too); then the worst ratio of each
// path.
void print_large(const std::vector<LargePage>& pages, const Collector& c) {
    auto ms = [&](const std::string& name) {
        auto it = c.median_ms.find(name);
        return it == c.median_ms.end() ? 0.0 : it->second;
    };
    std::printf("\nLarge pages (medians; ns per pixel; ratio against 4000 x 3000 of the same page)\n");
    std::printf("%-42s %9s", "page", "MP");
    for (int mode : blur_modes) {
        for (const auto& path : simd_paths()) {
            const std::string name = std::to_string(mode) + " " + path.first;
            std::printf(" %10s ms %8s %6s", name.c_str(), "ns/px", "x");
        }
    }
    std::printf("\n");
    std::map<std::string, std::pair<double, std::string>> worst;
    for (const LargePage& page : pages) {
        if (ms(large_name(blur_modes[0], "sse2", page)) == 0.0) continue;  // not run
        LargePage reference = page;
        reference.rows = pages.front().rows;
        reference.cols = pages.front().cols;
        std::printf("%-42s %9.1f", page.tag().c_str(), page.pixels() / 1e6);
        for (int mode : blur_modes) {
            for (const auto& path : simd_paths()) {
                const double v = ms(large_name(mode, path.first, page));
                const double per_pixel = v * 1e6 / page.pixels();
                const double base =
                    ms(large_name(mode, path.first, reference)) * 1e6 / reference.pixels();
                const double ratio = base > 0 ? per_pixel / base : 0.0;
                std::printf(" %13.3f %8.3f %5.2fx", v, per_pixel, ratio);
                const std::string key = "mode " + std::to_string(mode) + " " + path.first;
                if (ratio > worst[key].first) worst[key] = {ratio, page.tag()};
            }
        }
        std::printf("\n");
    }
    for (const auto& [key, w] : worst) {
        std::printf("worst %s per pixel against the first size: %.2fx (%s)\n", key.c_str(), w.first,
                    w.second.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false, adversarial_only = false, large = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--velmora_sizes=tiny") == 0) {
            quick = true;
        } else if (std::strcmp(argv[i], "--velmora_set=adversarial") == 0) {
            adversarial_only = true;
        } else if (std::strcmp(argv[i], "--velmora_set=large") == 0) {
            large = true;
        } else if (std::strcmp(argv[i], "--velmora_sizes=full") != 0) {
            args.push_back(argv[i]);
        }
    }
    if (large) {
        const std::vector<LargePage> pages = large_pages(quick);
        PageCache cache;
        register_large(pages, cache, quick);
        int count = static_cast<int>(args.size());
        benchmark::Initialize(&count, args.data());
        Collector collector;
        benchmark::RunSpecifiedBenchmarks(&collector);
        print_large(pages, collector);
        benchmark::Shutdown();
        return 0;
    }
    std::vector<std::pair<int, int>> sizes = {{3000, 4000}, {1080, 1920}, {480, 640}};
    // The adversarial pages, each at every size beside the document page of that size.
    std::vector<std::pair<int, int>> hard_sizes = {{1080, 1920}, {3000, 4000}, {6000, 8000}};
    if (quick) sizes = hard_sizes = {{48, 64}};
    std::vector<Image> images;
    if (!adversarial_only) {
        for (const auto& [rows, cols] : sizes) {
            images.push_back(make_image("document", rows, cols));
            images.push_back(make_image("photo", rows, cols));
            images.push_back(make_image("smooth_photo", rows, cols));
        }
    }
    for (const auto& [rows, cols] : hard_sizes) {
        const bool have = std::any_of(images.begin(), images.end(), [&](const Image& im) {
            return im.content == "document" && im.rows == rows && im.cols == cols;
        });
        if (!have) images.push_back(make_image("document", rows, cols));
    }
    using Make = std::vector<unsigned char> (*)(int, int);
    const std::pair<const char*, Make> hard[] = {
        {"bright_lattice", velmora::bench::bright_lattice},
        {"dark_lattice", velmora::bench::dark_lattice},
        {"staircase", velmora::bench::staircase},
        {"nested_regions", velmora::bench::nested_regions},
        {"speck_lattice", velmora::bench::speck_lattice},
    };
    for (const auto& [content, make] : hard) {
        for (const auto& [rows, cols] : hard_sizes) {
            images.push_back(make_adversarial(content, make, rows, cols));
        }
    }
    register_all(images, quick, adversarial_only);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    print_summary(images, collector);
    benchmark::Shutdown();
    return 0;
}
