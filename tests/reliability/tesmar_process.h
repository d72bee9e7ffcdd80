// Runs the real tesmar binary for the fault tests: in a chosen directory,
// optionally under a file-size limit, optionally sent a signal once its
// standard error holds a given text, and killed (and reported) if it hangs.
// Safe to call from several threads at once.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <ostream>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "driver/temp_directory.h"

namespace tesmar::testing {

struct RunOptions {
    long fileSizeLimit = -1;  // RLIMIT_FSIZE in bytes, -1 for none
    std::string signalAfter;  // send signal once standard error contains this
    int signal = 0;
    std::string hangUpAfter;  // close the read end of standard error once it contains this
    int timeoutSeconds = 300;  // then the run is killed and counted as a hang
};

struct RunResult {
    int status = 0;
    std::string standardError;
    bool signalled = false;
    bool hung = false;

    bool exitedWith(int code) const { return !hung && WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

inline void PrintTo(const RunResult& result, std::ostream* out) {
    *out << (result.hung ? "hung" : WIFEXITED(result.status) ? "exit " + std::to_string(WEXITSTATUS(result.status))
                                                             : "killed by signal " + std::to_string(WTERMSIG(result.status)))
         << ", stderr: \"" << result.standardError << "\"";
}

inline RunResult runTesmar(const std::filesystem::path& directory, const std::vector<std::string>& args,
                           const RunOptions& options = {}) {
    std::string program = TESMAR_BINARY;
    std::vector<std::string> copies = args;
    std::vector<char*> argv{program.data()};
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string where = directory.string();

    RunResult result;
    int errorPipe[2];
    // Close-on-exec, so that concurrent runs do not hold each other's pipes open.
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2";
        return result;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        if (::chdir(where.c_str()) != 0) ::_exit(126);
        if (options.fileSizeLimit >= 0) {
            const struct rlimit limit = {rlim_t(options.fileSizeLimit), rlim_t(options.fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, 0);
        ::dup2(devNull, 1);
        ::dup2(errorPipe[1], 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(errorPipe[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        struct pollfd waiting = {errorPipe[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&waiting, 1, int(left.count())) == 0) {
            ::kill(pid, SIGKILL);
            result.hung = true;
            break;
        }
        const ssize_t got = ::read(errorPipe[0], buffer, sizeof buffer);
        if (got <= 0) break;
        result.standardError.append(buffer, size_t(got));
        if (options.signal != 0 && !result.signalled &&
            result.standardError.find(options.signalAfter) != std::string::npos) {
            ::kill(pid, options.signal);
            result.signalled = true;
        }
        if (!options.hangUpAfter.empty() && result.standardError.find(options.hangUpAfter) != std::string::npos) break;
    }
    ::close(errorPipe[0]);
    while (!result.hung && ::waitpid(pid, &result.status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            result.hung = true;
        }
        ::usleep(10000);
    }
    if (result.hung) ::waitpid(pid, &result.status, 0);
    return result;
}

// What a listing records for one path: a file's content, "<dir>", "<fifo>"
// or "-> target" for a symbolic link. Compared in full, printed short.
struct FileState {
    std::string text;

    FileState(std::string state) : text(std::move(state)) {}
    FileState(const char* state) : text(state) {}
    bool operator==(const FileState&) const = default;
};

inline void PrintTo(const FileState& state, std::ostream* out) {
    if (state.text.size() <= 64) {
        *out << ::testing::PrintToString(state.text);
        return;
    }
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : state.text) hash = (hash ^ c) * 1099511628211ull;
    *out << state.text.size() << " bytes, FNV-1a " << std::hex << hash << std::dec;
}

using Listing = std::map<std::string, FileState>;

// Everything under root, without following links.
inline Listing listing(const std::filesystem::path& root) {
    Listing entries;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        const std::string relative = std::filesystem::relative(item.path(), root).string();
        if (item.is_symlink()) {
            entries.insert_or_assign(relative, "-> " + std::filesystem::read_symlink(item.path()).string());
        } else if (item.is_directory()) {
            entries.insert_or_assign(relative, "<dir>");
        } else if (item.is_fifo()) {
            entries.insert_or_assign(relative, "<fifo>");
        } else {
            entries.insert_or_assign(relative, readFile(item.path().string()));
        }
    }
    return entries;
}

inline std::string shared(const std::string& relative) {
    return readFile(std::string(TESMAR_SHARED_DIR) + "/" + relative);
}

}  // namespace tesmar::testing
