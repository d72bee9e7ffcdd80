// Hands out the bits of a compressed body, most significant bit first, from a
// byte feed. Past the end it supplies zero bits for four more bytes (the coder
// reads up to 30 bits ahead of the encoder); loading a fifth fails with Problem::qvzDataEnds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "coding/byte_feed.h"

namespace tesmar {

class BitReader {
public:
    // Starts at byte offset start (2 for QVZ files: after the magic). The
    // bytes or the feed must outlive the reader and its copies.
    BitReader(const uint8_t* data, size_t size, size_t start);
    BitReader(ByteFeed& feed, size_t start);

    // How many bytes of the stream, from its offset 0, have been loaded: the
    // bytes the decoding so far has used or is about to (the zeros past the
    // end are not counted).
    size_t bytesTaken() const { return base_ + position_; }

    int getBit() {
        if (count_ == 8) loadByte();
        int bit = (buffer_ >> 7) & 1;
        buffer_ = (buffer_ << 1) & 0xFF;
        ++count_;
        return bit;
    }

private:
    void loadByte() {
        count_ = 0;
        buffer_ = position_ < size_ ? data_[position_++] : byteAfterExtent();
    }
    // The byte after the extent in hand: from the feed's next extent, or a
    // zero past the end.
    uint32_t byteAfterExtent();

    ByteFeed* feed_ = nullptr;       // none: the extent is the whole stream
    const uint8_t* data_ = nullptr;  // the extent in hand, at stream offset base_
    size_t size_ = 0;
    size_t base_ = 0;
    size_t position_ = 0;  // index in the extent of the next byte to load
    bool ended_ = false;   // the feed has no more bytes
    int zerosSupplied_ = 0;
    uint32_t buffer_ = 0;  // byte being taken apart, next bit at bit 7
    int count_ = 0;        // bits already taken from the buffer, 0..8
};

}  // namespace tesmar
