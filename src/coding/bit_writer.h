// Packs single bits into bytes, most significant bit first, and hands each
// completed byte to the sink (which fails with Problem::diskFull when it must).
#pragma once

#include <cstdint>

#include "common/byte_sink.h"

namespace tesmar {

class BitWriter {
public:
    explicit BitWriter(ByteSink& sink) : sink_(sink) {}

    void putBit(int bit) {
        buffer_ = (buffer_ << 1) | (bit != 0 ? 1u : 0u);
        if (++count_ == 8) {
            sink_.put(static_cast<uint8_t>(buffer_));
            buffer_ = 0;
            count_ = 0;
        }
    }

    // Writes the last, incomplete byte (zero bits below), if any.
    void flush() {
        if (count_ == 0) return;
        sink_.put(static_cast<uint8_t>(buffer_ << (8 - count_)));
        buffer_ = 0;
        count_ = 0;
    }

private:
    ByteSink& sink_;
    uint32_t buffer_ = 0;  // bits of the byte being assembled, first bit highest
    int count_ = 0;        // 0..7 bits in the buffer
};

}  // namespace tesmar
