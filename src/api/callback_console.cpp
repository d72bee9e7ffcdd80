// Forwarding of the stages' console output to the library caller.
#include "api/callback_console.h"

namespace tesmar {

void CallbackConsole::write(std::string_view text) {
    if (report_) report_(text);
}

void CallbackConsole::rowCompleted(int y) {
    if (y == 0 && started_) ++stage_;
    started_ = true;
    // A pass beyond the expected ones would be a fault of this list, not the
    // caller's: it goes unreported rather than misnamed.
    if (progress_ && stage_ < stages_.size()) progress_(stages_[stage_], y);
}

}  // namespace tesmar
