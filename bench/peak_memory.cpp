// Replaces the global operator new and delete of the benchmark program with counting versions
// over malloc: each block carries its size in a 16-byte header.
#include "peak_memory.h"

#include <cstdlib>
#include <new>

namespace velmora::bench {
namespace {

// The benchmark is single-threaded; plain counters suffice.
std::size_t live = 0;
std::size_t peak = 0;

constexpr std::size_t header = 16;

void* counted_new(std::size_t size) {
    void* raw = std::malloc(size + header);
    if (!raw) throw std::bad_alloc();
    *static_cast<std::size_t*>(raw) = size;
    live += size;
    if (live > peak) peak = live;
    return static_cast<char*>(raw) + header;
}

void counted_delete(void* p) noexcept {
    if (!p) return;
    void* raw = static_cast<char*>(p) - header;
    live -= *static_cast<std::size_t*>(raw);
    std::free(raw);
}

}  // namespace

std::size_t live_bytes() { return live; }
void reset_peak() { peak = live; }
std::size_t peak_bytes() { return peak; }

}  // namespace velmora::bench

void* operator new(std::size_t size) { return velmora::bench::counted_new(size); }
void* operator new[](std::size_t size) { return velmora::bench::counted_new(size); }
void operator delete(void* p) noexcept { velmora::bench::counted_delete(p); }
void operator delete[](void* p) noexcept { velmora::bench::counted_delete(p); }
void operator delete(void* p, std::size_t) noexcept { velmora::bench::counted_delete(p); }
void operator delete[](void* p, std::size_t) noexcept { velmora::bench::counted_delete(p); }
