// Admission by bytes: pages in work never hold more than the budget together.
#include "admission.h"

#include <algorithm>
#include <utility>

namespace velmora::cli {

// Holds back page reads until their estimated bytes fit a shared budget. read_admitted() asks
// page_need() for the estimate, waits in admit() and then reads; the Admission travels with the
// image and gives its bytes back when destroyed. Moving one empties the source, so bytes are
// returned once. The budget must outlive its admissions.
MemoryBudget::Admission::Admission(Admission&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

MemoryBudget::Admission& MemoryBudget::Admission::operator=(Admission&& other) noexcept {
    if (this != &other) {
        release();
        budget_ = std::exchange(other.budget_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

MemoryBudget::Admission::~Admission() { release(); }

void MemoryBudget::Admission::release() {
    if (budget_ != nullptr) std::exchange(budget_, nullptr)->give(bytes_);
    bytes_ = 0;
}

MemoryBudget::Admission MemoryBudget::admit(std::int64_t bytes) {
    // A page larger than the budget is cut to the whole of it and so runs alone rather than
    // waiting for ever: with a total of 100, a request for 250 becomes 100, waits for pages_ to
    // reach 0, then bars others through alone_.
    bytes = std::clamp<std::int64_t>(bytes, 0, total_);
    std::unique_lock<std::mutex> lock(mutex_);
    // In turn: a large page is not passed over for ever by smaller ones.
    const std::uint64_t turn = next_turn_++;
    released_.wait(lock, [&] {
        return turn == serving_ &&
               (pages_ == 0 || (!alone_ && bytes < total_ && used_ + bytes <= total_));
    });
    ++serving_;
    alone_ = bytes == total_;
    used_ += bytes;
    ++pages_;
    lock.unlock();
    // The next turn may fit as well, and its waiter must wake to see that serving_ has moved on.
    released_.notify_all();
    return Admission(this, bytes);
}

void MemoryBudget::give(std::int64_t bytes) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        used_ -= bytes;
        --pages_;
        if (pages_ == 0) alone_ = false;
    }
    released_.notify_all();
}

std::int64_t MemoryBudget::used() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return used_;
}

int MemoryBudget::pages() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return pages_;
}

std::int64_t page_need(PageSource& source, std::int32_t page) {
    PageEstimate estimate;
    try {
        estimate = source.memory(page);
    } catch (const ImageError&) {
        return 0;
    }
    return estimate.bytes + estimate.pixels * check_bytes_per_pixel;
}

AdmittedPage read_admitted(PageSource& source, std::int32_t page, MemoryBudget& budget) {
    AdmittedPage admitted;
    // Admission comes before the read allocates; if read() throws, the destructor returns the
    // bytes.
    admitted.admission = budget.admit(page_need(source, page));
    admitted.image = source.read(page);
    return admitted;
}

}  // namespace velmora::cli
