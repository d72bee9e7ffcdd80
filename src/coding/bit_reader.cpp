/*
 * Refills BitReader's one-byte buffer once the extent in hand is used up, first from the feed, if
 * there is one, then with a limited run of zero bytes.
 */
#include "coding/bit_reader.h"

#include "common/failure.h"

namespace tesmar {

namespace {
constexpr int zeroBytesPastEnd = 4;
}

// ended_ starts true because feed_ is null here, so byteAfterExtent must go straight to the zeros.
BitReader::BitReader(const uint8_t* data, size_t size, size_t start)
    : data_(data), size_(size), position_(start), ended_(true) {
    loadByte();
}

BitReader::BitReader(ByteFeed& feed, size_t start) : feed_(&feed), base_(start) { buffer_ = byteAfterExtent(); }

uint32_t BitReader::byteAfterExtent() {
    if (!ended_) {  // a feed's extent is used up
        const size_t offset = base_ + size_;
        const std::span<const uint8_t> extent = feed_->bytesFrom(offset);
        if (!extent.empty()) {
            base_ = offset;
            data_ = extent.data();
            size_ = extent.size();
            // Byte 0 is returned right here, so loadByte continues at index 1.
            position_ = 1;
            return data_[0];
        }
        ended_ = true;
    }
    if (++zerosSupplied_ > zeroBytesPastEnd) fail(Problem::qvzDataEnds);
    return 0;
}

}  // namespace tesmar
