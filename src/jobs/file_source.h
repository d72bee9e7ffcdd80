// A BMP file as the reader's input, read with pread and never loaded whole,
// since a BMP may carry any amount of trailing data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "picture/byte_source.h"

namespace tesmar {

// Owns a descriptor opened for reading.
class FileSource final : public ByteSource {
public:
    // Returns false (and stays closed) when the file cannot be opened.
    bool open(const std::string& name);
    ~FileSource() override;
    void close();
    int64_t size() const override { return size_; }
    size_t readAt(int64_t offset, uint8_t* out, size_t count) const override;

private:
    int fd_ = -1;
    int64_t size_ = 0;
};

}  // namespace tesmar
