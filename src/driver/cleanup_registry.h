// The record of the current job's partly written files, so that a failure or
// an interrupt can remove them. The interrupt handler reads it at any instant,
// so every field it uses is a lock-free atomic and every name sits in a buffer
// that stays valid until the record points elsewhere. Each file is known by
// its device and inode too: only the file the job created is ever removed,
// never one that another process has put under the same name since.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "jobs/file_tracker.h"

namespace tesmar {

class CleanupRegistry final : public FileTracker {
public:
    constexpr CleanupRegistry() = default;
    CleanupRegistry(const CleanupRegistry&) = delete;
    CleanupRegistry& operator=(const CleanupRegistry&) = delete;

    void outputOpened(int fd, const std::string& name) override { output_.opened(fd, name); }
    void outputClosed() override { output_.closed(); }
    void outputCompleted() override { output_.forgetName(); }
    void temporaryOpened(int fd, const std::string& name) override { temporary_.opened(fd, name); }
    void temporaryClosed() override { temporary_.closed(); }
    void temporaryDeleted() override { temporary_.forgetName(); }

    // Forgets everything without touching any file.
    void clear();

    // Closes the output, deletes it, closes the temporary file, deletes it,
    // each only if recorded (a name only while it still holds the recorded
    // file), ignoring failures; afterwards nothing is recorded.
    // Async-signal-safe (close, lstat and unlink only).
    void cleanUp() noexcept;

    // For inspection: the recorded name or nullptr, the descriptor or -1.
    const char* outputName() const { return output_.name.load(); }
    int outputFd() const { return output_.fd.load(); }
    const char* temporaryName() const { return temporary_.name.load(); }
    int temporaryFd() const { return temporary_.fd.load(); }

private:
    struct Entry {
        std::atomic<int> fd{-1};
        std::atomic<const char*> name{nullptr};
        std::atomic<uint64_t> device{0};  // of the file opened as fd, set before name
        std::atomic<uint64_t> inode{0};
        std::unique_ptr<char[]> storage;  // owns *name; main flow only

        void opened(int descriptor, const std::string& text);
        void closed() { fd.store(-1); }
        void forgetName();
        void cleanUp() noexcept;
    };
    static_assert(std::atomic<int>::is_always_lock_free);
    static_assert(std::atomic<const char*>::is_always_lock_free);
    static_assert(std::atomic<uint64_t>::is_always_lock_free);

    Entry output_;
    Entry temporary_;
};

// The process's one record, used by the jobs, the recovery point and the
// interrupt handler.
CleanupRegistry& cleanupRegistry();

// cleanupRegistry().cleanUp().
void cleanUpOutputs() noexcept;

}  // namespace tesmar
