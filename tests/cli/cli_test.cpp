// Golden command-line cases: each runs the real tesmar binary in a fresh
// directory and checks its standard error byte for byte, its exit code, that
// standard output stays empty, and every file left behind with its content.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "common/messages.h"
#include "driver/temp_directory.h"
#include "support/run_binary.h"

namespace tesmar {
namespace {

using testing::BinaryRun;
using testing::Interrupt;
using testing::readFile;
using testing::runBinary;
using testing::TempDirectory;
using testing::writeFile;

// A path relative to the case's directory; one ending in "/" is a directory
// (its content is ignored).
struct Entry {
    std::string path;
    std::string content;
};

struct CliCase {
    std::string name;
    std::vector<std::string> args;
    std::vector<Entry> before;
    std::string expectedStderr;
    int exitCode;
    std::vector<Entry> after;  // the complete contents of the directory afterwards
    long fileSizeLimit = -1;   // bytes, RLIMIT_FSIZE of the run; -1 for none
};

void PrintTo(const CliCase& c, std::ostream* out) {
    *out << "tesmar";
    for (const std::string& arg : c.args) *out << " '" << arg << "'";
}

std::map<std::string, std::string> listing(const std::filesystem::path& root) {
    std::map<std::string, std::string> entries;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        std::string relative = std::filesystem::relative(item.path(), root).string();
        if (item.is_directory()) {
            entries[relative + "/"] = "";
        } else {
            entries[relative] = readFile(item.path().string());
        }
    }
    return entries;
}

std::map<std::string, std::string> expectedListing(const std::vector<Entry>& entries) {
    std::map<std::string, std::string> result;
    for (const Entry& entry : entries) {
        result[entry.path] = entry.path.ends_with('/') ? "" : entry.content;
        // Parents of a nested entry are listed too.
        for (size_t slash = entry.path.find('/'); slash != std::string::npos && slash + 1 < entry.path.size();
             slash = entry.path.find('/', slash + 1)) {
            result[entry.path.substr(0, slash + 1)] = "";
        }
    }
    return result;
}

class CliTest : public ::testing::TestWithParam<CliCase> {};

TEST_P(CliTest, Run) {
    const CliCase& c = GetParam();
    TempDirectory dir;
    for (const Entry& entry : c.before) {
        std::filesystem::path path = dir.path() / entry.path;
        std::filesystem::create_directories(entry.path.ends_with('/') ? path : path.parent_path());
        if (!entry.path.ends_with('/')) writeFile(path.string(), entry.content);
    }

    BinaryRun result = runBinary(dir.path().string(), c.args, c.fileSizeLimit);

    ASSERT_TRUE(WIFEXITED(result.status)) << "wait status " << result.status;
    EXPECT_EQ(WEXITSTATUS(result.status), c.exitCode);
    EXPECT_EQ(result.standardError, c.expectedStderr);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(listing(dir.path()), expectedListing(c.after));
}

std::string caseName(const ::testing::TestParamInfo<CliCase>& info) { return info.param.name; }

const std::string usage =
    std::string(msg::usageIntro) + std::string(msg::usageCompression) + std::string(msg::usageExpansion);
const std::string bmpNotFound("input BMP file not found.\n");
const std::string qvzNotFound("input QVZ file not found.\n");
const std::string invalidThreshold("invalid -t value.\n");
const std::string invalidLimit("invalid -l value.\n");

std::string shared(const std::string& relative) { return readFile(std::string(TESMAR_SHARED_DIR) + "/" + relative); }

// A corpus image as the BMP writer rebuilds it: the horizontal resolution
// field holds the colour table's size in bytes, the vertical one 4000.
std::string rewrittenBmp(const std::string& name, uint32_t colours) {
    std::string bytes = shared("corpus/images/" + name);
    if (bytes.size() < 46) return bytes;  // missing image: the case fails on its input instead
    auto put32 = [&](size_t at, uint32_t value) {
        for (int k = 0; k < 4; ++k) bytes[at + size_t(k)] = char((value >> (8 * k)) & 0xFF);
    };
    put32(38, 4 * colours);
    put32(42, 4000);
    return bytes;
}

std::string replaceFirst(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

const std::string tileBmp = shared("corpus/images/xshisen_tile.bmp");
const std::string tileQvz = shared("vectors/default/xshisen_tile.qvz");
const std::string tileCompressReport = shared("vectors/default/xshisen_tile.compress.stderr");
const std::string tileExpandReport = shared("vectors/default/xshisen_tile.expand.stderr");
const std::string tileExpanded = rewrittenBmp("xshisen_tile.bmp", 16);
const std::string barQvz = shared("vectors/default/frozenbubble_highlight.qvz");

// Cases that end before any compression or decoding starts.
INSTANTIATE_TEST_SUITE_P(
    Driver, CliTest,
    ::testing::Values(
        CliCase{"NoArgumentsPrintsUsage", {}, {}, usage, 1, {}},
        CliCase{"OptionsOnlyIsInvalidFilename", {"-v"}, {}, "invalid filename.\n", 9, {}},
        CliCase{"ValueOptionLastFindsNoBmp", {"-o"}, {}, bmpNotFound, 9, {}},
        CliCase{"ValueOptionLastFindsNoQvz", {"-d", "-t"}, {}, qvzNotFound, 9, {}},
        CliCase{"NoFileExists", {"-d", "a", "b.qvz", "c"}, {{"a.bmp", "x"}}, qvzNotFound, 9, {{"a.bmp", "x"}}},
        // A bad option stops the run before any file is touched.
        CliCase{"DigitZeroIsInvalid", {"-0", "a"}, {{"a.bmp", "BM"}}, "invalid option -0.\n", 9, {{"a.bmp", "BM"}}},
        CliCase{"UnknownLetterIsInvalid", {"-x", "a"}, {{"a.bmp", "BM"}}, "invalid option -x.\n", 9, {{"a.bmp", "BM"}}},
        CliCase{"ThresholdZero", {"-t", "0", "a"}, {}, invalidThreshold, 9, {}},
        CliCase{"ThresholdNegativeIsAValueNotAnOption", {"-t", "-1", "a"}, {}, invalidThreshold, 9, {}},
        CliCase{"ThresholdNotANumber", {"-t", "abc", "a"}, {}, invalidThreshold, 9, {}},
        CliCase{"ThresholdNan", {"-t", "nan", "a"}, {}, invalidThreshold, 9, {}},
        CliCase{"LimitZero", {"-l", "0", "a"}, {}, invalidLimit, 9, {}},
        CliCase{"LimitNotANumber", {"-l", "x", "a"}, {}, invalidLimit, 9, {}},
        CliCase{"SmallThresholdAndLimitAccepted", {"-t", "0.05", "-l", "3", "a"}, {}, bmpNotFound, 9, {}},
        // Expansion jobs that stop at the existing output: they show which
        // input was taken and what its output is called.
        CliCase{"ExistingOutputIsKept",
                {"-d", "x"},
                {{"x.qvz", "data"}, {"x.bmp", "old"}},
                "BMP file x.bmp already exist.\n",
                9,
                {{"x.qvz", "data"}, {"x.bmp", "old"}}},
        CliCase{"MissingInputsAreSkippedSilently",
                {"-d", "a", "b"},
                {{"b.qvz", "data"}, {"b.bmp", "old"}},
                "BMP file b.bmp already exist.\n",
                9,
                {{"b.qvz", "data"}, {"b.bmp", "old"}}},
        CliCase{"ArgumentAfterAFileIsAFile",
                {"-d", "a.qvz", "-v"},
                {{"-v.qvz", "data"}, {"-v.bmp", "old"}},
                "BMP file -v.bmp already exist.\n",
                9,
                {{"-v.qvz", "data"}, {"-v.bmp", "old"}}},
        CliCase{"UpperCaseExtensionIsKept",
                {"-d", "X.QVZ"},
                {{"X.QVZ", "data"}, {"X.bmp", "old"}},
                "BMP file X.bmp already exist.\n",
                9,
                {{"X.QVZ", "data"}, {"X.bmp", "old"}}},
        CliCase{"OutputNextToTheInput",
                {"-d", "dir/x"},
                {{"dir/x.qvz", "data"}, {"dir/x.bmp", "old"}},
                "BMP file dir/x.bmp already exist.\n",
                9,
                {{"dir/x.qvz", "data"}, {"dir/x.bmp", "old"}}},
        CliCase{"OutputDirectoryGetsASlash",
                {"-d", "-o", "out", "a"},
                {{"a.qvz", "data"}, {"out/a.bmp", "old"}},
                "BMP file out/a.bmp already exist.\n",
                9,
                {{"a.qvz", "data"}, {"out/a.bmp", "old"}}},
        CliCase{"OutputDirectoryWithSlashGetsNoOther",
                {"-d", "-o", "out/", "a"},
                {{"a.qvz", "data"}, {"out/a.bmp", "old"}},
                "BMP file out/a.bmp already exist.\n",
                9,
                {{"a.qvz", "data"}, {"out/a.bmp", "old"}}},
        CliCase{"OutputDirectoryWithBackslashGetsNoSlash",
                {"-d", "-o", "out\\", "a"},
                {{"a.qvz", "data"}, {"out\\a.bmp", "old"}},
                "BMP file out\\a.bmp already exist.\n",
                9,
                {{"a.qvz", "data"}, {"out\\a.bmp", "old"}}},
        CliCase{"OutputDirectoryTakesTheBaseNameAfterABackslash",
                {"-d", "-o", "out", "dir\\x"},
                {{"dir\\x.qvz", "data"}, {"out/x.bmp", "old"}},
                "BMP file out/x.bmp already exist.\n",
                9,
                {{"dir\\x.qvz", "data"}, {"out/x.bmp", "old"}}},
        CliCase{"OptionsOfTheOtherModeAreAccepted",
                {"-d", "-9", "-cpv", "-l", "4", "x"},
                {{"x.qvz", "data"}, {"x.bmp", "old"}},
                "BMP file x.bmp already exist.\n",
                9,
                {{"x.qvz", "data"}, {"x.bmp", "old"}}},
        // Files that are directories.
        CliCase{"InputDirectoryRemovesTheNewOutput",
                {"-d", "x"},
                {{"x.qvz/", ""}},
                "QVZ file x.qvz cannot open.\n",
                9,
                {{"x.qvz/", ""}}},
        CliCase{"InputDirectoryWithOverwriteRemovesTheTruncatedOutput",
                {"-d", "-f", "x"},
                {{"x.qvz/", ""}, {"x.bmp", "old"}},
                "QVZ file x.qvz cannot open.\n",
                9,
                {{"x.qvz/", ""}}},
        CliCase{"OutputDirectoryExists",
                {"-d", "x"},
                {{"x.qvz", "data"}, {"x.bmp/", ""}},
                "BMP file x.bmp already exist.\n",
                9,
                {{"x.qvz", "data"}, {"x.bmp/", ""}}},
        CliCase{"OutputDirectoryCannotBeOverwritten",
                {"-d", "-f", "x"},
                {{"x.qvz", "data"}, {"x.bmp/", ""}},
                "BMP file x.bmp cannot open.\n",
                9,
                {{"x.qvz", "data"}, {"x.bmp/", ""}}}),
    caseName);

// Whole jobs on small corpus images, with the reference reports.
INSTANTIATE_TEST_SUITE_P(
    Jobs, CliTest,
    ::testing::Values(
        CliCase{"MissingFirstArgumentThenCompression",
                {"a", "xshisen_tile"},
                {{"xshisen_tile.bmp", tileBmp}},
                tileCompressReport,
                0,
                {{"xshisen_tile.bmp", tileBmp}, {"xshisen_tile.qvz", tileQvz}}},
        CliCase{"CompressionIntoOutputDirectory",
                {"-o", "out", "xshisen_tile.bmp"},
                {{"xshisen_tile.bmp", tileBmp}, {"out/", ""}},
                replaceFirst(tileCompressReport, "=> xshisen_tile.qvz", "=> out/xshisen_tile.qvz"),
                0,
                {{"xshisen_tile.bmp", tileBmp}, {"out/xshisen_tile.qvz", tileQvz}}},
        CliCase{"Expansion",
                {"-d", "xshisen_tile"},
                {{"xshisen_tile.qvz", tileQvz}},
                tileExpandReport,
                0,
                {{"xshisen_tile.qvz", tileQvz}, {"xshisen_tile.bmp", tileExpanded}}},
        // Without the magic the file is "invalid QVZ file." with code 2,
        // after the job's line was opened; the output that -f truncated is
        // removed.
        CliCase{"OverwriteThenUndecodableInput",
                {"-d", "-f", "x"},
                {{"x.qvz", "no magic here"}, {"x.bmp", "old"}},
                "x.qvz => x.bmp  :   invalid QVZ file.\n",
                2,
                {{"x.qvz", "no magic here"}}},
        // The first output stays, the second's is removed, the third file is
        // never started.
        CliCase{"SecondOfThreeFails",
                {"-d", "xshisen_tile", "bad", "bar"},
                {{"xshisen_tile.qvz", tileQvz}, {"bad.qvz", "garbage"}, {"bar.qvz", barQvz}},
                tileExpandReport + "bad.qvz => bad.bmp  :   invalid QVZ file.\n",
                2,
                {{"xshisen_tile.qvz", tileQvz},
                 {"xshisen_tile.bmp", tileExpanded},
                 {"bad.qvz", "garbage"},
                 {"bar.qvz", barQvz}}},
        // A file-size limit must surface as a failed write, not kill the run.
        CliCase{"WriteBeyondTheFileSizeLimitIsDiskFull",
                {"-d", "xshisen_tile"},
                {{"xshisen_tile.qvz", tileQvz}},
                replaceFirst(tileExpandReport, std::string(msg::complete), std::string("disk full.\n")),
                9,
                {{"xshisen_tile.qvz", tileQvz}},
                1024}),
    caseName);

struct InterruptCase {
    std::string name;
    std::vector<std::string> args;
    std::string image;   // corpus or vector file copied in under its base name
    std::string after;   // the report text after which the signal is sent
    int signal;
};

void PrintTo(const InterruptCase& c, std::ostream* out) { *out << c.name; }

class InterruptTest : public ::testing::TestWithParam<InterruptCase> {};

// The job is stopped in the middle: the report ends on a new line with the
// termination message, and the partial output and the temporary file are
// gone.
TEST_P(InterruptTest, RemovesPartialFilesAndExitsWithOne) {
    const InterruptCase& c = GetParam();
    TempDirectory dir;
    std::string input = std::filesystem::path(c.image).filename().string();
    std::string content = shared(c.image);
    writeFile(dir.file(input), content);
    Interrupt interrupt{c.after, c.signal};

    BinaryRun result = runBinary(dir.path().string(), c.args, -1, &interrupt);

    ASSERT_TRUE(WIFEXITED(result.status)) << "wait status " << result.status;
    EXPECT_EQ(WEXITSTATUS(result.status), 1);
    EXPECT_TRUE(result.standardError.ends_with(msg::terminated)) << result.standardError;
    EXPECT_EQ(listing(dir.path()), expectedListing({{input, content}}));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, InterruptTest,
    ::testing::Values(InterruptCase{"CompressionDuringModelPass",
                                    {"angband_tiles"},
                                    "corpus/images/angband_tiles.bmp",
                                    "===== creating Markov model =====\n   0 .",
                                    SIGINT},
                      InterruptCase{"ExpansionWhileDecoding",
                                    {"-d", "angband_tiles"},
                                    "vectors/default/angband_tiles.qvz",
                                    "256 color (1.1-format)\n   0 .",
                                    SIGTERM}),
    [](const ::testing::TestParamInfo<InterruptCase>& run) { return run.param.name; });

}  // namespace
}  // namespace tesmar
