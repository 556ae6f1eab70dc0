// Fails each allocation of each entry point in turn and checks that the call gives up cleanly.
//
// The global operator new and delete of this program count live allocations and fail the k-th
// allocation after arming. For every entry point and case, k runs from 1 until the call
// succeeds: each failing call must raise std::bad_alloc (or return the out-of-memory status),
// leave its out-arguments unwritten, print nothing and leave no allocation live.
#ifdef _WIN32
#include <io.h>
#include <malloc.h>
#else
#include <unistd.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "assess_pages.h"
#include "defect_page.h"
#include "enlargement.h"
#include "velmora_ocr_core.h"

namespace {

// These counters are plain integers with constant initial values, so the replaced operators can
// already use them while objects with static storage are being built before main. Nothing
// synchronises them: the counts hold while a single thread allocates.
long long live_allocations = 0;   // allocated and not yet released, since the program started
long long fail_at = 0;            // 0: no failure; k: the k-th allocation after arming fails
// Advances while fail_at is non-zero and stands still once a case disarms, so afterwards it still
// holds the number of requests the tested call made.
long long armed_allocations = 0;  // allocations requested since arming

// Reports failure as a null pointer and leaves it to the callers to throw or to return null, so
// the throwing and nothrow operators share one count and one failure rule.
void* allocate(std::size_t size, std::size_t alignment) noexcept {
    // The test is for equality, so exactly one request fails per arming: with fail_at = 3 the
    // first two succeed, the third gets null and the fourth succeeds again. While fail_at is 0 the
    // short circuit also skips the increment.
    if (fail_at != 0 && ++armed_allocations == fail_at) return nullptr;
    // malloc(0) may return null, which the callers would take for a failed allocation.
    if (size == 0) size = 1;  // every request yields a distinct block
    void* p = nullptr;
    if (alignment == 0) {
        p = std::malloc(size);
    } else {
#ifdef _WIN32
        p = _aligned_malloc(size, alignment);
#else
        // aligned_alloc is given a multiple of the alignment, so the size is rounded up: 100 bytes
        // at alignment 64 become (100 + 63) / 64 * 64 = 128.
        p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
#endif
    }
    // Counted on success alone, since a refused request leaves nothing to release.
    if (p != nullptr) ++live_allocations;
    return p;
}

// Counterpart of allocate with alignment 0. Deleting null is legal and was never counted, so it
// must return before the decrement or the live count would drift downwards.
void release(void* p) noexcept {
    if (p == nullptr) return;
    --live_allocations;
    std::free(p);
}

// Kept apart from release because a block from _aligned_malloc must go back through _aligned_free
// on Windows; handing it to free would corrupt the heap.
void release_aligned(void* p) noexcept {
    if (p == nullptr) return;
    --live_allocations;
#ifdef _WIN32
    _aligned_free(p);
#else
    std::free(p);
#endif
}

// Standard output's descriptor calls, POSIX or the Windows C runtime's.
#ifdef _WIN32
int dup_fd(int fd) { return _dup(fd); }
int dup2_fd(int from, int to) { return _dup2(from, to); }
// Seeking to the end returns the file's size in bytes, which serves as the count of bytes written.
// It also moves the descriptor's offset, harmless here because output continues at the end anyway.
long end_of(int fd) { return _lseek(fd, 0, SEEK_END); }
int close_fd(int fd) { return _close(fd); }
int file_number(std::FILE* f) { return _fileno(f); }
constexpr int stdout_fd = 1;
#else
int dup_fd(int fd) { return dup(fd); }
int dup2_fd(int from, int to) { return dup2(from, to); }
long end_of(int fd) { return static_cast<long>(lseek(fd, 0, SEEK_END)); }
int close_fd(int fd) { return close(fd); }
int file_number(std::FILE* f) { return fileno(f); }
constexpr int stdout_fd = STDOUT_FILENO;
#endif

void* allocate_or_throw(std::size_t size, std::size_t alignment) {
    void* p = allocate(size, alignment);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

// Every replaceable form, so that no allocation of the library escapes the count.
// Alignment 0 stands for the default one (malloc's).
void* operator new(std::size_t n) { return allocate_or_throw(n, 0); }
void* operator new[](std::size_t n) { return allocate_or_throw(n, 0); }
// The nothrow forms pass the null on instead of throwing, so code that uses them meets the
// injected failure as a null result.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n, 0); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n, 0); }
// The language picks the align_val_t forms for types aligned more strictly than the default. They
// must pair with the aligned deletes below, which release through the matching function.
void* operator new(std::size_t n, std::align_val_t a) {
    return allocate_or_throw(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return allocate_or_throw(n, static_cast<std::size_t>(a));
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(n, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
// The size passed to the sized forms is ignored, as the underlying release functions do not need
// it.
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
// The nothrow deletes run when a constructor throws inside a nothrow new; without them such a
// block would bypass the count.
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release_aligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release_aligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release_aligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release_aligned(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    release_aligned(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    release_aligned(p);
}

namespace {

int failures = 0;

// Records a failure and goes on, so one run can report several. The caller builds the message
// before the call, even when ok is true, and that string may allocate through the counted
// operators. So fail_at has to be 0 before any check, or the test's own message could be the
// allocation that fails.
void check(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    ++failures;
}

// What one armed call did.
enum class Outcome { succeeded, out_of_memory, other_failure };

// One entry point on one input. run() calls it with out-arguments preset to sentinels and,
// on failure, checks them untouched; on success it compares the result with the reference
// taken unarmed and releases it.
struct Case {
    // Names the case in the failure messages and in the per-case summary line.
    std::string name;
    // Must set fail_at back to 0 itself once the tested call has returned or thrown, and must
    // release what the call handed over, because main compares the live count around it.
    std::function<Outcome()> run;
};

constexpr std::int32_t count_sentinel = -777;
// Only the address matters: out-pointers start here, and a pointer that still equals it was not
// written. The contents are never read.
DefectRecord record_sentinel[1];
unsigned char pixel_sentinel[1];

constexpr int page_rows = 400, page_cols = 400;
// Built during static initialisation, while fail_at is still 0. Its storage stays live for the
// whole program, which is one reason main compares live counts before and after a call rather than
// with zero.
const std::vector<unsigned char> the_page = velmora::test::defect_page(page_rows, page_cols);

// Takes a copy so that the caller can release the library's block at once; a count of 0 gives an
// empty vector.
std::vector<DefectRecord> copy_records(const DefectRecord* records, std::int32_t count) {
    return std::vector<DefectRecord>(records, records + count);
}

// The sizes are compared first, so memcmp never reads beyond either array, and a negative n
// becomes a huge unsigned number that matches no real size. With n = 0 memcmp is skipped, since an
// empty vector's data pointer may be null.
bool same_records(const std::vector<DefectRecord>& a, const DefectRecord* b, std::int32_t n) {
    return static_cast<std::size_t>(n) == a.size() &&
           (n == 0 || std::memcmp(a.data(), b, a.size() * sizeof(DefectRecord)) == 0);
}

// Both variants take their reference from the throwing detect_defects, so the status-returning one
// is also held to the same records. The reference sits behind a shared_ptr, so copying the Case
// into the list shares the vector instead of duplicating it.
Case detect_case(std::int32_t mode, bool throwing) {
    auto reference = std::make_shared<std::vector<DefectRecord>>();
    {
        std::int32_t count = 0;
        DefectRecord* records =
            detect_defects(mode, the_page.data(), page_rows, page_cols, 3, &count);
        *reference = copy_records(records, count);
        release_block(records);
    }
    const std::string name = std::string(throwing ? "detect_defects" : "try_detect_defects") +
                             " mode " + std::to_string(mode);
    // Captures by value, as the lambda runs from main long after this function's locals are gone.
    return Case{name, [=]() {
                    std::int32_t count = count_sentinel;
                    DefectRecord* records = record_sentinel;
                    Outcome outcome = Outcome::succeeded;
                    if (throwing) {
                        try {
                            records = detect_defects(mode, the_page.data(), page_rows, page_cols, 3,
                                                     &count);
                        } catch (const std::bad_alloc&) {
                            outcome = Outcome::out_of_memory;
                        } catch (...) {
                            // Any other exception is turned into an outcome rather than let
                            // through, so that the disarming below still happens and main can
                            // report it with the allocation number.
                            outcome = Outcome::other_failure;
                        }
                    } else {
                        const std::int32_t status = try_detect_defects(
                            mode, the_page.data(), page_rows, page_cols, 3, &records, &count);
                        if (status == VELMORA_STATUS_OUT_OF_MEMORY) {
                            outcome = Outcome::out_of_memory;
                        } else if (status != VELMORA_STATUS_OK) {
                            outcome = Outcome::other_failure;
                        }
                    }
                    fail_at = 0;  // disarm before checking
                    if (outcome != Outcome::succeeded) {
                        check(count == count_sentinel, name + ": count written on failure");
                        check(records == record_sentinel, name + ": records written on failure");
                        return outcome;
                    }
                    // A successful call has to return a real block even if it found no records;
                    // the count is not consulted here.
                    check(records != record_sentinel && records != nullptr, name + ": no block");
                    check(same_records(*reference, records, count), name + ": other records");
                    release_block(records);
                    return outcome;
                }};
}

// try_analyze with settings away from the defaults (all four detectors, other block sides) and
// the scores: on failure neither the records, the count nor the scores are written.
Case analyze_case(std::int32_t mode) {
    VelmoraSettings settings;
    velmora_default_settings(&settings);
    // These settings are captured by copy, so the reference and each armed call work from
    // identical values.
    settings.dark_block = 7;
    settings.bright_block = 3;
    settings.impulse_low = 40;
    auto reference = std::make_shared<std::vector<DefectRecord>>();
    auto reference_scores = std::make_shared<VelmoraScores>();
    {
        std::int32_t count = 0;
        DefectRecord* records = nullptr;
        // The size field is filled in before the call, here as in the armed runs below.
        reference_scores->size = sizeof(VelmoraScores);
        try_analyze(mode, the_page.data(), page_rows, page_cols, 3, &settings, &records, &count,
                    reference_scores.get());
        *reference = copy_records(records, count);
        release_block(records);
    }
    const std::string name = "try_analyze mode " + std::to_string(mode);
    return Case{name, [=]() {
                    std::int32_t count = count_sentinel;
                    DefectRecord* records = record_sentinel;
                    VelmoraScores scores;
                    // Gives each byte of the struct a known pattern, padding included, so that a
                    // partial write shows up in the memcmp with the untouched copy.
                    std::memset(&scores, 0x5A, sizeof scores);
                    scores.size = sizeof scores;
                    const VelmoraScores untouched = scores;
                    const std::int32_t status =
                        try_analyze(mode, the_page.data(), page_rows, page_cols, 3, &settings,
                                    &records, &count, &scores);
                    fail_at = 0;  // disarm before checking
                    if (status != VELMORA_STATUS_OK) {
                        check(count == count_sentinel, name + ": count written on failure");
                        check(records == record_sentinel, name + ": records written on failure");
                        check(std::memcmp(&scores, &untouched, sizeof scores) == 0,
                              name + ": scores written on failure");
                        return status == VELMORA_STATUS_OUT_OF_MEMORY ? Outcome::out_of_memory
                                                                      : Outcome::other_failure;
                    }
                    check(same_records(*reference, records, count), name + ": other records");
                    const VelmoraScores& want = *reference_scores;
                    // The variance is compared by its four bytes because it is NaN when the blur
                    // measure did not run, and NaN never equals itself. The other fields are
                    // compared one by one, since bytes the call does not write would still hold
                    // the 0x5A pattern here but not in the reference.
                    check(std::memcmp(&scores.blur_variance, &want.blur_variance, 4) == 0 &&
                              scores.impulse_count == want.impulse_count &&
                              scores.dark_blocks == want.dark_blocks &&
                              scores.bright_blocks == want.bright_blocks &&
                              scores.dark_pixels == want.dark_pixels &&
                              scores.bright_pixels == want.bright_pixels,
                          name + ": other scores");
                    release_block(records);
                    return Outcome::succeeded;
                }};
}

using velmora::test::Enlargement;

Case extend_case(const Enlargement& in, bool throwing) {
    // The cast on the first factor makes the whole product a size_t. For the 0 by 0 input the
    // vector is empty, so the library may be passed a null data pointer.
    auto data = std::make_shared<std::vector<unsigned char>>(
        velmora::test::pattern(static_cast<std::size_t>(in.rows) * in.cols * in.stride));
    // Only the bytes the library writes are compared: the first new_rows * new_cols for one
    // byte per pixel, bytes 0 to 2 of each pixel otherwise.
    const std::size_t pixels = static_cast<std::size_t>(in.new_rows) * in.new_cols;
    // Holds the compared bytes packed together: for 40x30 at 4 bytes per pixel that is 1200 * 3 =
    // 3600 bytes out of a block of 4800.
    auto reference = std::make_shared<std::vector<unsigned char>>();
    {
        unsigned char* out = extend(data->data(), in.cols, in.rows, in.new_cols, in.new_rows,
                                    in.stride, in.fill_white);
        for (std::size_t p = 0; p < pixels; ++p) {
            for (int b = 0; b < (in.stride == 1 ? 1 : 3); ++b) {
                reference->push_back(out[p * in.stride + b]);
            }
        }
        release_block(out);
    }
    const std::string name = std::string(throwing ? "extend" : "try_extend") + " " +
                             std::to_string(in.cols) + "x" + std::to_string(in.rows) + " to " +
                             std::to_string(in.new_cols) + "x" + std::to_string(in.new_rows) +
                             " at " + std::to_string(in.stride);
    // The parameter is a reference, but the by-value capture copies the Enlargement itself, so the
    // lambda does not depend on the loop variable in main.
    return Case{name, [=]() {
                    unsigned char* out = pixel_sentinel;
                    Outcome outcome = Outcome::succeeded;
                    if (throwing) {
                        try {
                            out = extend(data->data(), in.cols, in.rows, in.new_cols, in.new_rows,
                                         in.stride, in.fill_white);
                        } catch (const std::bad_alloc&) {
                            outcome = Outcome::out_of_memory;
                        } catch (...) {
                            outcome = Outcome::other_failure;
                        }
                    } else {
                        const std::int32_t status =
                            try_extend(data->data(), in.cols, in.rows, in.new_cols, in.new_rows,
                                       in.stride, in.fill_white, &out);
                        if (status == VELMORA_STATUS_OUT_OF_MEMORY) {
                            outcome = Outcome::out_of_memory;
                        } else if (status != VELMORA_STATUS_OK) {
                            outcome = Outcome::other_failure;
                        }
                    }
                    fail_at = 0;
                    if (outcome != Outcome::succeeded) {
                        check(out == pixel_sentinel, name + ": result written on failure");
                        return outcome;
                    }
                    check(out != pixel_sentinel && out != nullptr, name + ": no block");
                    bool same = true;
                    std::size_t i = 0;
                    for (std::size_t p = 0; p < pixels; ++p) {
                        for (int b = 0; b < (in.stride == 1 ? 1 : 3); ++b) {
                            // Visits the bytes in the order in which the reference was filled, so
                            // i stays in step. After the first difference the short circuit stops
                            // i from advancing, which no longer matters because same remains
                            // false.
                            same = same && out[p * in.stride + b] == (*reference)[i++];
                        }
                    }
                    check(same, name + ": other pixels");
                    release_block(out);
                    return outcome;
                }};
}

// Bytes written to standard output so far (it points at a temporary file during the run).
long stdout_bytes() {
    // The order counts: text buffered in cout can end up in the C stream, which is then flushed to
    // the descriptor. Output left in either buffer would be missed now and charged to a later
    // call.
    std::cout.flush();
    std::fflush(stdout);
    return end_of(stdout_fd);
}

}  // namespace

// try_assess on a page with text, glare and a shadowed corner, every measure and the findings:
// on failure neither the assessment, the findings nor their count are written.
Case assess_case() {
    using namespace velmora::test;
    velmora::GrayImage gray = plain_page(300, 400, 170);
    draw_text(gray, 20, 20, 280, 380, 14, 40);
    add_noise(gray, 2.0, 3);
    // Drawn after the noise, so no noise is laid over this area.
    fill(gray, 60, 200, 139, 319, 255);
    shade(gray, 200, 0, 299, 150, 0.3);
    auto page = std::make_shared<std::vector<unsigned char>>(buffer_of(gray, 3));
    auto reference = std::make_shared<std::vector<DefectRecord>>();
    auto reference_assessment = std::make_shared<VelmoraAssessment>();
    // Thresholds that give the fixture's glare and shadow their findings whatever the defaults.
    VelmoraAssessSettings settings;
    velmora_default_assess_settings(&settings);
    settings.max_glare_fraction = 0.02f;
    settings.max_dark_fraction = 0.1f;
    {
        DefectRecord* findings = nullptr;
        std::int32_t count = 0;
        reference_assessment->size = sizeof(VelmoraAssessment);
        try_assess(page->data(), 300, 400, 3, &settings, reference_assessment.get(), &findings,
                   &count);
        *reference = copy_records(findings, count);
        release_block(findings);
    }
    // The fixture must give located findings of both light kinds and run the text measures.
    bool glare = false, shadow = false;
    for (const DefectRecord& r : *reference) {
        glare = glare || r.kind == VELMORA_DEFECT_GLARE;
        shadow = shadow || r.kind == VELMORA_DEFECT_SHADOW;
    }
    // Runs while the case list is being built, before anything is armed. If it fails, the
    // remaining cases still run, but the program ends with a failure status.
    check(glare && shadow && reference_assessment->text_components > 0,
          "the readiness page lacks glare, a shadow or text");
    const std::string name = "try_assess";
    return Case{
        name, [=]() {
            std::int32_t count = count_sentinel;
            DefectRecord* findings = record_sentinel;
            VelmoraAssessment assessment;
            std::memset(&assessment, 0x5A, sizeof assessment);
            assessment.size = sizeof assessment;
            const VelmoraAssessment untouched = assessment;
            const std::int32_t status =
                try_assess(page->data(), 300, 400, 3, &settings, &assessment, &findings, &count);
            fail_at = 0;  // disarm before checking
            if (status != VELMORA_STATUS_OK) {
                check(count == count_sentinel, name + ": count written on failure");
                check(findings == record_sentinel, name + ": findings written on failure");
                check(std::memcmp(&assessment, &untouched, sizeof assessment) == 0,
                      name + ": assessment written on failure");
                return status == VELMORA_STATUS_OUT_OF_MEMORY ? Outcome::out_of_memory
                                                              : Outcome::other_failure;
            }
            check(same_records(*reference, findings, count), name + ": other findings");
            // Compares the whole struct, unlike the scores in analyze_case. The armed copy started
            // from the 0x5A fill and the reference did not, so equality also requires that the
            // call sets every byte.
            check(std::memcmp(&assessment, reference_assessment.get(), sizeof assessment) == 0,
                  name + ": other assessment");
            release_block(findings);
            return Outcome::succeeded;
        }};
}

int main() {
    // Building the cases computes their references, so it has to happen unarmed. The list comes to
    // 2 * (6 + 4) + 3 + 1 = 24 cases.
    std::vector<Case> cases;
    for (bool throwing : {true, false}) {
        for (std::int32_t mode : {0, 1, 2, 3, 4, 101}) cases.push_back(detect_case(mode, throwing));
        for (const Enlargement& in : {Enlargement{40, 30, 57, 44, 3, 1},  // both sides grow
                                      Enlargement{40, 30, 41, 30, 1, 0},  // one column, gray
                                      Enlargement{40, 30, 40, 30, 4, 1},  // same size
                                      Enlargement{0, 0, 5, 3, 3, 0}}) {   // nothing kept
            cases.push_back(extend_case(in, throwing));
        }
    }
    for (std::int32_t mode : {0, 3, 101}) cases.push_back(analyze_case(mode));
    cases.push_back(assess_case());

    // The fixture must exercise every detector.
    {
        std::int32_t count = 0;
        DefectRecord* records =
            detect_defects(101, the_page.data(), page_rows, page_cols, 3, &count);
        // Indexed directly by kind, with slot 0 unused; the range test below keeps an unexpected
        // kind from writing outside the array.
        bool kinds[5] = {false, false, false, false, false};
        for (std::int32_t i = 0; i < count; ++i) {
            if (records[i].kind >= 1 && records[i].kind <= 4) kinds[records[i].kind] = true;
        }
        release_block(records);
        check(kinds[1] && kinds[2] && kinds[3] && kinds[4], "the page lacks a kind of defect");
    }

    // Standard output goes to a temporary file while the cases run; our own text to stderr.
    std::fflush(stdout);
    const int saved_stdout = dup_fd(stdout_fd);
    std::FILE* sink = std::tmpfile();
    // The conditions are evaluated left to right, so the sink's descriptor is asked for only when
    // the sink exists.
    if (saved_stdout < 0 || sink == nullptr || dup2_fd(file_number(sink), stdout_fd) < 0) {
        std::perror("redirecting stdout");
        return 1;
    }

    long long points = 0;
    constexpr long long give_up_after = 100000;  // far above any real count
    for (const Case& c : cases) {
        long long k = 1;
        // A call that makes 5 allocations fails for k = 1 to 5 and succeeds at k = 6, where the
        // loop ends with k - 1 = 5 failure points.
        for (;; ++k) {
            const long long live_before = live_allocations;
            const long printed_before = stdout_bytes();
            armed_allocations = 0;
            // Armed last, after the flushes and the counter reset, so that the k-th request
            // counted belongs to the tested call.
            fail_at = k;
            const Outcome outcome = c.run();
            // Read before any check builds its message.
            const long long requested = armed_allocations;
            // Taken before the checks below, whose message strings are live allocations
            // themselves. Those built inside run() have been released by the time it returns.
            const long long left_live = live_allocations - live_before;
            const bool printed = stdout_bytes() != printed_before;
            check(left_live == 0, c.name + ", failing allocation " + std::to_string(k) + ": " +
                                      std::to_string(left_live) + " allocation(s) left live");
            check(!printed, c.name + ", failing allocation " + std::to_string(k) + ": printed");
            if (outcome == Outcome::succeeded) {
                // The call needed fewer than k allocations, so none failed.
                check(requested < k,
                      c.name + ": succeeded although allocation " + std::to_string(k) + " failed");
                break;
            }
            check(outcome == Outcome::out_of_memory,
                  c.name + ", failing allocation " + std::to_string(k) + ": not out of memory");
            // Guards against a false out-of-memory report: if fewer than k requests were made,
            // none was refused and the call had no reason to fail.
            check(requested >= k, c.name + ": failed without a failed allocation");
            // The failure total spans all cases, so once it passes 20 each later case stops at its
            // first failing k, which keeps a broken build's report short.
            if (k >= give_up_after || failures > 20) break;
        }
        points += k - 1;
        std::fprintf(stderr, "%-40s %lld failure point(s)\n", c.name.c_str(), k - 1);
    }

    // A refused enlargement announces itself before the image is built: with the image's
    // storage unobtainable, the "error" line is still written, then std::bad_alloc leaves; with
    // storage, the line is followed by std::invalid_argument.
    {
        const std::vector<unsigned char> data(4 * 3 * 3, 9);
        // With k = 1 the first allocation is refused; k = 0 leaves the injection off.
        for (const long long k : {1LL, 0LL}) {
            const long printed_before = stdout_bytes();
            armed_allocations = 0;
            fail_at = k;
            // A pointer to a literal, so that setting it in a handler allocates nothing while the
            // failure is still armed.
            const char* raised = "nothing";
            try {
                // The new width 3 is below the old width 4, which is enough for a refusal although
                // the height grows from 3 to 5. Should the call return after all, the block is
                // released and raised stays "nothing", which fails the check below.
                release_block(extend(data.data(), 4, 3, 3, 5, 3, 1));
            } catch (const std::bad_alloc&) {
                raised = "bad_alloc";
            } catch (const std::invalid_argument&) {
                raised = "invalid_argument";
            }
            fail_at = 0;
            const long printed = stdout_bytes() - printed_before;
            const std::string expected = k == 1 ? "bad_alloc" : "invalid_argument";
            // Six bytes are the five letters of "error" and the newline.
            check(printed == 6, "smaller enlargement, failing allocation " + std::to_string(k) +
                                    ": printed " + std::to_string(printed) +
                                    " bytes, not \"error\\n\"");
            check(raised == expected, "smaller enlargement, failing allocation " +
                                          std::to_string(k) + ": raised " + raised);
        }
    }

    // Whatever is still buffered must reach the temporary file before the descriptor is switched
    // back, or it would appear on the real output. The summary below is printed after the switch
    // for the same reason.
    std::fflush(stdout);
    dup2_fd(saved_stdout, stdout_fd);
    close_fd(saved_stdout);
    // Closed after standard output has stopped pointing at it; a file from tmpfile is removed on
    // closing.
    std::fclose(sink);
    std::printf("alloc_failure_test: %lld failure points tried over %zu cases: %s\n", points,
                cases.size(), failures == 0 ? "all checks passed" : "FAILED");
    return failures == 0 ? 0 : 1;
}
