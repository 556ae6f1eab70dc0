// The memory budget of a check run: every page passes it before it is read.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "image.h"

namespace velmora::cli {

// The bytes that pages in work may take together. A page is admitted once its bytes fit beside
// the pages in work; a page asking for the whole budget or more waits until it is alone.
class MemoryBudget {
  public:
    // Bytes held from the budget, given back when it is destroyed.
    class Admission {
      public:
        Admission() = default;
        Admission(Admission&& other) noexcept;
        Admission& operator=(Admission&& other) noexcept;
        Admission(const Admission&) = delete;
        Admission& operator=(const Admission&) = delete;
        ~Admission();
        std::int64_t bytes() const { return bytes_; }

      private:
        friend class MemoryBudget;
        Admission(MemoryBudget* budget, std::int64_t bytes) : budget_(budget), bytes_(bytes) {}
        void release();
        MemoryBudget* budget_ = nullptr;
        std::int64_t bytes_ = 0;
    };

    // requires: total > 0.
    explicit MemoryBudget(std::int64_t total) : total_(total) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // ensures: min(bytes, total) held from the budget, in the order pages ask (blocking until
    //   they fit, or until no other page is in work when they are the whole budget).
    Admission admit(std::int64_t bytes);
    std::int64_t total() const { return total_; }
    // ensures: the bytes held now, and the pages holding them.
    std::int64_t used() const;
    int pages() const;

  private:
    void give(std::int64_t bytes);
    mutable std::mutex mutex_;
    std::condition_variable released_;
    const std::int64_t total_;
    std::int64_t used_ = 0;
    int pages_ = 0;
    bool alone_ = false;           // a page holding the whole budget is in work
    std::uint64_t next_turn_ = 0;  // pages are admitted in the order they ask
    std::uint64_t serving_ = 0;
};

// ensures: what admitting page `page` takes: its reader's estimate from the header, and its
//   checking's (check_bytes_per_pixel), before anything that grows with the page is allocated;
//   what the readers hold to --max-memory. A header that cannot be
//   read gives 0: reading it then fails at the header too, with the reason.
std::int64_t page_need(PageSource& source, std::int32_t page);

// A page read within the budget: its bytes stay held while it is checked.
struct AdmittedPage {
    Image image;
    MemoryBudget::Admission admission;
};

// ensures: page `page` read once page_need is admitted; a page over the whole budget is read
//   alone, where its reader refuses it from its header (a refused page holds nothing that
//   grows with it).
// throws: ImageError from the reader.
AdmittedPage read_admitted(PageSource& source, std::int32_t page, MemoryBudget& budget);

}  // namespace velmora::cli
