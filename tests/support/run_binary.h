// Runs the built tesmar binary as a child process in a given directory, for
// tests that check a whole run: its exit status, standard error byte for byte
// and standard output.
#pragma once

#include <string>
#include <vector>

namespace tesmar::testing {

struct BinaryRun {
    int status = 0;  // as waitpid reports it
    std::string standardError;
    std::string standardOutput;

    // The exit code, or -1 when the run did not exit normally (a crash).
    int exitCode() const;
};

// Sends signal to the run once its standard error holds the text after.
struct Interrupt {
    std::string after;
    int signal = 0;
};

// args exclude the program name. fileSizeLimit: RLIMIT_FSIZE of the run in
// bytes, -1 for none. With an interrupt, the test fails if its text never
// appears.
BinaryRun runBinary(const std::string& directory, const std::vector<std::string>& args,
                    long fileSizeLimit = -1, const Interrupt* interrupt = nullptr);

}  // namespace tesmar::testing
