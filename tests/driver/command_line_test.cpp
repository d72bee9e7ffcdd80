/*
 * Checks how an argument list becomes settings, a mode, an output directory and the index of the
 * first file, and how file names get their extensions. Two parameterized tests feed lists to
 * parseCommandLine: ParseTest compares the whole result with a ParseCase, RejectTest the message,
 * exit code and clean-up of the failure with a RejectCase. Both put a program name in front first,
 * so indexes count from there. The last two tests run withExtension and inputNameFor over small
 * tables.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/messages.h"
#include "driver/command_line.h"

namespace tesmar {
namespace {

std::vector<std::string> withProgramName(std::vector<std::string> args) {
    args.insert(args.begin(), "tesmar");
    return args;
}

// Shown as the argument list in test names and failure reports.
void printArgs(const std::vector<std::string>& args, std::ostream* out) {
    for (const std::string& arg : args) *out << " '" << arg << "'";
}

// The option values a case expects, each as the option states it.
struct Expected {
    // These initial values are what a command line without options must give, so a case names just
    // the fields it changes. Designated initializers have to follow the order of declaration;
    // moving a field here breaks cases that name several.
    int iterationLimit = 2147483647;
    double convergenceThreshold = 2.0;
    FormatVersion version = FormatVersion::v1_1;
    bool overwriteExisting = false;
    bool storeRawPalette = false;
    bool generalDecodingOnly = false;
    bool skipVerification = false;
};

struct ParseCase {
    std::vector<std::string> args;  // without the program name
    Expected settings;
    bool decompressMode;
    // As stored, with a separator at the end: "dir" becomes "dir/", while "out/" and "out\" stay
    // as they are and an empty argument becomes "/".
    std::string outputDirectory;
    // Index in the list with the program name at 0, so -3 -6 a gives 3. It can lie beyond the end:
    // a lone -o makes a list of two, yet gives 3, because the missing value is counted as taken.
    size_t firstFile;
};

// GoogleTest finds PrintTo through the namespace of the parameter type, so it has to stay beside
// ParseCase. Without it a failure would show the raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* out) { printArgs(c.args, out); }

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, FillsSettingsAndFindsFirstFile) {
    const ParseCase& c = GetParam();
    ParseResult result = parseCommandLine(withProgramName(c.args));
    // The message is evaluated only when the check fails, and then there is a failure to read
    // from.
    ASSERT_FALSE(result.failure) << result.failure->message;
    const CommandLine& line = result.commandLine;
    const CompressOptions& compression = line.settings.compression;
    EXPECT_EQ(compression.iterationLimit, c.settings.iterationLimit);
    // Compared exactly, without tolerance: the option must give the very double that the literal
    // in the case gives.
    EXPECT_EQ(compression.convergenceThreshold, c.settings.convergenceThreshold);
    EXPECT_EQ(compression.version, c.settings.version);
    EXPECT_EQ(line.settings.overwriteExisting, c.settings.overwriteExisting);
    EXPECT_EQ(compression.storeRawPalette, c.settings.storeRawPalette);
    // The setting says what is allowed and the case what is ruled out, hence the negation.
    EXPECT_EQ(!line.settings.expansion.dedicatedPathAllowed, c.settings.generalDecodingOnly);
    EXPECT_EQ(compression.skipVerification, c.settings.skipVerification);
    EXPECT_EQ(line.decompressMode, c.decompressMode);
    EXPECT_EQ(line.outputDirectory, c.outputDirectory);
    EXPECT_EQ(line.firstFile, c.firstFile);
}

// The largest 32-bit int, and also the default. Cutting 99999999999 to 32 bits would give
// 1215752191 instead, so that case tells saturation from wrapping; its file index of 3 shows that
// the value was consumed.
constexpr int noLimit = 2147483647;

// Clusters are worked through from left to right: in -48 the 4 sets 10.0 and the 8 then replaces
// it with 0.5. In -ot dir 5 a, the o takes index 2 and the t index 3, which leaves the file at 4.
// In -oo x the second o finds no value, so the directory stays "x/" and the index still moves on
// to 4.
INSTANTIATE_TEST_SUITE_P(
    Options, ParseTest,
    ::testing::Values(
        ParseCase{{"a"}, {}, false, "", 1},
        // Levels: each digit touches one of the two numbers; -6 resets nothing.
        ParseCase{{"-3", "-6", "a"}, {.convergenceThreshold = 50.0}, false, "", 3},
        ParseCase{{"-9", "-1", "a"}, {.iterationLimit = 1, .convergenceThreshold = 0.1}, false, "", 3},
        ParseCase{{"-48", "a"}, {.convergenceThreshold = 0.5}, false, "", 2},
        ParseCase{{"-75", "a"}, {.convergenceThreshold = 5.0}, false, "", 2},
        // The last option that sets a number wins, whether digit or value.
        ParseCase{{"-1", "-l", "7", "a"}, {.iterationLimit = 7}, false, "", 4},
        ParseCase{{"-l", "7", "-2", "a"}, {.iterationLimit = 5}, false, "", 4},
        ParseCase{{"-t", "0.25", "-4", "a"}, {.convergenceThreshold = 10.0}, false, "", 4},
        ParseCase{{"-3", "-T", "0.25", "a"}, {.convergenceThreshold = 0.25}, false, "", 4},
        // Values are read for their leading number; huge limits saturate.
        ParseCase{{"-t", "0.05", "-l", "3", "a"}, {.iterationLimit = 3, .convergenceThreshold = 0.05}, false, "", 5},
        ParseCase{
            {"-t", "1e-3x", "-L", "12abc", "a"}, {.iterationLimit = 12, .convergenceThreshold = 0.001}, false, "", 5},
        ParseCase{{"-l", "99999999999", "a"}, {.iterationLimit = noLimit}, false, "", 3},
        ParseCase{{"-l", "999999999999999999999999", "a"}, {.iterationLimit = noLimit}, false, "", 3},
        // Flags in clusters, in either case.
        ParseCase{{"-DfV", "a"}, {.overwriteExisting = true, .skipVerification = true}, true, "", 2},
        ParseCase{{"-d", "-f", "-v", "a"}, {.overwriteExisting = true, .skipVerification = true}, true, "", 4},
        ParseCase{{"-cNp", "a"},
                  {.version = FormatVersion::v1_0, .storeRawPalette = true, .generalDecodingOnly = true},
                  false,
                  "",
                  2},
        // --format and -c: the last one wins; the 1.x options stay set.
        ParseCase{{"--format=2.0", "-p9", "a"},
                  {.convergenceThreshold = 0.1, .version = FormatVersion::v2_0, .storeRawPalette = true},
                  false,
                  "",
                  3},
        ParseCase{{"--format", "2.0", "-c", "a"}, {.version = FormatVersion::v1_0}, false, "", 4},
        ParseCase{{"-c", "--format=1.1", "a"}, {}, false, "", 3},
        ParseCase{{"--format=2.1", "a"}, {.version = FormatVersion::v2_1}, false, "", 2},
        ParseCase{{"-", "a"}, {}, false, "", 2},
        // Value options in one cluster take the following arguments in turn;
        // a value may look like an option.
        ParseCase{{"-ot", "dir", "5", "a"}, {.convergenceThreshold = 5.0}, false, "dir/", 4},
        ParseCase{{"-O", "-x", "a"}, {}, false, "-x/", 3}, ParseCase{{"-o", "out/", "a"}, {}, false, "out/", 3},
        ParseCase{{"-o", "out\\", "a"}, {}, false, "out\\", 3}, ParseCase{{"-o", "", "a"}, {}, false, "/", 3},
        ParseCase{{"-o", "a", "-o", "b", "c"}, {}, false, "b/", 5},
        // Options end at the first argument without "-".
        ParseCase{{"a.bmp", "-v"}, {}, false, "", 1},
        // A value option at the end takes nothing and leaves no file index
        // inside the list, which is not "invalid filename.".
        ParseCase{{"-o"}, {}, false, "", 3}, ParseCase{{"-d", "-t"}, {}, true, "", 4},
        ParseCase{{"-oo", "x"}, {}, false, "x/", 4}));

struct RejectCase {
    std::vector<std::string> args;
    // Compared as a whole, line end included.
    std::string message;
};

void PrintTo(const RejectCase& c, std::ostream* out) { printArgs(c.args, out); }

class RejectTest : public ::testing::TestWithParam<RejectCase> {};

TEST_P(RejectTest, FailsWithCodeNine) {
    const RejectCase& c = GetParam();
    ParseResult result = parseCommandLine(withProgramName(c.args));
    // Stops here when parsing succeeded, since the lines below read from the failure.
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->message, c.message);
    EXPECT_EQ(result.failure->exitCode, 9);
    // What to clean up is looked up through the problem, separately from the message and exit code
    // above.
    EXPECT_EQ(failureEntry(result.failure->problem).cleanup, Cleanup::removeOutputs);
}

// "invalid filename." belongs to an index that lands exactly on the end of the list: -v makes a
// list of two and leaves the index at 2. For a bad option the message names the one character, so
// -vQ reports -Q. A value is judged as soon as it is read, which is why -t 0 is reported before
// the -x behind it. nan needs care: it is neither below nor equal to zero, so a plain test for
// value <= 0 would let it through.
INSTANTIATE_TEST_SUITE_P(
    Options, RejectTest,
    ::testing::Values(RejectCase{{"-v"}, std::string("invalid filename.\n")},
                      RejectCase{{"-o", "dir"}, std::string("invalid filename.\n")},
                      RejectCase{{"-"}, std::string("invalid filename.\n")},
                      RejectCase{{"-0", "a"}, "invalid option -0.\n"}, RejectCase{{"-x", "a"}, "invalid option -x.\n"},
                      RejectCase{{"-vQ", "a"}, "invalid option -Q.\n"}, RejectCase{{"--", "a"}, "invalid option --.\n"},
                      // Left to right: the first bad option is the one reported.
                      RejectCase{{"-x", "-0", "a"}, "invalid option -x.\n"},
                      RejectCase{{"-t", "0", "-x", "a"}, std::string("invalid -t value.\n")},
                      RejectCase{{"-t", "0", "a"}, std::string("invalid -t value.\n")},
                      RejectCase{{"-t", "-1", "a"}, std::string("invalid -t value.\n")},
                      RejectCase{{"-t", "abc", "a"}, std::string("invalid -t value.\n")},
                      RejectCase{{"-t", "nan", "a"}, std::string("invalid -t value.\n")},
                      RejectCase{{"-t", "", "a"}, std::string("invalid -t value.\n")},
                      RejectCase{{"-l", "0", "a"}, std::string("invalid -l value.\n")},
                      RejectCase{{"-l", "x", "a"}, std::string("invalid -l value.\n")},
                      RejectCase{{"-l", "-99999999999", "a"}, std::string("invalid -l value.\n")}));

TEST(WithExtension, AppendsUnlessTheLastFourCharactersMatchInAnyCase) {
    struct Case {
        const char* name;
        const char* extension;
        const char* expected;
    };
    // "bmp" has three characters and so cannot end in the extension, whereas "dir/.bmp" matches
    // although nothing but the extension follows the directory. "-v" is treated as a name like any
    // other here.
    const Case cases[] = {
        {"a", ".bmp", "a.bmp"},     {"a.bmp", ".bmp", "a.bmp"},     {"A.BMP", ".bmp", "A.BMP"},
        {"x.Qvz", ".qvz", "x.Qvz"}, {"a.qvz", ".bmp", "a.qvz.bmp"}, {"bmp", ".bmp", "bmp.bmp"},
        {"", ".qvz", ".qvz"},       {"-v", ".bmp", "-v.bmp"},       {"dir/.bmp", ".bmp", "dir/.bmp"},
    };
    for (const Case& c : cases) EXPECT_EQ(withExtension(c.name, c.extension), c.expected) << c.name;
}

// The mode decides which endings count. When compressing, .png and .gif are kept in any case and
// other names go by .bmp, so pic.jpg becomes pic.jpg.bmp. When decompressing only .qvz counts, and
// pic.png becomes pic.png.qvz. The dot is part of the match: "png" turns into png.bmp.
TEST(InputNameFor, TakesPngAndGifNamesAsGivenWhenCompressing) {
    struct Case {
        const char* argument;
        bool decompressMode;
        const char* expected;
    };
    const Case cases[] = {
        {"pic.png", false, "pic.png"}, {"PIC.Gif", false, "PIC.Gif"},     {"pic", false, "pic.bmp"},
        {"pic.bmp", false, "pic.bmp"}, {"pic.jpg", false, "pic.jpg.bmp"}, {"png", false, "png.bmp"},
        {".gif", false, ".gif"},       {"pic.png", true, "pic.png.qvz"},  {"pic.qvz", true, "pic.qvz"},
    };
    for (const Case& c : cases) EXPECT_EQ(inputNameFor(c.argument, c.decompressMode), c.expected) << c.argument;
}

}  // namespace
}  // namespace tesmar
