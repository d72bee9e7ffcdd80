// fork and exec of TESMAR_BINARY with standard error on a pipe (read as it
// arrives, so that an interrupt can follow a given report line) and standard
// output in a temporary file.
#include "support/run_binary.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tesmar::testing {

int BinaryRun::exitCode() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

BinaryRun runBinary(const std::string& directory, const std::vector<std::string>& args, long fileSizeLimit,
                    const Interrupt* interrupt) {
    std::string program = TESMAR_BINARY;
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    argv.push_back(program.data());
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);

    BinaryRun result;
    int errorPipe[2];
    if (::pipe(errorPipe) != 0) {
        ADD_FAILURE() << "pipe";
        return result;
    }
    std::FILE* output = std::tmpfile();
    pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        if (::chdir(directory.c_str()) != 0) ::_exit(126);
        if (fileSizeLimit >= 0) {
            struct rlimit limit = {static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::dup2(fileno(output), 1);
        ::dup2(errorPipe[1], 2);
        ::close(errorPipe[0]);
        ::close(errorPipe[1]);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(errorPipe[1]);
    bool signalled = false;
    char buffer[4096];
    for (ssize_t got; (got = ::read(errorPipe[0], buffer, sizeof buffer)) > 0;) {
        result.standardError.append(buffer, static_cast<size_t>(got));
        if (interrupt != nullptr && !signalled && result.standardError.find(interrupt->after) != std::string::npos) {
            ::kill(pid, interrupt->signal);
            signalled = true;
        }
    }
    ::close(errorPipe[0]);
    ::waitpid(pid, &result.status, 0);
    if (interrupt != nullptr) {
        EXPECT_TRUE(signalled) << "never saw: " << interrupt->after;
    }
    std::rewind(output);
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, output)) > 0;) result.standardOutput.append(buffer, got);
    std::fclose(output);
    return result;
}

}  // namespace tesmar::testing
