// A file written through its own buffer with write(2), so that the descriptor
// is all the interrupt handler needs to close it. Every failed write, the
// final flush included, is Problem::diskFull.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/byte_sink.h"

namespace tesmar {

class OutputFile final : public ByteSink {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() override;

    // Takes an open descriptor.
    void attach(int fd);
    int fd() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }

    void write(const uint8_t* data, size_t size) override;
    // Writes out what the buffer holds.
    void flushBuffer();
    // Flushes and closes; a failure is Problem::diskFull.
    void close();

private:
    int fd_ = -1;
    std::vector<uint8_t> buffer_;
};

// Writes all of data to fd, retrying short writes; false when the system refuses.
bool writeAll(int fd, const uint8_t* data, size_t size);

}  // namespace tesmar
