// The one way tests run the built tesmar binary: a child process in a given
// directory, its output caught byte for byte, under a time limit.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace tesmar::testing {

struct RunOptions {
    long fileSizeLimit = -1;      // RLIMIT_FSIZE of the run in bytes, -1 for none
    long addressSpaceLimit = -1;  // RLIMIT_AS of the run in bytes, -1 for none
    std::string signalAfter;      // send signal once standard error holds this text
    int signal = 0;
    std::string hangUpAfter;          // close the read end of standard error once it holds this text
    std::vector<int> ignoredSignals;  // ignored from the start, as under nohup or in a background job
    int timeoutSeconds = 300;         // then the run is killed and counted as a hang
    std::string standardInput;        // a file (relative to the run's directory) as standard input; empty: /dev/null
};

struct BinaryRun {
    int status = 0;  // as waitpid reports it
    std::string standardError;
    std::string standardOutput;
    bool signalled = false;  // RunOptions::signal was sent
    bool hung = false;       // killed at the time limit

    // The exit code, or -1 when the run hung or did not exit normally (a crash).
    int exitCode() const;
    bool exitedWith(int code) const { return exitCode() == code; }
};

// How the run ended and its standard error, for failure messages.
void PrintTo(const BinaryRun& run, std::ostream* out);

// args exclude the program name. Safe to call from several threads at once.
// Standard input is /dev/null unless RunOptions names a file; the signals tesmar handles start at their
// default unless RunOptions ignores them.
BinaryRun runBinary(const std::filesystem::path& directory, const std::vector<std::string>& args,
                    const RunOptions& options = {});

}  // namespace tesmar::testing
