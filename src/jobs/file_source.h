// An input file of any kind, opened once and read through its descriptor: a
// BMP file piece by piece (it may carry any amount of trailing data), PNG,
// GIF and QVZ files whole, up to a bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "common/failure.h"
#include "picture/byte_source.h"

namespace tesmar {

// Reads count bytes at offset through fd, again after an interrupted call;
// returns how many arrived before the end of the file or an error.
size_t readFully(int fd, int64_t offset, uint8_t* out, size_t count);

// A descriptor opened for reading (owned), or one a writer holds (borrowed).
class FileSource final : public ByteSource {
public:
    // Returns false (and stays closed) when the file cannot be opened or is
    // not a regular file.
    bool open(const std::string& name);
    // Reads through fd, which stays the caller's; false as for open.
    bool borrow(int fd);
    ~FileSource() override;
    void close();
    int64_t size() const override { return size_; }
    // The file's mode and times as it was opened.
    const struct stat& status() const { return status_; }
    size_t readAt(int64_t offset, uint8_t* out, size_t count) const override;

    // The first min(size(), limit) bytes. Fails with noMemory when they do not
    // fit in memory and with shortRead when the file ends before them (it
    // shrank since it was opened).
    std::vector<uint8_t> readWhole(size_t limit, Problem noMemory, Problem shortRead) const;

private:
    bool take(int fd, bool owned);

    int fd_ = -1;
    bool owned_ = false;
    int64_t size_ = 0;
    struct stat status_ = {};
};

}  // namespace tesmar
