// Hostile output names: links (live and dangling), the input itself under
// another name, and two inputs of one run that map to one output. Whatever
// the options, no file is written through a link, no input is lost and no
// output of the run is replaced by a later job.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "support/cli_case.h"
#include "support/test_data.h"
#include "support/tile_files.h"

namespace tesmar::testing {
namespace {

const std::string compressAnnouncement = "xshisen_tile.bmp => xshisen_tile.qvz  :   40 x 56   16 color (1.1-format)\n";
const std::string barQvz = dataFile("vectors/default/frozenbubble_highlight.qvz");

INSTANTIATE_TEST_SUITE_P(
    Links, CliTest,
    ::testing::Values(
        // A dangling link is a name that exists: without -f it is refused,
        // and its target is never created.
        CliCase{"DanglingLinkWithoutOverwriteIsRefused",
                {"xshisen_tile"},
                {{"xshisen_tile.bmp", tileBmp}, {"xshisen_tile.qvz", "-> elsewhere/made.qvz"}, {"elsewhere", "<dir>"}},
                compressAnnouncement + "QVZ file xshisen_tile.qvz already exist.\n",
                9,
                {{"xshisen_tile.bmp", tileBmp}, {"xshisen_tile.qvz", "-> elsewhere/made.qvz"}, {"elsewhere", "<dir>"}}},
        CliCase{"DanglingLinkWithOverwriteIsReplaced",
                {"-f", "xshisen_tile"},
                {{"xshisen_tile.bmp", tileBmp}, {"xshisen_tile.qvz", "-> elsewhere/made.qvz"}, {"elsewhere", "<dir>"}},
                tileCompressReport,
                0,
                {{"xshisen_tile.bmp", tileBmp}, {"xshisen_tile.qvz", tileQvz}, {"elsewhere", "<dir>"}}},
        // -f replaces the link, never the file it points to.
        CliCase{"LiveLinkWithOverwriteIsReplacedItsTargetKept",
                {"-d", "-f", "xshisen_tile"},
                {{"xshisen_tile.qvz", tileQvz}, {"xshisen_tile.bmp", "-> precious"}, {"precious", "keep me"}},
                tileDecompressReport,
                0,
                {{"xshisen_tile.qvz", tileQvz}, {"xshisen_tile.bmp", tileExpanded}, {"precious", "keep me"}}},
        // An output name that leads to the input is refused before anything
        // is opened for writing; -f used to truncate the input here.
        CliCase{"LinkToTheInputIsRefused",
                {"-d", "-f", "xshisen_tile"},
                {{"xshisen_tile.qvz", tileQvz}, {"xshisen_tile.bmp", "-> xshisen_tile.qvz"}},
                "output file xshisen_tile.bmp is the input file itself: not written.\n",
                9,
                {{"xshisen_tile.qvz", tileQvz}, {"xshisen_tile.bmp", "-> xshisen_tile.qvz"}}},
        CliCase{"LinkToTheInputIsRefusedWhenCompressing",
                {"-f", "pic.bmp"},
                {{"pic.bmp", tileBmp}, {"pic.qvz", "-> pic.bmp"}},
                "pic.bmp => pic.qvz  :   40 x 56   16 color (1.1-format)\n"
                "output file pic.qvz is the input file itself: not written.\n",
                9,
                {{"pic.bmp", tileBmp}, {"pic.qvz", "-> pic.bmp"}}}),
    cliCaseName);

// Two inputs whose outputs have one name: the first job's output stays, the
// second is refused naming both inputs, with -f too.
const std::string clash =
    "output file out/x.bmp was written from a/x.qvz in this run: b/x.qvz is not written over it.\n";
const std::string firstOfTwo =
    replacedOnce(tileDecompressReport, "xshisen_tile.qvz => xshisen_tile.bmp", "a/x.qvz => out/x.bmp");

INSTANTIATE_TEST_SUITE_P(
    OneOutputTwoInputs, CliTest,
    ::testing::Values(CliCase{"SecondIsRefused",
                              {"-d", "-o", "out", "a/x", "b/x"},
                              {{"a/x.qvz", tileQvz}, {"b/x.qvz", barQvz}, {"out", "<dir>"}},
                              firstOfTwo + clash,
                              9,
                              {{"a/x.qvz", tileQvz}, {"b/x.qvz", barQvz}, {"out/x.bmp", tileExpanded}}},
                      CliCase{"SecondIsRefusedWithOverwrite",
                              {"-d", "-f", "-o", "out", "a/x", "b/x"},
                              {{"a/x.qvz", tileQvz}, {"b/x.qvz", barQvz}, {"out", "<dir>"}},
                              firstOfTwo + clash,
                              9,
                              {{"a/x.qvz", tileQvz}, {"b/x.qvz", barQvz}, {"out/x.bmp", tileExpanded}}}),
    cliCaseName);

// An output its owner may write but not read exists all the same. (Root
// reads every file, so only another user can see the difference.)
TEST(WriteOnlyOutput, IsAnExistingName) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    TempDirectory dir;
    writeFile(dir.file("x.qvz"), tileQvz);
    writeFile(dir.file("x.bmp"), "old");
    ASSERT_EQ(::chmod(dir.file("x.bmp").c_str(), 0200), 0);
    const BinaryRun run = runBinary(dir.path(), {"-d", "x"});
    ::chmod(dir.file("x.bmp").c_str(), 0600);
    EXPECT_TRUE(run.exitedWith(9)) << ::testing::PrintToString(run);
    EXPECT_EQ(run.standardError, "BMP file x.bmp already exist.\n");
    EXPECT_EQ(listing(dir.path()), (Listing{{"x.qvz", tileQvz}, {"x.bmp", "old"}}));
}

// An output folder that is not there is named, with what to do.
INSTANTIATE_TEST_SUITE_P(Folders, CliTest,
                         ::testing::Values(CliCase{"MissingOutputFolderIsNamed",
                                                   {"-d", "-o", "nowhere", "xshisen_tile"},
                                                   {{"xshisen_tile.qvz", tileQvz}},
                                                   "output folder nowhere/ does not exist; create it first.\n",
                                                   9,
                                                   {{"xshisen_tile.qvz", tileQvz}}}),
                         cliCaseName);

}  // namespace
}  // namespace tesmar::testing
