// Where a job's report goes: the program writes it to standard error, a
// library caller may collect it or drop it.
#pragma once

#include <string>
#include <string_view>

namespace tesmar {

class Console {
public:
    virtual ~Console() = default;
    virtual void write(std::string_view text) = 0;
    // A text holding Shift_JIS characters (the usage text, the weight
    // estimation's lines): as bytes, unless the console shows them otherwise.
    virtual void writeShiftJis(std::string_view text) { write(text); }
    // After the marks of row y (from 0; every pixel pass starts at 0 again):
    // where the library's progress callback listens.
    virtual void rowCompleted(int y) { (void)y; }
};

class NullConsole final : public Console {
public:
    void write(std::string_view) override {}
};

// Collects everything written, for tests and library callers.
class StringConsole final : public Console {
public:
    void write(std::string_view text) override { text_.append(text); }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// printf into a std::string (for the report's "%6.2f"-style lines).
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Progress marks after the last pixel of row y (rows from 0):
// "%4d " when y % 50 == 0, ".", " " when y % 10 == 9, "\n" when y % 50 == 49.
void printRowProgress(Console& console, int y);

}  // namespace tesmar
