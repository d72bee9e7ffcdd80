#include "driver/cleanup_registry.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tesmar {

namespace {
// Constant-initialised, so the handler can never meet it half built.
constinit CleanupRegistry processRegistry;
}  // namespace

void CleanupRegistry::Entry::opened(int descriptor, const std::string& text) {
    // The copy is made before anything is recorded, so a failed allocation
    // leaves the record as it was.
    auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    fd.store(descriptor);
    struct stat status = {};
    // A descriptor that cannot be asked which file it is records no name:
    // nothing is removed that might be another file.
    if (::fstat(descriptor, &status) != 0) return;
    device.store(uint64_t(status.st_dev));
    inode.store(uint64_t(status.st_ino));
    name.store(copy.get());
    storage = std::move(copy);  // the old buffer goes only once nothing points to it
}

void CleanupRegistry::Entry::forgetName() {
    name.store(nullptr);
    storage.reset();
}

void CleanupRegistry::Entry::cleanUp() noexcept {
    int descriptor = fd.exchange(-1);
    if (descriptor >= 0) ::close(descriptor);
    // The buffer is left to the main flow: the handler must not free.
    const char* text = name.exchange(nullptr);
    struct stat status;
    if (text != nullptr && ::lstat(text, &status) == 0 && uint64_t(status.st_dev) == device.load() &&
        uint64_t(status.st_ino) == inode.load()) {
        ::unlink(text);
    }
}

void CleanupRegistry::clear() {
    output_.fd.store(-1);
    output_.forgetName();
    temporary_.fd.store(-1);
    temporary_.forgetName();
}

void CleanupRegistry::cleanUp() noexcept {
    output_.cleanUp();
    temporary_.cleanUp();
}

CleanupRegistry& cleanupRegistry() { return processRegistry; }

void cleanUpOutputs() noexcept { processRegistry.cleanUp(); }

}  // namespace tesmar
