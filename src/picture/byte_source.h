// Random-access input for the BMP reader: memory here, a file in the
// program's jobs (jobs/file_source.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tesmar {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual int64_t size() const = 0;
    // Copies up to count bytes from offset; returns how many arrived (0 past the end
    // or for a negative offset).
    virtual size_t readAt(int64_t offset, uint8_t* out, size_t count) const = 0;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    int64_t size() const override { return int64_t(size_); }
    size_t readAt(int64_t offset, uint8_t* out, size_t count) const override;

private:
    const uint8_t* data_;
    size_t size_;
};

}  // namespace tesmar
