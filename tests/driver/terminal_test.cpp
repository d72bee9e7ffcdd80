// The program on a terminal: with a UTF-8 locale the Shift_JIS texts are
// shown in UTF-8 and the usage text names every input kind and --help;
// piped output keeps the bytes (the golden cases check that).
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "driver/stderr_console.h"
#include "driver/temp_directory.h"
#include "support/test_data.h"

namespace tesmar {
namespace {

TEST(TerminalText, LocaleNamesUtf8) {
    const std::pair<const char*, bool> cases[] = {
        {"ja_JP.UTF-8", true}, {"C.utf8", true}, {"en_US.Utf-8", true}, {"ja_JP.SJIS", false},
        {"C", false},          {"POSIX", false}, {"", false},
    };
    for (const auto& [locale, utf8] : cases) EXPECT_EQ(namesUtf8(locale), utf8) << locale;
}

TEST(TerminalText, ShiftJisBecomesUtf8) {
    EXPECT_EQ(utf8FromShiftJis("\x83\xC9=(1.0000) size:  1.00+\x83\xBF\n"), "\u03BB=(1.0000) size:  1.00+\u03B1\n");
    EXPECT_EQ(utf8FromShiftJis("\x8E\x67\x97\x70\x96\x40"), "\u4F7F\u7528\u6CD5");
    // A lone lead byte at the end is no character: kept.
    EXPECT_EQ(utf8FromShiftJis("ok\x83"), "ok\x83");
}

// Runs the binary with its standard error (and output) on a new terminal,
// in LANG=C.UTF-8; returns what the terminal received, "\r\n" made "\n"
// (nothing when the system gives no terminal).
std::optional<std::string> onTerminal(const std::string& directory, const std::vector<std::string>& args) {
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        if (::chdir(directory.c_str()) != 0) ::_exit(126);
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_CTYPE");
        ::setenv("LANG", "C.UTF-8", 1);
        std::vector<char*> argv = {const_cast<char*>(TESMAR_BINARY)};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(TESMAR_BINARY, argv.data());
        ::_exit(127);
    }
    std::string seen;
    char buffer[4096];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) seen.append(buffer, size_t(n));
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    for (size_t at; (at = seen.find("\r\n")) != std::string::npos;) seen.erase(at, 1);
    return seen;
}

TEST(TerminalText, UsageIsShownInUtf8WithEveryInputKindAndHelp) {
    testing::TempDirectory dir;
    const std::optional<std::string> terminal = onTerminal(dir.path().string(), {});
    if (!terminal) GTEST_SKIP() << "no pseudo-terminal";
    const std::string& shown = *terminal;
    EXPECT_TRUE(
        shown.starts_with("超低速・超高密度グラフィックデータ圧縮ツール\nTesmar version 1.1\n"
                          "使用法：tesmar    {圧縮オプション} <BMP/PNG/GIF file>   (圧縮)\n"))
        << shown;
    EXPECT_TRUE(shown.ends_with(
        "\n    -o <dir>  … 出力先のディレクトリを指定する\n\ntesmar --help: every option, in English.\n"))
        << shown;
}

TEST(TerminalText, WeightEstimationLinesAreShownInUtf8) {
    testing::TempDirectory dir;
    testing::writeFile(dir.file("x.bmp"), testing::dataFile("corpus/images/xshisen_tile.bmp"));
    const std::optional<std::string> terminal = onTerminal(dir.path().string(), {"-v", "x.bmp"});
    if (!terminal) GTEST_SKIP() << "no pseudo-terminal";
    const std::string& shown = *terminal;
    EXPECT_NE(shown.find("0-gram : 1 dot\nλ=(1.0000) size:  0.50+α\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("\x83\xC9"), std::string::npos);
}

}  // namespace
}  // namespace tesmar
