// Outputs staged under a fresh name and renamed into place when complete.
#include "jobs/staged_output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace tesmar {

namespace {

FileIdentity identityOf(const struct stat& status) { return {uint64_t(status.st_dev), uint64_t(status.st_ino)}; }

// The folder part of name, "/" included; empty for a name in the current folder.
std::string folderOf(const std::string& name) {
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// A hidden name beside the output: ".<base>.XXXXXX" with six random letters
// or digits. The base is shortened so that the name stays within the 255
// bytes a folder entry may have.
std::string stagingNameFor(const std::string& name, std::minstd_rand& random) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::string folder = folderOf(name);
    std::string staging = folder + "." + name.substr(folder.size(), 200) + ".";
    for (int k = 0; k < 6; ++k) staging += letters[random() % (sizeof letters - 1)];
    return staging;
}

// rename without replacing: fails with EEXIST when target exists. Where the
// file system cannot rename so, a hard link does the same.
int renameWithoutReplacing(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    if (::link(from, to) != 0) return -1;
    ::unlink(from);
    return 0;
}

}  // namespace

const std::string* RunOutputs::writerOf(const FileIdentity& file) const {
    const auto found =
        std::find_if(written_.begin(), written_.end(), [&](const auto& entry) { return entry.first == file; });
    return found == written_.end() ? nullptr : &found->second;
}

void RunOutputs::add(const FileIdentity& file, const std::string& inputName) { written_.emplace_back(file, inputName); }

StagedOutput::~StagedOutput() {
    if (file_.isOpen()) tracker_.outputClosed();
}

void StagedOutput::refuseExisting(const std::string& inputName) const {
    struct stat entry;
    if (::lstat(name_.c_str(), &entry) != 0) return;  // nothing there
    struct stat file;
    const bool leadsToFile = ::stat(name_.c_str(), &file) == 0;
    if (leadsToFile) {
        if (const std::string* writer = run_.writerOf(identityOf(file))) {
            fail(Problem::outputClash, {name_, *writer, inputName});
        }
    }
    if (!run_.overwriteExisting()) fail(problems_.alreadyExists, name_);
    // Only a file or a link is replaced: a directory, a FIFO or a device
    // never, not even with -f.
    if (!S_ISREG(entry.st_mode) && !S_ISLNK(entry.st_mode)) fail(problems_.cannotOpen, name_);
    struct stat input;
    if (leadsToFile && ::stat(inputName.c_str(), &input) == 0 && identityOf(input) == identityOf(file)) {
        fail(Problem::outputIsInput, name_);
    }
}

void StagedOutput::create() {
    std::minstd_rand random(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string staging = stagingNameFor(name_, random);
        const int fd = ::open(staging.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0 && errno == ENOENT) {
            const std::string folder = folderOf(name_);
            if (!folder.empty() && ::access(folder.c_str(), F_OK) != 0) fail(Problem::outputFolderMissing, folder);
        }
        if (fd < 0) break;
        stagingName_ = std::move(staging);
        file_.attach(fd);
        tracker_.outputOpened(fd, stagingName_);
        return;
    }
    fail(problems_.cannotOpen, name_);
}

uint64_t StagedOutput::commit(const std::string& inputName, const struct stat* source) {
    file_.flushBuffer();
    if (source != nullptr) {
        // As gzip, xz and zstd do; a file system that keeps neither still
        // gets the output.
        (void)::fchmod(file_.fd(), source->st_mode & 0777);
        const struct timespec times[2] = {source->st_atim, source->st_mtim};
        (void)::futimens(file_.fd(), times);
    }
    struct stat status;
    if (::fstat(file_.fd(), &status) != 0) fail(Problem::diskFull);
    tracker_.outputClosed();
    file_.close();
    const int renamed = run_.overwriteExisting() ? std::rename(stagingName_.c_str(), name_.c_str())
                                                 : renameWithoutReplacing(stagingName_.c_str(), name_.c_str());
    if (renamed != 0) fail(errno == EEXIST ? problems_.alreadyExists : problems_.cannotOpen, name_);
    tracker_.outputCompleted();
    run_.add(identityOf(status), inputName);
    return uint64_t(status.st_size);
}

}  // namespace tesmar
