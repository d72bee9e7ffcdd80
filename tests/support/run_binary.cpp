// fork and exec of TESMAR_BINARY with standard error and standard output on
// pipes, read as they fill (so that a signal can follow a given report line)
// until both close or the time limit passes.
#include "support/run_binary.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tesmar::testing {

int BinaryRun::exitCode() const { return !hung && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

void PrintTo(const BinaryRun& run, std::ostream* out) {
    *out << (run.hung                  ? std::string("hung")
             : WIFEXITED(run.status)   ? "exit " + std::to_string(WEXITSTATUS(run.status))
             : WIFSIGNALED(run.status) ? "killed by signal " + std::to_string(WTERMSIG(run.status))
                                       : "wait status " + std::to_string(run.status))
         << ", stderr: " << ::testing::PrintToString(run.standardError);
    if (!run.standardOutput.empty()) *out << ", stdout: " << ::testing::PrintToString(run.standardOutput);
}

BinaryRun runBinary(const std::filesystem::path& directory, const std::vector<std::string>& args,
                    const RunOptions& options) {
    std::string program = TESMAR_BINARY;
    std::vector<std::string> copies = args;
    std::vector<char*> argv{program.data()};
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string where = directory.string();

    BinaryRun run;
    // Close-on-exec, so that runs started at the same time from other threads
    // do not inherit these pipes and keep them open past this run's end.
    int errorPipe[2];
    int outputPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2";
        return run;
    }
    if (::pipe2(outputPipe, O_CLOEXEC) != 0) {
        ::close(errorPipe[0]);
        ::close(errorPipe[1]);
        ADD_FAILURE() << "pipe2";
        return run;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        if (::chdir(where.c_str()) != 0) ::_exit(126);
        if (options.addressSpaceLimit >= 0) {
            const struct rlimit limit = {rlim_t(options.addressSpaceLimit), rlim_t(options.addressSpaceLimit)};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        if (options.fileSizeLimit >= 0) {
            const struct rlimit limit = {rlim_t(options.fileSizeLimit), rlim_t(options.fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        // A test run started from a background job would pass its ignored
        // SIGINT on; each case states what it wants ignored instead.
        struct sigaction action = {};
        sigemptyset(&action.sa_mask);
        action.sa_handler = SIG_DFL;
        for (int handled : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) ::sigaction(handled, &action, nullptr);
        action.sa_handler = SIG_IGN;
        for (int ignored : options.ignoredSignals) ::sigaction(ignored, &action, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const int input = ::open(options.standardInput.empty() ? "/dev/null" : options.standardInput.c_str(), O_RDONLY);
        ::dup2(input, 0);
        ::dup2(outputPipe[1], 1);
        ::dup2(errorPipe[1], 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(errorPipe[1]);
    ::close(outputPipe[1]);
    if (pid < 0) {
        ::close(errorPipe[0]);
        ::close(outputPipe[0]);
        ADD_FAILURE() << "fork";
        return run;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    struct pollfd streams[2] = {{errorPipe[0], POLLIN, 0}, {outputPipe[0], POLLIN, 0}};  // fd -1 once closed
    std::string* const texts[2] = {&run.standardError, &run.standardOutput};
    char buffer[4096];
    while (streams[0].fd >= 0 || streams[1].fd >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int ready = left.count() > 0 ? ::poll(streams, 2, int(left.count())) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            if (ready < 0) ADD_FAILURE() << "poll";
            ::kill(pid, SIGKILL);
            run.hung = ready == 0;
            break;
        }
        for (int k = 0; k < 2; ++k) {
            if (streams[k].fd < 0 || streams[k].revents == 0) continue;
            const ssize_t got = ::read(streams[k].fd, buffer, sizeof buffer);
            if (got <= 0) {
                ::close(streams[k].fd);
                streams[k].fd = -1;
            } else {
                texts[k]->append(buffer, size_t(got));
            }
        }
        if (options.signal != 0 && !run.signalled && run.standardError.find(options.signalAfter) != std::string::npos) {
            ::kill(pid, options.signal);
            run.signalled = true;
        }
        if (!options.hangUpAfter.empty() && streams[0].fd >= 0 &&
            run.standardError.find(options.hangUpAfter) != std::string::npos) {
            ::close(streams[0].fd);
            streams[0].fd = -1;
        }
    }
    for (const struct pollfd& stream : streams) {
        if (stream.fd >= 0) ::close(stream.fd);
    }
    // Both pipes closed: the run has ended or is about to; a run that closed
    // them and went on is a hang too.
    while (!run.hung && ::waitpid(pid, &run.status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            run.hung = true;
        } else {
            ::usleep(10000);
        }
    }
    if (run.hung) ::waitpid(pid, &run.status, 0);
    return run;
}

}  // namespace tesmar::testing
