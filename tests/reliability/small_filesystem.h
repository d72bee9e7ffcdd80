// A tmpfs mounted on a fresh directory for one test: small, to fill up, or
// read-only. Mounting needs root; a test without it skips with a message.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/mount.h>

namespace tesmar::testing {

class SmallFilesystem {
public:
    SmallFilesystem(const std::filesystem::path& where, size_t bytes, bool readOnly = false) : path_(where) {
        std::filesystem::create_directories(path_);
        const std::string size = "size=" + std::to_string(bytes);
        if (::mount("tmpfs", path_.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, size.c_str()) == 0) {
            mounted_ = true;
        } else {
            error_ = std::strerror(errno);
        }
    }
    SmallFilesystem(const SmallFilesystem&) = delete;
    SmallFilesystem& operator=(const SmallFilesystem&) = delete;
    ~SmallFilesystem() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }

    bool mounted() const { return mounted_; }
    // Why the mount failed, for the skip message.
    const std::string& error() const { return error_; }
    const std::filesystem::path& path() const { return path_; }

    // Writes a filler file until the file system has no space left.
    void fill() const {
        std::FILE* filler = std::fopen((path_ / "filler").c_str(), "wb");
        if (filler == nullptr) return;
        static const char block[4096] = {};
        while (std::fwrite(block, 1, sizeof block, filler) == sizeof block) {
        }
        std::fclose(filler);
    }

private:
    std::filesystem::path path_;
    bool mounted_ = false;
    std::string error_;
};

// Skips the test, visibly, when the file system could not be mounted.
#define TESMAR_REQUIRE_MOUNT(filesystem)                                                              \
    if (!(filesystem).mounted())                                                                      \
    GTEST_SKIP() << "cannot mount a tmpfs at " << (filesystem).path() << " (" << (filesystem).error() \
                 << "); this case needs root"

}  // namespace tesmar::testing
