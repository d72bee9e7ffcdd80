// A 2-D match model of format 2.0: finds the latest earlier pixel whose
// neighbourhood hashed the same, then follows that displacement while it
// predicts the colours, and offers the colour it predicts as one input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/zeroed_memory.h"

#include "format2/colour_tree.h"
#include "format2/fixed_point.h"

namespace tesmar::format2 {

class MatchModel {
public:
    // tableBits: log2 of the number of remembered neighbourhoods.
    // Throws std::bad_alloc when the table cannot be had.
    explicit MatchModel(int tableBits)
        : bits_(tableBits),
          memory_(std::make_unique<ZeroedMemory>(sizeof(uint32_t) << tableBits)),
          table_(reinterpret_cast<uint32_t*>(memory_->data())),
          maps_(24 * 2) {}

    // Fetches the place of hash ahead of begin.
    void prefetch(uint32_t hash) const { __builtin_prefetch(&table_[hash >> (32 - bits_)]); }

    // Pixel pos (scan index) with neighbourhood hash; pixels holds every
    // earlier pixel. Without a running match (length 0) the pixel last seen
    // with this hash becomes the candidate; pos is then remembered for it.
    void begin(uint32_t hash, size_t pos, const std::vector<uint8_t>& pixels) {
        const size_t slot = hash >> (32 - bits_);
        if (length_ == 0) {
            const uint32_t candidate = table_[slot];
            pointer_ = candidate != 0 ? int64_t(candidate) - 1 : -1;
        }
        table_[slot] = uint32_t(pos + 1);
        expected_ = pointer_ >= 0 ? pixels[size_t(pointer_)] : 256;
    }

    int expected() const { return expected_; }  // 256: none
    // 0: no candidate, 1: candidate not yet confirmed, 2: 1..15 confirmed, 3: more.
    int state() const { return pointer_ < 0 ? 0 : length_ == 0 ? 1 : length_ < 16 ? 2 : 3; }

    // The input for node: when the expected colour lies below it, the logit
    // that the decision goes its way (counter by length bucket and whether
    // it equals W), signed by its side; else 0.
    int32_t input(const ColourTree& tree, int node, int w) {
        used_ = nullptr;
        const int side = tree.side(node, expected_);
        if (side < 0) return 0;
        used_ = &maps_[size_t(lengthBucket()) * 2 + (expected_ == w ? 1 : 0)];
        side_ = side;
        const int32_t st = stretch16(used_->p16());
        return side != 0 ? st : -st;
    }
    bool active() const { return used_ != nullptr; }

    void update(int bit, uint32_t limit) {
        if (used_ != nullptr) used_->update(bit == side_, limit);
    }

    void end(int colour) {
        if (pointer_ < 0) return;
        length_ = expected_ == colour ? (length_ < 65535 ? length_ + 1 : length_) : 0;
        ++pointer_;
    }

private:
    // 0..15 as is, then 16 + floor(log2(length)) - 4, at most 23.
    int lengthBucket() const {
        if (length_ < 16) return length_;
        int b = 16;
        for (int l = length_ >> 5; l > 0 && b < 23; l >>= 1) ++b;
        return b;
    }

    int bits_;
    // Scan index + 1 of the latest pixel per hash, 0 none; in huge pages
    // where it is large, as it is read at random.
    std::unique_ptr<ZeroedMemory> memory_;
    uint32_t* table_;
    std::vector<Counter> maps_;  // [length bucket][expected == W]
    int64_t pointer_ = -1;       // the pixel predicting the current one
    int length_ = 0;             // colours predicted right in a row
    int expected_ = 256;
    Counter* used_ = nullptr;
    int side_ = 0;
};

}  // namespace tesmar::format2
