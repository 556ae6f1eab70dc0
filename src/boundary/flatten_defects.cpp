// Lays the defect groups out as consecutive 20-byte records.
#include "boundary/flatten_defects.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "velmora_ocr_core.h"

namespace velmora {
namespace {

// A block of `count` records, from the global operator new[] like the pixel block.
DefectBlock allocate_block(std::size_t count) {
    // Dividing the limit instead of multiplying the count keeps the test itself from wrapping.
    // With a 32-bit size_t and 20-byte records, 214748364 records pass and one more throws.
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(DefectRecord)) {
        throw std::bad_array_new_length();
    }
    DefectBlock block;
    // For a count of 0 this still yields a non-null pointer, so an image without defects gets a
    // real block that is released like the others.
    block.bytes.reset(new unsigned char[count * sizeof(DefectRecord)]);
    block.count = count;
    return block;
}

// Writes from out onward without a bounds check: the caller must have sized the block with
// record_count of the same groups.
void write_groups(unsigned char* out, const std::vector<DefectGroup>& groups) {
    for (const DefectGroup& group : groups) {
        for (const dlib::rectangle& rect : group.rects) {
            // dlib's right and bottom edges are inclusive, so the stored width is one less than
            // the columns covered: left 10 and right 14 give width 4 for five columns.
            const DefectRecord record = {
                static_cast<std::int32_t>(rect.left()),
                static_cast<std::int32_t>(rect.top()),
                static_cast<std::int32_t>(rect.right() - rect.left()),
                static_cast<std::int32_t>(rect.bottom() - rect.top()),
                report_code(group.tag),
            };
            std::memcpy(out, &record, sizeof record);
            out += sizeof record;
        }
    }
}

std::size_t record_count(const std::vector<DefectGroup>& groups) {
    std::size_t count = 0;
    for (const DefectGroup& group : groups) count += group.rects.size();
    return count;
}

}  // namespace

DefectBlock flatten_defects(const std::vector<DefectGroup>& groups) {
    DefectBlock block = allocate_block(record_count(groups));
    write_groups(block.bytes.get(), groups);
    return block;
}

DefectBlock flatten_defects(const ImpulseList& impulses, const std::vector<DefectGroup>& groups) {
    DefectBlock block = allocate_block(impulses.size() + record_count(groups));
    unsigned char* out = block.bytes.get();
    const std::int32_t code = report_code(static_cast<std::int32_t>(DefectKind::ImpulseNoise));
    std::size_t i = 0;
    // Each entry pairs a row with the index one past its last word in words and hits. i is not
    // reset between rows, so the entries must be in order with ascending ends.
    for (const auto& [row, end] : impulses.rows) {
        // The 3 x 3 rectangle around the find: x = c - 1, y = r - 1, width = height = 2.
        const std::int32_t y = static_cast<std::int32_t>(row) - 1;
        for (; i < end; ++i) {
            const std::int32_t left = static_cast<std::int32_t>(64 * impulses.words[i]) - 1;
            // Bit b of a word stands for column 64 * words[i] + b: word 2 with bit 5 is column
            // 133, so left is 127 and x is 132. Clearing the lowest set bit each turn yields
            // ascending columns, and the loop test keeps zero away from __builtin_ctzll, which is
            // undefined for it. The set bits must add up to impulses.size(), which sized the
            // block.
            for (std::uint64_t bits = impulses.hits[i]; bits != 0; bits &= bits - 1) {
                const DefectRecord record = {left + __builtin_ctzll(bits), y, 2, 2, code};
                std::memcpy(out, &record, sizeof record);
                out += sizeof record;
            }
        }
    }
    // out now stands just past the last impulse record, where the remaining groups follow on.
    write_groups(out, groups);
    return block;
}

}  // namespace velmora
