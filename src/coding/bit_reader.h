// Hands out the bits of a compressed body held in memory, most significant bit
// first. Past the end it supplies zero bits for four more bytes (the coder
// reads up to 30 bits ahead of the encoder); loading a fifth fails with
// "invalid QVZ file.\n", exit code 3.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tesmar {

class BitReader {
public:
    // Starts at byte offset start (2 for QVZ files: after the magic).
    BitReader(const uint8_t* data, size_t size, size_t start);

    int getBit() {
        if (count_ == 8) loadByte();
        int bit = (buffer_ >> 7) & 1;
        buffer_ = (buffer_ << 1) & 0xFF;
        ++count_;
        return bit;
    }

private:
    void loadByte();

    const uint8_t* data_;
    size_t size_;
    size_t position_;   // index of the next byte to load
    uint32_t buffer_;   // byte being taken apart, next bit at bit 7
    int count_;         // bits already taken from the buffer, 0..8
};

}  // namespace tesmar
