// The one way tesmar fails: an exception carrying the user-visible message and
// the process exit code. The driver catches it, cleans up and exits; library
// callers receive the same type (defined in the public header).
#pragma once

#include <string>

#include "tesmar/tesmar.h"

namespace tesmar {

// Abandons the current job. Never returns.
[[noreturn]] inline void fail(std::string message, int exitCode) {
    throw Failure(std::move(message), exitCode);
}

}  // namespace tesmar
