// The program's console: standard error, written unbuffered with write(2) so
// that nothing waits in a buffer when a failure or an interrupt ends the run.
#pragma once

#include "common/console.h"

namespace tesmar {

class StderrConsole final : public Console {
public:
    void write(std::string_view text) override;
};

}  // namespace tesmar
