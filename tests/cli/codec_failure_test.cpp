// Compression and expansion jobs that fail, or that must leave exactly the
// right files, run through the binary: the report on standard error, the exit
// code and every file left in the directory.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "driver/temp_directory.h"
#include "support/directory_files.h"
#include "support/run_binary.h"

namespace tesmar {
namespace {

using testing::DirectoryFiles;
using testing::filesIn;
using testing::readFile;
using testing::runBinary;
using testing::TempDirectory;

std::string shared(const std::string& relative) { return readFile(TESMAR_SHARED_DIR "/" + relative); }

const std::string goldenBmp = readFile(TESMAR_TEST_DATA_DIR "/golden_24x10.bmp");
const std::string goldenQvz = readFile(TESMAR_TEST_DATA_DIR "/golden_24x10.qvz");
// Header and table intact, but the rows (120 bytes) cannot all be in the file.
const std::string rowsCutShort = goldenBmp.substr(0, 100);
const std::string goldenAnnouncement = "24 x 10   16 color (1.1-format)\n";
const std::string invalidBmp = "invalid BMP file.\n";

struct JobCase {
    std::string name;
    std::vector<std::string> args;
    DirectoryFiles before;
    std::string report;  // the whole of standard error, or its end
    bool reportIsEnd;
    int exitCode;
    DirectoryFiles after;  // every file in the directory afterwards
};

void PrintTo(const JobCase& c, std::ostream* out) { *out << c.name; }

class CodecJob : public ::testing::TestWithParam<JobCase> {};

TEST_P(CodecJob, LeavesTheReportAndFilesGiven) {
    const JobCase& c = GetParam();
    TempDirectory dir;
    testing::writeFiles(dir.path(), c.before);
    const testing::BinaryRun run = runBinary(dir.path().string(), c.args);
    EXPECT_EQ(run.exitCode(), c.exitCode);
    if (c.reportIsEnd) {
        EXPECT_TRUE(run.standardError.ends_with(c.report)) << run.standardError;
    } else {
        EXPECT_EQ(run.standardError, c.report);
    }
    const DirectoryFiles left = filesIn(dir.path());
    EXPECT_EQ(left.size(), c.after.size());
    for (const auto& [name, content] : c.after) {
        ASSERT_TRUE(left.count(name)) << name << " missing";
        EXPECT_TRUE(left.at(name) == content) << name << " has other content";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Compression, CodecJob,
    ::testing::Values(
        JobCase{"ExistingOutputIsKept",
                {"x"},
                {{"x.bmp", goldenBmp}, {"x.qvz", "old"}},
                "x.bmp => x.qvz  :   " + goldenAnnouncement + "QVZ file x.qvz already exist.\n",
                false,
                9,
                {{"x.bmp", goldenBmp}, {"x.qvz", "old"}}},
        JobCase{"ExistingOutputIsReplacedWithOverwrite",
                {"-f", "x"},
                {{"x.bmp", goldenBmp}, {"x.qvz", "old"}},
                "\n===== verifying =====\n   0 .......... \ncomplete.\n",
                true,
                0,
                {{"x.bmp", goldenBmp}, {"x.qvz", goldenQvz}}},
        // -v: the encoding progress runs straight into the completion.
        JobCase{"SkippedVerification",
                {"-v", "x"},
                {{"x.bmp", goldenBmp}},
                "\n===== encoding =====\n   0 .......... \ncomplete.\n",
                true,
                0,
                {{"x.bmp", goldenBmp}, {"x.qvz", goldenQvz}}},
        // The records go to a freshly created file of a unique name: a file
        // left under the old fixed name is neither used nor removed.
        JobCase{"StaleTemporaryFileIsLeftAlone",
                {"x"},
                {{"x.bmp", goldenBmp}, {"qv)temp(.tmp", "stale"}},
                "\ncomplete.\n",
                true,
                0,
                {{"x.bmp", goldenBmp}, {"x.qvz", goldenQvz}, {"qv)temp(.tmp", "stale"}}},
        // Header failures come before the output is touched, -f or not.
        JobCase{"NotABmpKeepsTheExistingOutput",
                {"-f", "x"},
                {{"x.bmp", "GIF89a" + std::string(40, '\0')}, {"x.qvz", "old"}},
                invalidBmp,
                false,
                9,
                {{"x.bmp", "GIF89a" + std::string(40, '\0')}, {"x.qvz", "old"}}},
        JobCase{"HeaderCutShort",
                {"x"},
                {{"x.bmp", shared("corpus/bmpsuite/derived/pal8-37bytes.bmp")}},
                invalidBmp,
                false,
                9,
                {{"x.bmp", shared("corpus/bmpsuite/derived/pal8-37bytes.bmp")}}},
        JobCase{"RunLengthEncoded",
                {"x"},
                {{"x.bmp", shared("corpus/bmpsuite/g/pal8rle.bmp")}},
                "no support BMP format.\n",
                false,
                9,
                {{"x.bmp", shared("corpus/bmpsuite/g/pal8rle.bmp")}}},
        JobCase{"TooWide",
                {"x"},
                {{"x.bmp", shared("corpus/bmpsuite/derived/pal8-width4096.bmp")}},
                "too large BMP file.\n",
                false,
                9,
                {{"x.bmp", shared("corpus/bmpsuite/derived/pal8-width4096.bmp")}}},
        // The palette is coded before the rows fail: the partial output goes.
        JobCase{"RowsCutShortLeaveNoOutput",
                {"x"},
                {{"x.bmp", rowsCutShort}},
                "x.bmp => x.qvz  :   " + goldenAnnouncement + "palette    2.00  <   48.00\n" + invalidBmp,
                false,
                9,
                {{"x.bmp", rowsCutShort}}},
        // With -f the old output is deleted before the new one is made, so a
        // later failure leaves neither.
        JobCase{"OverwriteThenRowsCutShortLeaveNoOutput",
                {"-f", "x"},
                {{"x.bmp", rowsCutShort}, {"x.qvz", "old"}},
                "x.bmp => x.qvz  :   " + goldenAnnouncement + "palette    2.00  <   48.00\n" + invalidBmp,
                false,
                9,
                {{"x.bmp", rowsCutShort}}},
        JobCase{"SuiteFileWithRowsCutShort",
                {"-c", "x"},
                {{"x.bmp", shared("corpus/bmpsuite/derived/pal8-cutpixels.bmp")}},
                "x.bmp => x.qvz  :   127 x 64   256 color (1.0-format)\npalette    2.00  <  768.00\n" + invalidBmp,
                false,
                9,
                {{"x.bmp", shared("corpus/bmpsuite/derived/pal8-cutpixels.bmp")}}},
        // The first output stays, the second's partial output is removed and
        // the third job never starts.
        JobCase{"SecondOfThreeFails",
                {"a", "b", "c"},
                {{"a.bmp", goldenBmp}, {"b.bmp", rowsCutShort}, {"c.bmp", goldenBmp}},
                "\ncomplete.\nb.bmp => b.qvz  :   " + goldenAnnouncement + "palette    2.00  <   48.00\n" + invalidBmp,
                true,
                9,
                {{"a.bmp", goldenBmp}, {"a.qvz", goldenQvz}, {"b.bmp", rowsCutShort}, {"c.bmp", goldenBmp}}}),
    [](const ::testing::TestParamInfo<JobCase>& run) { return run.param.name; });

// Damaged files: data that ends early fails with code 3 once the reader runs
// four bytes past the end; the partial BMP is removed.
INSTANTIATE_TEST_SUITE_P(
    Expansion, CodecJob,
    ::testing::Values(JobCase{"StreamCutShort",
                              {"-d", "x"},
                              {{"x.qvz", goldenQvz.substr(0, 40)}},
                              "x.qvz => x.bmp  :   " + goldenAnnouncement + "invalid QVZ file.\n",
                              false,
                              3,
                              {{"x.qvz", goldenQvz.substr(0, 40)}}},
                      JobCase{"GeneralPathStreamCutShort",
                              {"-d", "-n", "x"},
                              {{"x.qvz", goldenQvz.substr(0, 60)}},
                              "invalid QVZ file.\n",
                              true,
                              3,
                              {{"x.qvz", goldenQvz.substr(0, 60)}}}),
    [](const ::testing::TestParamInfo<JobCase>& run) { return run.param.name; });

// Each run makes its own temporary record file, so two compressions in one
// directory at the same time cannot disturb each other.
TEST(CodecJobs, TwoRunsInOneDirectoryAtOnceBothSucceed) {
    const std::string image = shared("corpus/images/jumpnbump_topsy.bmp");
    const std::string expected = shared("vectors/default/jumpnbump_topsy.qvz");
    TempDirectory dir;
    testing::writeFiles(dir.path(), {{"a.bmp", image}, {"b.bmp", image}});
    testing::BinaryRun first;
    testing::BinaryRun second;
    std::thread other([&] { second = runBinary(dir.path().string(), {"b"}); });
    first = runBinary(dir.path().string(), {"a"});
    other.join();
    EXPECT_EQ(first.exitCode(), 0) << first.standardError;
    EXPECT_EQ(second.exitCode(), 0) << second.standardError;
    const DirectoryFiles left = filesIn(dir.path());
    EXPECT_EQ(left.size(), 4u);  // no temporary file stays
    EXPECT_TRUE(left.count("a.qvz") && left.at("a.qvz") == expected);
    EXPECT_TRUE(left.count("b.qvz") && left.at("b.qvz") == expected);
}

}  // namespace
}  // namespace tesmar
