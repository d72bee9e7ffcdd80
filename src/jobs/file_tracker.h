// How a job tells the program which of its files must be removed if the run
// fails. The program's clean-up record implements it; tests may use the no-op
// base.
#pragma once

#include <string>

namespace tesmar {

class FileTracker {
public:
    virtual ~FileTracker() = default;
    // The job's output: open for writing with descriptor fd, then closed by
    // the job, then final (no longer to be deleted on failure).
    virtual void outputOpened(int /*fd*/, const std::string& /*name*/) {}
    virtual void outputClosed() {}
    virtual void outputCompleted() {}
    // The compressor's temporary record file: open, closed, then deleted.
    virtual void temporaryOpened(int /*fd*/, const std::string& /*name*/) {}
    virtual void temporaryClosed() {}
    virtual void temporaryDeleted() {}
};

}  // namespace tesmar
