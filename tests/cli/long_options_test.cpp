// Long options through the real binary (--help and --version on standard
// output, unknown ones and misused values on standard error) and the long
// option parser with a table that has a value option, as --format=2.0 or
// --threads=N will be.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/long_options.h"
#include "driver/temp_directory.h"
#include "support/run_binary.h"

namespace tesmar {
namespace {

const std::string help =
    "usage: tesmar [options] <BMP, PNG or GIF file>...  compress into QVZ files\n"
    "       tesmar -d [options] <QVZ file>...           expand into BMP or PNG files\n"
    "\n"
    "compression options:\n"
    "  -1 ... -9       speed first ... ratio first (default -6)\n"
    "  -t <bytes>      convergence threshold of the weight estimation (> 0)\n"
    "  -l <count>      limit of the weight estimation's passes (>= 1)\n"
    "  -v              do not verify the written file\n"
    "  -p              store the palette uncompressed\n"
    "  -c              write the version 1.0 format (as --format=1.0)\n"
    "  (-1 ... -9, -t, -l and -p concern the formats 1.x only)\n"
    "expansion options:\n"
    "  -n              do not use the dedicated sixteen-colour decoder\n"
    "options of both:\n"
    "  -f              overwrite an existing output file\n"
    "  -o <dir>        write the output files into dir\n"
    "  --format=V      format version written: 1.0, 1.1, 2.0 or 2.1 (default: 2.0 for PNG and GIF, 1.1 for BMP)\n"
    "  --help          print this help and exit\n"
    "  --version       print the name and version and exit\n"
    "  --threads=N     threads to compress with (default: the processors, at most 8)\n"
    "  --png           expand into PNG files (with -d; default: the kind compressed)\n"
    "  --gif           expand into GIF files (with -d)\n"
    "  --bmp           expand into BMP files (with -d)\n"
    "  --strip         leave out the metadata of PNG and GIF files (text, profiles, extensions)\n"
    "  --stdin         one image from standard input to standard output (no file)\n"
    "  --stdout        write the one file's output to standard output\n"
    "  --recursive     a folder stands for every BMP, PNG, GIF (with -d: QVZ) file below it; -o mirrors it\n"
    "  --quiet         print nothing but failures\n"
    "  --verbose       end each file with its sizes (as on a terminal)\n"
    "  --keep-going    after a failed file, go on with the next (exit code: the first failure's)\n";

struct RunCase {
    std::vector<std::string> args;
    std::string expectedStdout;
    std::string expectedStderr;
    int exitCode;
};

void PrintTo(const RunCase& c, std::ostream* out) {
    *out << "tesmar";
    for (const std::string& arg : c.args) *out << " '" << arg << "'";
}

class LongOptionRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(LongOptionRun, PrintsAndExits) {
    const RunCase& c = GetParam();
    testing::TempDirectory dir;
    const testing::BinaryRun run = testing::runBinary(dir.path().string(), c.args);
    EXPECT_EQ(run.exitCode(), c.exitCode);
    EXPECT_EQ(run.standardOutput, c.expectedStdout);
    EXPECT_EQ(run.standardError, c.expectedStderr);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Binary, LongOptionRun,
    ::testing::Values(RunCase{{"--help"}, help, "", 0}, RunCase{{"--version"}, "tesmar 1.1\n", "", 0},
                      // Options before it are taken; the first of the two ends the parse,
                      // so no file is needed and nothing after it is looked at.
                      RunCase{{"-d", "-9", "--help", "--foo", "x.qvz"}, help, "", 0},
                      RunCase{{"--version", "--help"}, "tesmar 1.1\n", "", 0},
                      RunCase{{"--foo"}, "", "unknown option --foo.\n", 9},
                      RunCase{{"--foo=1", "a"}, "", "unknown option --foo.\n", 9},
                      RunCase{{"--Help"}, "", "unknown option --Help.\n", 9},
                      RunCase{{"--foo", "--help"}, "", "unknown option --foo.\n", 9},
                      RunCase{{"-x", "--help"}, "", "invalid option -x.\n", 9},
                      RunCase{{"--help=yes"}, "", "option --help takes no value.\n", 9},
                      RunCase{{"--png=yes", "-d", "a"}, "", "option --png takes no value.\n", 9},
                      // --png names an output kind of the expansion only; it is checked
                      // once all options are read, before the file argument is.
                      RunCase{{"--png", "a"}, "", "option --png is for expansion (-d) only.\n", 9},
                      RunCase{{"--png"}, "", "option --png is for expansion (-d) only.\n", 9},
                      RunCase{{"--png", "-d"}, "", "invalid filename.\n", 9},
                      RunCase{{"--png", "-d", "a"}, "", "input QVZ file not found.\n", 9},
                      // --gif and --bmp likewise; the last kind given is the one named.
                      RunCase{{"--png", "--gif", "a"}, "", "option --gif is for expansion (-d) only.\n", 9},
                      RunCase{{"--bmp", "a"}, "", "option --bmp is for expansion (-d) only.\n", 9},
                      RunCase{{"--version="}, "", "option --version takes no value.\n", 9},
                      RunCase{{"--format=2", "a"}, "", "invalid --format value (1.0, 1.1, 2.0 or 2.1).\n", 9},
                      RunCase{{"--format", "1.10", "a"}, "", "invalid --format value (1.0, 1.1, 2.0 or 2.1).\n", 9},
                      RunCase{{"--format="}, "", "invalid --format value (1.0, 1.1, 2.0 or 2.1).\n", 9},
                      RunCase{{"--format"}, "", "option --format needs a value.\n", 9},
                      // A valid value is taken; the run then goes on to its files.
                      RunCase{{"--format=2.0", "a"}, "", "input BMP file not found.\n", 9},
                      // Not long options: "--" alone is a cluster with the letter "-",
                      // and options end at the first file argument.
                      RunCase{{"--", "a"}, "", "invalid option --.\n", 9},
                      // --threads takes a whole decimal count of at least 1.
                      RunCase{{"--threads=0", "a"}, "", "invalid --threads value.\n", 9},
                      RunCase{{"--threads=-2", "a"}, "", "invalid --threads value.\n", 9},
                      RunCase{{"--threads=2x", "a"}, "", "invalid --threads value.\n", 9},
                      RunCase{{"--threads=", "a"}, "", "invalid --threads value.\n", 9},
                      RunCase{{"--threads", "four", "a"}, "", "invalid --threads value.\n", 9},
                      RunCase{{"--threads=99999999999", "a"}, "", "invalid --threads value.\n", 9},
                      RunCase{{"--threads"}, "", "option --threads needs a value.\n", 9},
                      RunCase{{"--threads=3", "a"}, "", "input BMP file not found.\n", 9},
                      RunCase{{"a", "--help"}, "", "input BMP file not found.\n", 9}));

// A table with a value option: the value after "=" or as the next argument,
// a missing value, and the option's own refusal.
std::optional<Fault> setLimit(CommandLine& line, std::string_view value) {
    if (value.empty() || value[0] < '1' || value[0] > '9') return Fault(Problem::invalidLimit);
    line.settings.compression.iterationLimit = value[0] - '0';
    return std::nullopt;
}
constexpr LongOption testTable[] = {
    {"help", "", "print this help and exit",
     [](CommandLine& line, std::string_view) -> std::optional<Fault> {
         line.action = ProgramAction::help;
         return std::nullopt;
     }},
    {"passes", "N", "at most N passes", setLimit},
};

TEST(LongOptionParser, TakesAValueAfterAnEqualsSignOrAsTheNextArgument) {
    struct Case {
        std::vector<std::string> args;  // the long option at index 1
        size_t next;                    // the index after the option
        int limit;
        std::string message;  // of the failure; empty for none
    };
    const Case cases[] = {
        {{"tesmar", "--passes=3", "a"}, 2, 3, ""},
        {{"tesmar", "--passes", "4", "a"}, 3, 4, ""},
        {{"tesmar", "--passes", "--help"}, 3, 2147483647, "invalid -l value.\n"},
        {{"tesmar", "--passes="}, 2, 2147483647, "invalid -l value.\n"},
        {{"tesmar", "--passes"}, 1, 2147483647, "option --passes needs a value.\n"},
        {{"tesmar", "--pass=3"}, 1, 2147483647, "unknown option --pass.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        CommandLine line;
        size_t i = 1;
        const std::optional<Fault> failure = applyLongOption(testTable, c.args, i, line);
        EXPECT_EQ(failure ? failure->message : "", c.message);
        if (failure) {
            EXPECT_EQ(failure->exitCode, 9);
        } else {
            EXPECT_EQ(i + 1, c.next);
        }
        EXPECT_EQ(line.settings.compression.iterationLimit, c.limit);
    }
}

TEST(LongOptionParser, HelpListsEveryEntryOfTheTable) {
    const std::string text = helpText(testTable);
    EXPECT_TRUE(
        text.ends_with("  --help          print this help and exit\n"
                       "  --passes=N      at most N passes\n"))
        << text;
}

}  // namespace
}  // namespace tesmar
