/*
 * Sends console text straight to descriptor 2 and settles once, at construction, whether Shift_JIS
 * text is converted to UTF-8 on the way; otherwise its bytes go out unchanged.
 */
#include "driver/stderr_console.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <iconv.h>
#include <unistd.h>

#include "jobs/output_file.h"

namespace tesmar {

namespace {

bool localeShowsUtf8() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        // The first variable that is set and not empty decides alone: LC_ALL=C gives false even
        // when LANG is ja_JP.UTF-8.
        if (value != nullptr && *value != '\0') return namesUtf8(value);
    }
    return false;
}

}  // namespace

bool namesUtf8(std::string_view locale) {
    std::string lower;
    for (char c : locale) lower += char(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

std::string utf8FromShiftJis(std::string_view text) {
    const iconv_t converter = ::iconv_open("UTF-8", "CP932");
    if (converter == iconv_t(-1)) return std::string(text);
    std::string result;
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char buffer[256];
    while (inLeft > 0) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        const size_t done = ::iconv(converter, &in, &inLeft, &out, &outLeft);
        result.append(buffer, size_t(out - buffer));
        // E2BIG only means that the 256-byte buffer is full: in and inLeft already stand past what
        // was converted, so the next pass continues there.
        if (done == size_t(-1) && errno != E2BIG) {
            // Not a character of the code page: the byte goes as it is.
            result += *in++;
            // Kept in step with in, so that even a lead byte cut off at the end of text ends the
            // loop.
            --inLeft;
        }
    }
    ::iconv_close(converter);
    return result;
}

// utf8_ is computed from terminal_, which must therefore stay declared before it.
StderrConsole::StderrConsole() : terminal_(::isatty(2) == 1), utf8_(terminal_ && localeShowsUtf8()) {}

void StderrConsole::write(std::string_view text) {
    // A console that cannot be written to has nobody to tell.
    writeAll(2, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void StderrConsole::writeShiftJis(std::string_view text) {
    if (!utf8_) {
        write(text);
        return;
    }
    write(utf8FromShiftJis(text));
}

}  // namespace tesmar
