// The check run's memory budget on its own: admission by bytes, in turn, and a page's reading
// only after its estimate is held.
#include "admission.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace cli = velmora::cli;

namespace {

// Pages of a given estimate; each read notes what the budget held at that moment.
class FakePages : public cli::PageSource {
  public:
    FakePages(cli::MemoryBudget& budget, cli::PageEstimate estimate, bool refuse = false)
        : budget_(budget), estimate_(estimate), refuse_(refuse) {}
    std::int32_t pages() const override { return 1; }
    cli::PageEstimate memory(std::int32_t) override {
        // A negative estimate stands for a page whose header can't be read. memory() throws before
        // it notes anything, and read() throws for it too.
        if (estimate_.bytes < 0) throw cli::ImageError("cannot read its header");
        held_at_estimate = budget_.used();
        return estimate_;
    }
    cli::Image read(std::int32_t) override {
        // Noted before the throw below, so a refused read still shows what was held when it began.
        held_at_read = budget_.used();
        pages_at_read = budget_.pages();
        if (refuse_ || estimate_.bytes < 0) throw cli::ImageError("over the limit");
        return cli::make_image(2, 2, 1);
    }
    // -1 means the call was never reached, which keeps it apart from a call made with 0 bytes
    // held.
    std::int64_t held_at_estimate = -1;
    std::int64_t held_at_read = -1;
    int pages_at_read = -1;

  private:
    cli::MemoryBudget& budget_;
    cli::PageEstimate estimate_;
    bool refuse_;
};

TEST(MemoryBudget, PagesInWorkNeverHoldMoreThanTheBudget) {
    // Workers asking for sizes that fit two, one or three at a time; the whole budget and more
    // run alone.
    constexpr std::int64_t total = 1000;
    cli::MemoryBudget budget(total);
    std::mutex mutex;
    std::int64_t held = 0;
    std::int64_t most = 0;
    int alone_with_others = 0;
    std::vector<std::thread> workers;
    const std::vector<std::int64_t> sizes = {400, 600, 300, 1000, 5000, 0, 250, 700};
    for (int w = 0; w < 8; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < 200; ++i) {
                // Each worker starts one size further along the list, so different sizes meet in
                // the budget.
                const std::int64_t bytes = sizes[(w + i) % sizes.size()];
                const cli::MemoryBudget::Admission admission = budget.admit(bytes);
                // Declared after the admission, so it is destroyed first: the mutex is free again
                // before the bytes are given back.
                const std::lock_guard<std::mutex> lock(mutex);
                // A request over the total is cut down to it: 5000 is admitted as 1000, while 0
                // stays 0.
                EXPECT_EQ(admission.bytes(), std::min(bytes, total));
                held += admission.bytes();
                most = std::max(most, held);
                // The admission is still held here, so a page count other than 1 means another
                // page is in work beside one that took the whole budget.
                if (admission.bytes() == total && budget.pages() != 1) ++alone_with_others;
                held -= admission.bytes();
            }
        });
    }
    for (std::thread& t : workers) t.join();
    EXPECT_LE(most, total);
    EXPECT_EQ(alone_with_others, 0);
    EXPECT_EQ(budget.used(), 0);
    EXPECT_EQ(budget.pages(), 0);
}

TEST(MemoryBudget, AnAdmissionHeldBlocksWhatDoesNotFitUntilItIsGivenBack) {
    cli::MemoryBudget budget(100);
    cli::MemoryBudget::Admission first = budget.admit(70);
    std::atomic<bool> admitted{false};
    std::thread second([&] {
        // 70 + 50 is 120, over the 100, so this call blocks until the first admission is given
        // back.
        const cli::MemoryBudget::Admission a = budget.admit(50);
        admitted = true;
    });
    // The second page is waiting (it cannot be admitted beside 70 of 100 bytes) ...
    while (budget.pages() != 1 || budget.used() != 70) std::this_thread::yield();
    EXPECT_FALSE(admitted.load());
    // ... and a moved admission still holds its bytes, given back once.
    cli::MemoryBudget::Admission moved = std::move(first);
    EXPECT_EQ(budget.used(), 70);
    // Assigning an empty admission gives the 70 bytes back and lets the second thread in. It must
    // come before the join, which would otherwise wait forever.
    moved = cli::MemoryBudget::Admission();
    second.join();
    EXPECT_TRUE(admitted.load());
    EXPECT_EQ(budget.used(), 0);
}

TEST(ReadAdmitted, ThePageIsReadOnlyOnceItsEstimateAndItsCheckingAreHeld) {
    cli::MemoryBudget budget(1'000'000);
    FakePages source(budget, {5000, 100});
    cli::AdmittedPage page = cli::read_admitted(source, 0, budget);
    EXPECT_EQ(source.held_at_estimate, 0) << "the estimate comes before any admission";
    EXPECT_EQ(source.held_at_read, 5000 + 100 * cli::check_bytes_per_pixel);
    // The fake's image is 2 x 2 gray whatever the estimate says, hence 4 bytes and not 100.
    EXPECT_EQ(page.image.pixels.size(), 4u);
    EXPECT_EQ(budget.used(), source.held_at_read) << "held while the page is checked";
    // Replacing the page drops its admission along with its image.
    page = cli::AdmittedPage();
    EXPECT_EQ(budget.used(), 0);
}

TEST(ReadAdmitted, RefusedAndUnreadablePagesGiveTheirBytesBack) {
    struct Case {
        const char* name;
        cli::PageEstimate estimate;
        std::int64_t held_at_read;  // -1: the whole budget
    };
    const Case cases[] = {
        {"over the budget: read alone, refused by its reader", {4'000'000'000, 16383 * 16383}, -1},
        {"header unreadable: read with nothing held, for the reason", {-1, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cli::MemoryBudget budget(2'000'000);
        FakePages source(budget, c.estimate, true);
        // For the unreadable header memory() throws first, yet read() must still be called:
        // held_at_read becomes 0 instead of staying -1, and the error that comes out is the
        // reader's.
        EXPECT_THROW(cli::read_admitted(source, 0, budget), cli::ImageError);
        EXPECT_EQ(source.held_at_read, c.held_at_read < 0 ? budget.total() : c.held_at_read);
        // A page read with 0 bytes held still counts as a page in work.
        EXPECT_EQ(source.pages_at_read, 1);
        EXPECT_EQ(budget.used(), 0);
        EXPECT_EQ(budget.pages(), 0);
    }
}

}  // namespace
