/*
 * Gathers small writes in a 64 KiB buffer and sends a block of that size or more straight to the
 * descriptor, after flushing what came before, so bytes keep their order. attach must precede the
 * first write, and close must end the job: the destructor closes the descriptor but drops whatever
 * is still buffered.
 */
#include "jobs/output_file.h"

#include <cerrno>
#include <unistd.h>

#include "common/failure.h"
#include "common/messages.h"

namespace tesmar {

namespace {
constexpr size_t bufferCapacity = 1 << 16;
}

bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
}

void OutputFile::attach(int fd) {
    fd_ = fd;
    buffer_.clear();
    buffer_.reserve(bufferCapacity);
}

void OutputFile::write(const uint8_t* data, size_t size) {
    if (buffer_.size() + size > bufferCapacity) {
        flushBuffer();
        // With 65,000 bytes held, a write of 1,000 flushes and is then buffered.
        if (size >= bufferCapacity) {
            if (!writeAll(fd_, data, size)) fail(Problem::diskFull);
            return;
        }
    }
    buffer_.insert(buffer_.end(), data, data + size);
}

void OutputFile::flushBuffer() {
    if (!buffer_.empty() && !writeAll(fd_, buffer_.data(), buffer_.size())) {
        fail(Problem::diskFull);
    }
    buffer_.clear();
}

void OutputFile::close() {
    flushBuffer();
    int fd = fd_;
    // Forgotten before closing, so the destructor cannot close the same number twice.
    fd_ = -1;
    if (::close(fd) != 0) fail(Problem::diskFull);
}

}  // namespace tesmar
