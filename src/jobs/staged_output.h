// A job's output, written under a fresh name in the output's folder and
// renamed over the output's name only once the job is complete: a failing
// job leaves whatever was there, nothing is ever written through a link, and
// concurrent runs writing one name never meet in one file.
#pragma once

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "common/failure.h"
#include "jobs/file_tracker.h"
#include "jobs/output_file.h"

namespace tesmar {

// Which file a name stands for.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// How a run's jobs treat a name that exists, and the outputs the run has
// written, so that no job replaces an earlier job's output, -f or not.
class RunOutputs {
public:
    explicit RunOutputs(bool overwriteExisting) : overwriteExisting_(overwriteExisting) {}
    bool overwriteExisting() const { return overwriteExisting_; }
    // The input whose job wrote file in this run, or nullptr.
    const std::string* writerOf(const FileIdentity& file) const;
    void add(const FileIdentity& file, const std::string& inputName);

private:
    bool overwriteExisting_;
    std::vector<std::pair<FileIdentity, std::string>> written_;
};

// What a completed job read and wrote, in bytes.
struct JobSizes {
    uint64_t input = 0;
    uint64_t output = 0;
};

// The two failures a job names its output kind with.
struct OutputProblems {
    Problem alreadyExists;  // bmpAlreadyExists, pngAlreadyExists, gifAlreadyExists or qvzAlreadyExists
    Problem cannotOpen;     // bmpCannotOpen, pngCannotOpen, gifCannotOpen or qvzCannotOpen
};

class StagedOutput {
public:
    StagedOutput(const std::string& name, OutputProblems problems, RunOutputs& run, FileTracker& tracker)
        : name_(name), problems_(problems), run_(run), tracker_(tracker) {}
    // Closes the file if it is still open; removing it is the tracker's.
    ~StagedOutput();
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;

    // Before anything is opened for writing. Fails with Problem::outputClash
    // for an output this run has written, problems.alreadyExists for any
    // existing name (file, link, dangling link, FIFO, directory) without
    // overwrite, problems.cannotOpen for anything but a file or a link
    // (directory, FIFO, device), Problem::outputIsInput when the name leads
    // to the input file itself.
    void refuseExisting(const std::string& inputName) const;

    // Creates the file under a fresh name beside the output (exclusively,
    // never through a link; mode 0666 less the umask), open for reading and
    // writing, and records it with the tracker. Fails with
    // Problem::outputFolderMissing when the output's folder does not exist,
    // else with problems.cannotOpen.
    void create();
    OutputFile& file() { return file_; }

    // Flushes, gives the file source's permission bits and times (when
    // given), closes it (Problem::diskFull for a delayed write error) and
    // renames it to the output's name: over an existing one with overwrite,
    // else only while the name is free (problems.alreadyExists if another
    // process took it meanwhile). Then the output is the run's and no longer
    // the tracker's. Returns the output's size in bytes.
    uint64_t commit(const std::string& inputName, const struct stat* source);

private:
    std::string name_;
    OutputProblems problems_;
    RunOutputs& run_;
    FileTracker& tracker_;
    std::string stagingName_;
    OutputFile file_;
};

}  // namespace tesmar
