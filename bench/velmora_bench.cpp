// Times every detection mode and the enlargement (gray, 3 and 4 bytes per pixel) beside a memcpy
// of the input and a fresh-block write of the output, and measures the heap peak of an
// all-detector call.
//
//   velmora_bench [--velmora_sizes=full|tiny] [Google Benchmark flags]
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

#include "bench_content.h"
#include "boundary/detect_buffer.h"
#include "canvas/extend_buffer.h"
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
                                    : velmora::bench::natural_photo(rows, cols);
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

void register_all(const std::vector<Image>& images, bool quick) {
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
        for (int mode : modes) {
            add("mode_" + std::to_string(mode) + "/" + im.tag(), reps,
                [p, mode](benchmark::State& state) {
                    for (auto _ : state) {
                        DefectBlock block =
                            velmora::detect_buffer(mode, p->data.data(), p->rows, p->cols, stride);
                        benchmark::DoNotOptimize(block.bytes.get());
                    }
                });
        }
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

void print_summary(const std::vector<Image>& images, const Collector& c) {
    auto ms = [&](const std::string& name) {
        auto it = c.median_ms.find(name);
        return it == c.median_ms.end() ? 0.0 : it->second;
    };
    std::printf("\nSummary (medians; ratios against memcpy of the input in this run)\n");
    std::printf("%-22s %-14s %9s %9s %9s %s\n", "image", "operation", "ms", "Mpx/s", "ratio",
                "note");
    for (const Image& im : images) {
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
        const double ref = ms("reference_101/" + t), fast = ms("mode_101/" + t);
        const double scored = ms("analyze_101/" + t);
        char scored_note[64];
        std::snprintf(scored_note, sizeof scored_note, "; %.3fx of mode 101",
                      fast > 0 ? scored / fast : 0.0);
        line("analyze_101", scored, copy, "memcpy", scored_note);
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
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--velmora_sizes=tiny") == 0) {
            quick = true;
        } else if (std::strcmp(argv[i], "--velmora_sizes=full") != 0) {
            args.push_back(argv[i]);
        }
    }
    std::vector<std::pair<int, int>> sizes = {{3000, 4000}, {1080, 1920}, {480, 640}};
    if (quick) sizes = {{48, 64}};
    std::vector<Image> images;
    for (const auto& [rows, cols] : sizes) {
        images.push_back(make_image("document", rows, cols));
        images.push_back(make_image("photo", rows, cols));
    }
    register_all(images, quick);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    print_summary(images, collector);
    benchmark::Shutdown();
    return 0;
}
