// The program's console: standard error, written unbuffered with write(2) so
// that nothing waits in a buffer when a failure or an interrupt ends the run.
// On a terminal whose locale is UTF-8 the Shift_JIS texts are shown in UTF-8;
// anything else (a pipe, a file, another locale) gets their bytes unchanged.
#pragma once

#include <string>
#include <string_view>

#include "common/console.h"

namespace tesmar {

class StderrConsole final : public Console {
public:
    // Asks once whether standard error is a terminal, and of a UTF-8 locale.
    StderrConsole();
    void write(std::string_view text) override;
    void writeShiftJis(std::string_view text) override;
    bool isTerminal() const { return terminal_; }
    bool showsUtf8() const { return utf8_; }

private:
    bool terminal_;
    bool utf8_;
};

// Whether a locale setting (the first of LC_ALL, LC_CTYPE and LANG that is
// set) names UTF-8, as "ja_JP.UTF-8" or "C.utf8" do.
bool namesUtf8(std::string_view locale);

// text from Shift_JIS (code page 932) to UTF-8; bytes that are no Shift_JIS
// character are kept as they are.
std::string utf8FromShiftJis(std::string_view text);

}  // namespace tesmar
