/*
 * Probes a file by opening and closing it at once, compares how a name ends, and from that ending
 * picks the failure for an input that would not open.
 */
#include "jobs/file_checks.h"

#include <cctype>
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

Problem inputCannotOpen(const std::string& inputName, bool expanding) {
    if (expanding) return Problem::qvzCannotOpen;
    if (hasExtension(inputName, ".png")) return Problem::pngCannotOpen;
    if (hasExtension(inputName, ".gif")) return Problem::gifCannotOpen;
    return Problem::bmpCannotOpen;
}

bool hasExtension(std::string_view name, std::string_view extension) {
    if (name.size() < extension.size()) return false;
    const std::string_view tail = name.substr(name.size() - extension.size());
    for (size_t k = 0; k < extension.size(); ++k) {
        // Only the name's side is lowered; the cast matters because tolower is undefined for the
        // negative values that bytes above 127 can have as plain char.
        if (std::tolower(static_cast<unsigned char>(tail[k])) != extension[k]) return false;
    }
    return true;
}

}  // namespace tesmar
