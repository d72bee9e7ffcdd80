// Large zero-filled tables for the format 2.0 model: mapped from the system
// so that untouched pages cost nothing, in huge pages where the system
// offers them (the tables are read at random: fewer page faults and TLB
// misses).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tesmar::format2 {

class ZeroedMemory {
public:
    // bytes > 0, 64-byte aligned start. Throws std::bad_alloc, which the
    // encoding's or the decoding's stage names as its own shortage.
    explicit ZeroedMemory(size_t bytes);
    ~ZeroedMemory();
    ZeroedMemory(const ZeroedMemory&) = delete;
    ZeroedMemory& operator=(const ZeroedMemory&) = delete;

    uint8_t* data() const { return data_; }

private:
    void* base_ = nullptr;
    size_t mapped_ = 0;  // 0: base_ came from calloc
    uint8_t* data_ = nullptr;
};

}  // namespace tesmar::format2
