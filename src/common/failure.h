// The one way tesmar fails: an exception carrying the user-visible message and
// the process exit code. The driver catches it, cleans up and exits.
#pragma once

#include <exception>
#include <string>

namespace tesmar {

struct Failure : std::exception {
    std::string message;  // one line ending in ".\n", printed as is (may be empty)
    int exitCode;         // 1..9, see the exit-code table in the README
    bool skipCleanup;     // the rare "end at once" cases: outputs are left as they are

    Failure(std::string text, int code, bool noCleanup = false)
        : message(std::move(text)), exitCode(code), skipCleanup(noCleanup) {}
    const char* what() const noexcept override { return message.c_str(); }
};

// Abandons the current job. Never returns.
[[noreturn]] inline void fail(std::string message, int exitCode) {
    throw Failure(std::move(message), exitCode);
}

}  // namespace tesmar
