// Input files: opening, the one retrying read, the one bounded whole read.
#include "jobs/file_source.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace tesmar {

size_t readFully(int fd, int64_t offset, uint8_t* out, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::pread(fd, out + done, count - done, off_t(offset + int64_t(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    return done;
}

bool FileSource::open(const std::string& name) {
    close();
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is then
    // rejected below like every other file that is not regular.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    return fd >= 0 && take(fd, true);
}

bool FileSource::borrow(int fd) {
    close();
    return take(fd, false);
}

bool FileSource::take(int fd, bool owned) {
    struct stat status;
    // A directory or other non-regular file has no contents to read.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (owned) ::close(fd);
        return false;
    }
    fd_ = fd;
    owned_ = owned;
    size_ = int64_t(status.st_size);
    status_ = status;
    return true;
}

FileSource::~FileSource() { close(); }

void FileSource::close() {
    if (fd_ >= 0 && owned_) ::close(fd_);
    fd_ = -1;
    size_ = 0;
}

size_t FileSource::readAt(int64_t offset, uint8_t* out, size_t count) const {
    return offset < 0 ? 0 : readFully(fd_, offset, out, count);
}

std::vector<uint8_t> FileSource::readWhole(size_t limit, Problem noMemory, Problem shortRead) const {
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(std::min(size_t(size_), limit));
    } catch (const std::bad_alloc&) {
        fail(noMemory);
    } catch (const std::length_error&) {
        fail(noMemory);
    }
    if (readAt(0, bytes.data(), bytes.size()) != bytes.size()) fail(shortRead);
    return bytes;
}

}  // namespace tesmar
