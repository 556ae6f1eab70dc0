// Connected components of the ink in one pass: each row's ink as runs, joined to the runs of the
// row above that they touch (8-connected) through a union-find over provisional labels.
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "assess/text_ops.h"

namespace velmora {
namespace assess {
namespace {

// A run of ink pixels of one row, columns first..last, and its provisional label.
struct Run {
    std::int32_t first;
    std::int32_t last;
    std::int32_t label;
};

// Provisional labels: a parent per label and, at each root, the box and area of its pixels.
class Labels {
  public:
    std::int32_t add(std::int32_t row, const Run& run) {
        const auto label = static_cast<std::int32_t>(parent_.size());
        parent_.push_back(label);
        InkComponent box;
        box.top = box.bottom = row;
        box.left = run.first;
        box.right = run.last;
        box.area = run.last - run.first + 1;
        boxes_.push_back(box);
        return label;
    }

    std::int32_t find(std::int32_t label) {
        while (parent_[static_cast<std::size_t>(label)] != label) {
            std::int32_t& up = parent_[static_cast<std::size_t>(label)];
            up = parent_[static_cast<std::size_t>(up)];  // path halving
            label = up;
        }
        return label;
    }

    // Adds a run of `row` to the component of root.
    void extend(std::int32_t root, std::int32_t row, const Run& run) {
        InkComponent& box = boxes_[static_cast<std::size_t>(root)];
        if (run.first < box.left) box.left = run.first;
        if (run.last > box.right) box.right = run.last;
        box.bottom = row;  // rows come in order
        box.area += run.last - run.first + 1;
    }

    // Joins two roots; the smaller label stays the root, so a component keeps the place of its
    // first run. Returns the root.
    std::int32_t join(std::int32_t a, std::int32_t b) {
        if (a == b) return a;
        if (b < a) std::swap(a, b);
        parent_[static_cast<std::size_t>(b)] = a;
        InkComponent& to = boxes_[static_cast<std::size_t>(a)];
        const InkComponent& from = boxes_[static_cast<std::size_t>(b)];
        if (from.top < to.top) to.top = from.top;
        if (from.left < to.left) to.left = from.left;
        if (from.bottom > to.bottom) to.bottom = from.bottom;
        if (from.right > to.right) to.right = from.right;
        to.area += from.area;
        return a;
    }

    std::vector<InkComponent> roots() const {
        std::size_t count = 0;
        for (std::size_t i = 0; i < parent_.size(); ++i) {
            count += parent_[i] == static_cast<std::int32_t>(i) ? 1u : 0u;
        }
        std::vector<InkComponent> out;
        out.reserve(count);
        for (std::size_t i = 0; i < parent_.size(); ++i) {
            if (parent_[i] == static_cast<std::int32_t>(i)) out.push_back(boxes_[i]);
        }
        return out;
    }

  private:
    std::vector<std::int32_t> parent_;
    std::vector<InkComponent> boxes_;
};

// Sets bit c % 64 of words[c / 64] where gray[c] < threshold[c], for c < cols; the bits past
// cols stay clear.
void ink_bits(const unsigned char* gray, const unsigned char* threshold, long cols,
              std::uint64_t* words) {
    const long word_count = (cols + 63) / 64;
    long c = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (long w = 0; w < cols / 64; ++w) {
        std::uint64_t bits = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gray + c));
            const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(threshold + c));
            // threshold - gray saturates to zero exactly where gray >= threshold.
            const __m128i paper = _mm_cmpeq_epi8(_mm_subs_epu8(t, g), zero);
            const auto ink = static_cast<std::uint64_t>(~_mm_movemask_epi8(paper) & 0xFFFF);
            bits |= ink << (16 * k);
            c += 16;
        }
        words[w] = bits;
    }
#endif
    for (long w = c / 64; w < word_count; ++w) words[w] = 0;
    for (; c < cols; ++c) {
        if (gray[c] < threshold[c]) words[c / 64] |= std::uint64_t{1} << (c % 64);
    }
}

// Appends the runs of set bits of the row's words.
void runs_of(const std::uint64_t* words, long word_count, std::vector<Run>& runs) {
    runs.clear();
    std::uint64_t carry = 0;  // the bit before this word: 1 inside a run
    for (long w = 0; w < word_count; ++w) {
        const std::uint64_t bits = words[w];
        // Bit p of change is set where pixel p differs from the pixel before it.
        std::uint64_t change = bits ^ ((bits << 1) | carry);
        carry = bits >> 63;
        while (change != 0) {
            const int p = __builtin_ctzll(change);
            change &= change - 1;
            const auto column = static_cast<std::int32_t>(w * 64 + p);
            if ((bits >> p) & 1u) {
                runs.push_back(Run{column, 0, -1});
            } else {
                runs.back().last = column - 1;
            }
        }
    }
    if (carry != 0) runs.back().last = static_cast<std::int32_t>(word_count * 64 - 1);
}

}  // namespace

std::vector<InkComponent> ink_components(const GrayImage& gray, const InkThreshold& threshold) {
    const long rows = gray.nr(), cols = gray.nc();
    if (rows <= 0 || cols <= 0 || !threshold.any_contrast()) return {};
    const long word_count = (cols + 63) / 64;
    std::vector<unsigned char> limits(static_cast<std::size_t>(cols));
    std::vector<std::uint64_t> words(static_cast<std::size_t>(word_count));
    std::vector<Run> above, here;
    Labels labels;
    for (long r = 0; r < rows; ++r) {
        // The thresholds change slowly down the page: refreshed every fourth row.
        if (r % 4 == 0) threshold.fill_row(r, limits.data());
        ink_bits(&gray[r][0], limits.data(), cols, words.data());
        runs_of(words.data(), word_count, here);
        const auto row = static_cast<std::int32_t>(r);
        std::size_t j = 0;  // first run above that may touch the current run
        for (Run& run : here) {
            while (j < above.size() && above[j].last + 1 < run.first) ++j;
            std::int32_t root = -1;
            for (std::size_t k = j; k < above.size() && above[k].first <= run.last + 1; ++k) {
                const std::int32_t other = labels.find(above[k].label);
                root = root < 0 ? other : labels.join(root, other);
            }
            if (root < 0) {
                run.label = labels.add(row, run);
            } else {
                labels.extend(root, row, run);
                run.label = root;
            }
        }
        above.swap(here);
    }
    return labels.roots();
}

}  // namespace assess
}  // namespace velmora
