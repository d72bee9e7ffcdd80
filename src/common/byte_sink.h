// Destination of a compressed stream: memory for the library, a file for the
// program. A sink that cannot take a byte fails with Problem::diskFull.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tesmar {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(const uint8_t* data, size_t size) = 0;
    void put(uint8_t byte) { write(&byte, 1); }
};

class MemorySink final : public ByteSink {
public:
    void write(const uint8_t* data, size_t size) override {
        const size_t used = bytes.size();
        bytes.resize(used + size);
        std::memcpy(bytes.data() + used, data, size);
    }
    std::vector<uint8_t> bytes;
};

}  // namespace tesmar
