// Several threads calling every entry point at once on their own buffers get exactly the results
// of single-threaded calls: the library shares no state between calls.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "velmora_ocr_core.h"

namespace {

// One thread's work: its own image, detection mode and enlargement, with the single-threaded
// results to compare against.
struct Job {
    std::int32_t rows, cols, stride, mode, new_cols, new_rows;
    std::uint8_t fill_white;
    std::vector<unsigned char> image;
    std::vector<DefectRecord> records;   // reference
    std::vector<unsigned char> grown;    // reference: the bytes extend writes
    VelmoraAssessment assessment{};      // reference: try_assess's measures
    std::vector<DefectRecord> findings;  // and findings
};

// Soft gray paper with a dark band, a bright patch and a speck, placed by the seed.
std::vector<unsigned char> paper(const Job& j, int seed) {
    std::vector<unsigned char> px(static_cast<std::size_t>(j.rows) * j.cols * j.stride, 60);
    const auto set = [&](int r, int c, unsigned char v) {
        const std::size_t at = (static_cast<std::size_t>(r) * j.cols + c) * j.stride;
        for (int b = 0; b < (j.stride == 1 ? 1 : 3); ++b) px[at + b] = v;
    };
    for (int r = 0; r < j.rows; ++r) {
        for (int c = 0; c < j.cols; ++c) {
            if (r < 21 + seed) set(r, c, 5);
            if (r >= 40 + seed && r < 70 && c >= 30 && c < 60 + seed) set(r, c, 255);
        }
    }
    set(90, 20 + seed, 0);
    return px;
}

// The bytes extend writes: one per pixel for gray, bytes 0 to 2 otherwise.
std::vector<unsigned char> written_bytes(const Job& j, const unsigned char* block) {
    std::vector<unsigned char> out;
    const std::size_t pixels = static_cast<std::size_t>(j.new_rows) * j.new_cols;
    for (std::size_t p = 0; p < pixels; ++p) {
        for (int b = 0; b < (j.stride == 1 ? 1 : 3); ++b) out.push_back(block[p * j.stride + b]);
    }
    return out;
}

bool same_records(const DefectRecord* block, std::int32_t count,
                  const std::vector<DefectRecord>& expected) {
    return block != nullptr && static_cast<std::size_t>(count) == expected.size() &&
           (expected.empty() ||
            std::memcmp(block, expected.data(), expected.size() * sizeof(DefectRecord)) == 0);
}

// Calls every entry point once; true when every result equals the reference.
bool run_once(const Job& j) {
    bool same = true;
    std::int32_t count = -1;
    DefectRecord* records =
        detect_defects(j.mode, j.image.data(), j.rows, j.cols, j.stride, &count);
    same = same && same_records(records, count, j.records);
    release_block(records);

    records = nullptr;
    count = -1;
    same = same && try_detect_defects(j.mode, j.image.data(), j.rows, j.cols, j.stride, &records,
                                      &count) == VELMORA_STATUS_OK;
    same = same && same_records(records, count, j.records);
    release_block(records);

    unsigned char* grown =
        extend(j.image.data(), j.cols, j.rows, j.new_cols, j.new_rows, j.stride, j.fill_white);
    same = same && written_bytes(j, grown) == j.grown;
    release_block(grown);

    grown = nullptr;
    same = same && try_extend(j.image.data(), j.cols, j.rows, j.new_cols, j.new_rows, j.stride,
                              j.fill_white, &grown) == VELMORA_STATUS_OK;
    same = same && grown != nullptr && written_bytes(j, grown) == j.grown;
    release_block(grown);

    VelmoraAssessment assessment;
    assessment.size = sizeof assessment;
    records = nullptr;
    count = -1;
    same = same && try_assess(j.image.data(), j.rows, j.cols, j.stride, nullptr, &assessment,
                              &records, &count) == VELMORA_STATUS_OK;
    same = same && std::memcmp(&assessment, &j.assessment, sizeof assessment) == 0;
    same = same && same_records(records, count, j.findings);
    release_block(records);
    return same;
}

TEST(ConcurrentCalls, GiveTheSingleThreadedResults) {
    constexpr int threads = 8;
    constexpr int rounds = 12;
    const std::int32_t strides[] = {3, 1, 4};
    const std::int32_t modes[] = {101, 1, 2, 3, 4, 101, 1000, 2};
    std::vector<Job> jobs;
    for (int t = 0; t < threads; ++t) {
        Job j;
        j.rows = 160 + 7 * t;
        j.cols = 150 + 11 * t;
        j.stride = strides[t % 3];
        j.mode = modes[t];
        j.new_cols = j.cols + 3 * t;
        j.new_rows = j.rows + 17 - t;
        j.fill_white = static_cast<std::uint8_t>(t % 2);
        j.image = paper(j, t);
        // Reference results, one call at a time.
        std::int32_t count = 0;
        DefectRecord* records =
            detect_defects(j.mode, j.image.data(), j.rows, j.cols, j.stride, &count);
        j.records.assign(records, records + count);
        release_block(records);
        unsigned char* grown =
            extend(j.image.data(), j.cols, j.rows, j.new_cols, j.new_rows, j.stride, j.fill_white);
        j.grown = written_bytes(j, grown);
        release_block(grown);
        j.assessment.size = sizeof j.assessment;
        try_assess(j.image.data(), j.rows, j.cols, j.stride, nullptr, &j.assessment, &records,
                   &count);
        j.findings.assign(records, records + count);
        release_block(records);
        jobs.push_back(std::move(j));
    }
    ASSERT_FALSE(jobs[0].records.empty());

    std::atomic<int> ready{0};
    std::vector<int> mismatches(threads, 0);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            // Start together so that the calls overlap.
            ready.fetch_add(1);
            while (ready.load() < threads) std::this_thread::yield();
            for (int round = 0; round < rounds; ++round) mismatches[t] += !run_once(jobs[t]);
        });
    }
    for (std::thread& th : pool) th.join();
    for (int t = 0; t < threads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
