/*
 * Builds printf-style text in a string sized by a measuring call, and uses it for the row marks.
 */
#include "common/console.h"

#include <cstdarg>
#include <cstdio>

namespace tesmar {

std::string formatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // Measuring consumes its va_list, so it works on a copy and args is still unread for the
    // second call.
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

void printRowProgress(Console& console, int y) {
    std::string marks;
    if (y % 50 == 0) marks = formatText("%4d ", y);
    marks += '.';
    if (y % 10 == 9) marks += ' ';
    if (y % 50 == 49) marks += '\n';
    console.write(marks);
    console.rowCompleted(y);
}

}  // namespace tesmar
