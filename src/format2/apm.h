// Adaptive probability maps (format 2.0): a probability refined by a small
// context, interpolating between 33 knots over the logit of the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/zeroed_memory.h"
#include "format2/fixed_point.h"

namespace tesmar::format2 {

class Apm {
public:
    // rows contexts; knot j of every row starts at squash((j - 16) * 128).
    // Throws std::bad_alloc when the table cannot be had.
    explicit Apm(int rows)
        : memory_(std::make_unique<ZeroedMemory>(size_t(rows) * 33 * sizeof(uint16_t))),
          table_(reinterpret_cast<uint16_t*>(memory_->data())) {
        const size_t knots = size_t(rows) * 33;
        for (size_t j = 0; j < 33; ++j) table_[j] = uint16_t(squash((int32_t(j) - 16) * 128));
        for (size_t i = 33; i < knots; ++i) table_[i] = table_[i - 33];
    }

    // logit = stretch16(p) of the probability p to refine, row in 0..rows-1.
    // With s = logit + 2048 (1..2^12 - 1), j = s >> 7 and f = s & 127:
    // (knot[j] * (128 - f) + knot[j + 1] * f) >> 7. Remembers the nearer knot
    // (j when f < 64, else j + 1) for update.
    uint32_t refine(int32_t logit, int row) {
        const int32_t s = logit + 2048;
        const size_t base = size_t(row) * 33 + size_t(s >> 7);
        const int32_t f = s & 127;
        chosen_ = base + (f < 64 ? 0 : 1);
        return uint32_t((table_[base] * (128 - f) + table_[base + 1] * f) >> 7);
    }

    // The nearer knot moves by (target - knot) >> rate, target 65535 or 0.
    void update(int bit, int rate) {
        const int32_t k = table_[chosen_];
        table_[chosen_] = uint16_t(k + (((bit != 0 ? 65535 : 0) - k) >> rate));
    }

private:
    // In huge pages where large: the maps by colour and node are read at random.
    std::unique_ptr<ZeroedMemory> memory_;
    uint16_t* table_;
    size_t chosen_ = 0;
};

}  // namespace tesmar::format2
