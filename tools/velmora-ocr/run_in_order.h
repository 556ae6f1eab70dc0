// Work on several threads, results handed on in input order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace velmora::cli {

// ensures: work(i) has run for every i in [0, count), on `jobs` threads, each thread taking the
//   next item when it is done with its last (so at most `jobs` items are in work at once), and
//   emit(i, result) has run on the calling thread for every i in order of i, each as soon as
//   item i and every item before it are done. work must not throw; emit may.
template <class Result, class Work, class Emit>
void run_in_order(std::size_t count, unsigned jobs, Work work, Emit emit) {
    if (jobs <= 1 || count <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            Result result = work(i);
            emit(i, result);
        }
        return;
    }
    std::vector<std::optional<Result>> done(count);
    std::mutex mutex;
    std::condition_variable ready;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    const auto worker = [&] {
        for (;;) {
            const std::size_t i = next.fetch_add(1);
            if (i >= count || stop.load()) return;
            Result result = work(i);
            {
                const std::lock_guard<std::mutex> lock(mutex);
                done[i] = std::move(result);
            }
            ready.notify_all();
        }
    };
    std::vector<std::thread> threads;
    const std::size_t n = jobs < count ? jobs : count;
    for (std::size_t t = 0; t < n; ++t) threads.emplace_back(worker);
    struct Joiner {
        std::vector<std::thread>& threads;
        std::atomic<bool>& stop;
        ~Joiner() {
            stop.store(true);
            for (std::thread& t : threads) t.join();
        }
    } joiner{threads, stop};
    for (std::size_t i = 0; i < count; ++i) {
        std::unique_lock<std::mutex> lock(mutex);
        ready.wait(lock, [&] { return done[i].has_value(); });
        Result result = std::move(*done[i]);
        done[i].reset();
        lock.unlock();
        emit(i, result);
    }
}

}  // namespace velmora::cli
