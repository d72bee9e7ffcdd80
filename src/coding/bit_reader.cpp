#include "coding/bit_reader.h"

#include <string>

#include "common/failure.h"
#include "common/messages.h"

namespace tesmar {

BitReader::BitReader(const uint8_t* data, size_t size, size_t start)
    : data_(data), size_(size), position_(start), count_(0) {
    buffer_ = position_ < size_ ? data_[position_] : 0;
    ++position_;
}

void BitReader::loadByte() {
    count_ = 0;
    buffer_ = position_ < size_ ? data_[position_] : 0;
    ++position_;
    if (position_ > size_ + 4) fail(Problem::qvzDataEnds);
}

}  // namespace tesmar
