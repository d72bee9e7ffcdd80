/*
 * Serves reads from a memory buffer the source does not own, shortening any that run past its end.
 */
#include "picture/byte_source.h"

#include <cstring>

namespace tesmar {

size_t MemorySource::readAt(int64_t offset, uint8_t* out, size_t count) const {
    if (offset < 0 || uint64_t(offset) >= size_) return 0;
    size_t available = size_ - size_t(offset);
    size_t n = count < available ? count : available;
    std::memcpy(out, data_ + offset, n);
    return n;
}

}  // namespace tesmar
