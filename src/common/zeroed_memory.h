// Large zero-filled tables (the format 2.0 model, the 1.x context store):
// mapped from the system so that untouched pages cost nothing, in huge pages
// where the system offers them (the tables are read at random: fewer page
// faults and TLB misses).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tesmar {

class ZeroedMemory {
public:
    // bytes > 0, 64-byte aligned start. hugePages: false where the memory is
    // likely to stay small (a huge page is zeroed whole on its first touch).
    // Throws std::bad_alloc: each caller names the shortage as its own.
    explicit ZeroedMemory(size_t bytes, bool hugePages = true);
    ~ZeroedMemory();
    ZeroedMemory(const ZeroedMemory&) = delete;
    ZeroedMemory& operator=(const ZeroedMemory&) = delete;

    uint8_t* data() const { return data_; }

private:
    void* base_ = nullptr;
    size_t mapped_ = 0;  // 0: base_ came from calloc
    uint8_t* data_ = nullptr;
};

}  // namespace tesmar
