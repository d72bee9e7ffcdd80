#include "jobs/file_checks.h"

#include <fcntl.h>
#include <unistd.h>

namespace tesmar {

bool canOpenForReading(const std::string& name) {
    // O_NONBLOCK: a FIFO must not stall the check.
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace tesmar
