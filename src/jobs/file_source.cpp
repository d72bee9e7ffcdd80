#include "jobs/file_source.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tesmar {

bool FileSource::open(const std::string& name) {
    close();
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is then
    // rejected below like every other file that is not regular.
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat status;
    // A directory or other non-regular file cannot be read as a BMP.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    size_ = int64_t(status.st_size);
    return true;
}

FileSource::~FileSource() { close(); }

void FileSource::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
}

size_t FileSource::readAt(int64_t offset, uint8_t* out, size_t count) const {
    if (offset < 0) return 0;
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::pread(fd_, out + done, count - done, offset + int64_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    return done;
}

}  // namespace tesmar
