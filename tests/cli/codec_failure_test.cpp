// Compression and expansion jobs that fail, or that must leave exactly the
// right files, run through the binary: the report on standard error, the exit
// code and every file left in the directory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/cli_case.h"
#include "support/library_file.h"
#include "support/test_data.h"

namespace tesmar::testing {
namespace {

const std::string goldenBmp = dataFile("golden_24x10.bmp");
const std::string goldenQvz = dataFile("golden_24x10.qvz");
// The whole report of "tesmar golden_24x10.bmp" and of "tesmar -v golden_24x10.bmp".
const std::string goldenReport = dataFile("golden_24x10.compress.stderr");
const std::string goldenReportUnverified = dataFile("golden_24x10.noverify.stderr");
// Header and table intact, but the rows (120 bytes) cannot all be in the file.
const std::string rowsCutShort = goldenBmp.substr(0, 100);
const std::string goldenAnnouncement = "24 x 10   16 color (1.1-format)\n";
const std::string invalidBmp = "invalid BMP file.\n";

INSTANTIATE_TEST_SUITE_P(
    CompressionJobs, CliTest,
    ::testing::Values(
        CliCase{"ExistingOutputIsKept",
                {"x"},
                {{"x.bmp", goldenBmp}, {"x.qvz", "old"}},
                "x.bmp => x.qvz  :   " + goldenAnnouncement + "QVZ file x.qvz already exist.\n",
                9,
                {{"x.bmp", goldenBmp}, {"x.qvz", "old"}}},
        CliCase{"ExistingOutputIsReplacedWithOverwrite",
                {"-f", "golden_24x10"},
                {{"golden_24x10.bmp", goldenBmp}, {"golden_24x10.qvz", "old"}},
                goldenReport,
                0,
                {{"golden_24x10.bmp", goldenBmp}, {"golden_24x10.qvz", goldenQvz}}},
        // -v: the encoding progress runs straight into the completion.
        CliCase{"SkippedVerification",
                {"-v", "golden_24x10"},
                {{"golden_24x10.bmp", goldenBmp}},
                goldenReportUnverified,
                0,
                {{"golden_24x10.bmp", goldenBmp}, {"golden_24x10.qvz", goldenQvz}}},
        // The records go to a freshly created file of a unique name: a file
        // left under the old fixed name is neither used nor removed.
        CliCase{"StaleTemporaryFileIsLeftAlone",
                {"golden_24x10"},
                {{"golden_24x10.bmp", goldenBmp}, {"qv)temp(.tmp", "stale"}},
                goldenReport,
                0,
                {{"golden_24x10.bmp", goldenBmp}, {"golden_24x10.qvz", goldenQvz}, {"qv)temp(.tmp", "stale"}}},
        // Header failures come before the output is touched, -f or not.
        CliCase{"NotABmpKeepsTheExistingOutput",
                {"-f", "x"},
                {{"x.bmp", "PK\x03\x04" + std::string(40, '\0')}, {"x.qvz", "old"}},
                invalidBmp,
                9,
                {{"x.bmp", "PK\x03\x04" + std::string(40, '\0')}, {"x.qvz", "old"}}},
        // The kind is the signature's, whatever the name says.
        CliCase{"GifSignatureUnderABmpNameIsReadAsGif",
                {"-f", "x"},
                {{"x.bmp", "GIF89a" + std::string(40, '\0')}, {"x.qvz", "old"}},
                "x.bmp: invalid GIF file.\n",
                9,
                {{"x.bmp", "GIF89a" + std::string(40, '\0')}, {"x.qvz", "old"}}},
        CliCase{"HeaderCutShort",
                {"x"},
                {{"x.bmp", dataFile("corpus/bmpsuite/derived/pal8-37bytes.bmp")}},
                invalidBmp,
                9,
                {{"x.bmp", dataFile("corpus/bmpsuite/derived/pal8-37bytes.bmp")}}},
        CliCase{"RunLengthEncoded",
                {"x"},
                {{"x.bmp", dataFile("corpus/bmpsuite/g/pal8rle.bmp")}},
                "no support BMP format.\n",
                9,
                {{"x.bmp", dataFile("corpus/bmpsuite/g/pal8rle.bmp")}}},
        CliCase{"TooWide",
                {"x"},
                {{"x.bmp", dataFile("corpus/bmpsuite/derived/pal8-width4096.bmp")}},
                "too large BMP file.\n",
                9,
                {{"x.bmp", dataFile("corpus/bmpsuite/derived/pal8-width4096.bmp")}}},
        // The palette is coded before the rows fail: the partial output goes.
        CliCase{"RowsCutShortLeaveNoOutput",
                {"x"},
                {{"x.bmp", rowsCutShort}},
                "x.bmp => x.qvz  :   " + goldenAnnouncement + "palette    2.00  <   48.00\n" + invalidBmp,
                9,
                {{"x.bmp", rowsCutShort}}},
        // With -f the old output is replaced only by a complete new one, so
        // a later failure leaves it as it was.
        CliCase{"OverwriteThenRowsCutShortKeepTheOldOutput",
                {"-f", "x"},
                {{"x.bmp", rowsCutShort}, {"x.qvz", "old"}},
                "x.bmp => x.qvz  :   " + goldenAnnouncement + "palette    2.00  <   48.00\n" + invalidBmp,
                9,
                {{"x.bmp", rowsCutShort}, {"x.qvz", "old"}}},
        CliCase{"SuiteFileWithRowsCutShort",
                {"-c", "x"},
                {{"x.bmp", dataFile("corpus/bmpsuite/derived/pal8-cutpixels.bmp")}},
                "x.bmp => x.qvz  :   127 x 64   256 color (1.0-format)\npalette    2.00  <  768.00\n" + invalidBmp,
                9,
                {{"x.bmp", dataFile("corpus/bmpsuite/derived/pal8-cutpixels.bmp")}}},
        // The first output stays, the second's partial output is removed and
        // the third job never starts.
        CliCase{
            "SecondOfThreeFails",
            {"golden_24x10", "b", "c"},
            {{"golden_24x10.bmp", goldenBmp}, {"b.bmp", rowsCutShort}, {"c.bmp", goldenBmp}},
            goldenReport + "b.bmp => b.qvz  :   " + goldenAnnouncement + "palette    2.00  <   48.00\n" + invalidBmp,
            9,
            {{"golden_24x10.bmp", goldenBmp},
             {"golden_24x10.qvz", goldenQvz},
             {"b.bmp", rowsCutShort},
             {"c.bmp", goldenBmp}}}),
    cliCaseName);

// Damaged files: data that ends early fails with code 3 once the reader runs
// four bytes past the end; the partial BMP is removed.
INSTANTIATE_TEST_SUITE_P(ExpansionJobs, CliTest,
                         ::testing::Values(CliCase{"StreamCutShort",
                                                   {"-d", "x"},
                                                   {{"x.qvz", goldenQvz.substr(0, 40)}},
                                                   "x.qvz => x.bmp  :   " + goldenAnnouncement + "invalid QVZ file.\n",
                                                   3,
                                                   {{"x.qvz", goldenQvz.substr(0, 40)}}},
                                           CliCase{"GeneralPathStreamCutShort",
                                                   {"-d", "-n", "x"},
                                                   {{"x.qvz", goldenQvz.substr(0, 60)}},
                                                   "x.qvz => x.bmp  :   " + goldenAnnouncement + "invalid QVZ file.\n",
                                                   3,
                                                   {{"x.qvz", goldenQvz.substr(0, 60)}}}),
                         cliCaseName);

// Damaged 2.0 files. The header's fields are whole bits of the stream
// (uniform values over powers of two at the coder's full range): bytes 2..3
// and the top nibble of 4 hold the width, then the height, and the top three
// bits of byte 5 the marker 1, 1, 0.
const std::string goldenFormat2 = libraryQvz(goldenBmp, {.format = FormatVersion::v2_0});
const std::string format2Announcement = "x.qvz => x.bmp  :   24 x 10   16 color (2.0-format)\n";

std::string flipped(std::string bytes, const std::vector<std::pair<size_t, uint8_t>>& bits) {
    for (auto [at, mask] : bits) bytes[at] = char(uint8_t(bytes[at]) ^ mask);
    return bytes;
}
const std::string format2WidthZero = flipped(goldenFormat2, {{2, 0x01}, {3, 0x80}});  // width 24 -> 0
const std::string format2UnknownMarker = flipped(goldenFormat2, {{5, 0x60}});         // 1, 0, 1

INSTANTIATE_TEST_SUITE_P(Format2ExpansionJobs, CliTest,
                         ::testing::Values(CliCase{"HeaderCutShort",
                                                   {"-d", "x"},
                                                   {{"x.qvz", goldenFormat2.substr(0, 4)}},
                                                   "x.qvz => x.bmp  :   invalid QVZ file.\n",
                                                   3,
                                                   {{"x.qvz", goldenFormat2.substr(0, 4)}}},
                                           CliCase{"PaletteCutShort",
                                                   {"-d", "x"},
                                                   {{"x.qvz", goldenFormat2.substr(0, 10)}},
                                                   format2Announcement + "invalid QVZ file.\n",
                                                   3,
                                                   {{"x.qvz", goldenFormat2.substr(0, 10)}}},
                                           // The output -f was to replace stays.
                                           CliCase{"OverwriteThenCutShort",
                                                   {"-d", "-f", "x"},
                                                   {{"x.qvz", goldenFormat2.substr(0, 10)}, {"x.bmp", "old"}},
                                                   format2Announcement + "invalid QVZ file.\n",
                                                   3,
                                                   {{"x.qvz", goldenFormat2.substr(0, 10)}, {"x.bmp", "old"}}},
                                           CliCase{"WidthZero",
                                                   {"-d", "x"},
                                                   {{"x.qvz", format2WidthZero}},
                                                   "x.qvz => x.bmp  :   invalid QVZ file.\n",
                                                   9,
                                                   {{"x.qvz", format2WidthZero}}},
                                           CliCase{"UnknownVersionMarker",
                                                   {"-d", "x"},
                                                   {{"x.qvz", format2UnknownMarker}},
                                                   "x.qvz => x.bmp  :   no support QVZ format.\n",
                                                   9,
                                                   {{"x.qvz", format2UnknownMarker}}}),
                         cliCaseName);

// Every cut and every flipped bit of a small 2.0 file ends as a clean run: a
// complete BMP file, or one of the damaged-file failures with its code and no
// output left. 2.0 has no check value, so much damage past the header
// decodes into another image; what matters here is that none crashes, hangs
// or leaves a partial file.
RunOptions limitedTo(int seconds) {
    RunOptions options;
    options.timeoutSeconds = seconds;
    return options;
}

TEST(Format2DamagedFiles, EveryCutAndFlippedBitEndsCleanly) {
    std::vector<std::string> damaged;
    for (size_t length = 0; length < goldenFormat2.size(); ++length) damaged.push_back(goldenFormat2.substr(0, length));
    for (size_t at = 2; at < goldenFormat2.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) damaged.push_back(flipped(goldenFormat2, {{at, uint8_t(1 << bit)}}));
    }
    int decoded = 0;
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "damaged file " << i << " of " << damaged.size());
        TempDirectory dir;
        create(dir.path(), {{"x.qvz", damaged[i]}});
        const BinaryRun run = runBinary(dir.path(), {"-d", "x"}, limitedTo(20));
        if (run.exitedWith(0)) {
            ++decoded;
            EXPECT_TRUE(run.standardError.ends_with("\ncomplete.\n")) << ::testing::PrintToString(run);
            EXPECT_EQ(listing(dir.path()).size(), 2u);
            const std::string bmp = readFile(dir.file("x.bmp"));
            EXPECT_NO_THROW(readBmp(std::span(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size())));
            continue;
        }
        const std::string& error = run.standardError;
        const bool clean = damaged[i].size() < 2
                               ? error.ends_with("invalid QVZ file.\n") && run.exitedWith(2)
                               : (error.ends_with("invalid QVZ file.\n") && (run.exitedWith(3) || run.exitedWith(9))) ||
                                     (error.ends_with("no support QVZ format.\n") && run.exitedWith(9));
        EXPECT_TRUE(clean) << ::testing::PrintToString(run);
        EXPECT_EQ(listing(dir.path()), (Listing{{"x.qvz", damaged[i]}}));
    }
    std::printf("%d of %zu damaged 2.0 files decoded into an image\n", decoded, damaged.size());
}

// Each run makes its own temporary record file, so two compressions in one
// directory at the same time cannot disturb each other.
TEST(CodecJobs, TwoRunsInOneDirectoryAtOnceBothSucceed) {
    const std::string image = dataFile("corpus/images/jumpnbump_topsy.bmp");
    const std::string expected = dataFile("vectors/default/jumpnbump_topsy.qvz");
    TempDirectory dir;
    create(dir.path(), {{"a.bmp", image}, {"b.bmp", image}});
    BinaryRun first;
    BinaryRun second;
    std::thread other([&] { second = runBinary(dir.path(), {"b"}); });
    first = runBinary(dir.path(), {"a"});
    other.join();
    EXPECT_TRUE(first.exitedWith(0)) << ::testing::PrintToString(first);
    EXPECT_TRUE(second.exitedWith(0)) << ::testing::PrintToString(second);
    // No temporary file stays.
    EXPECT_EQ(listing(dir.path()),
              (Listing{{"a.bmp", image}, {"b.bmp", image}, {"a.qvz", expected}, {"b.qvz", expected}}));
}

}  // namespace
}  // namespace tesmar::testing
