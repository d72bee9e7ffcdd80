// What users of comparable tools expect: --quiet, the closing sizes line,
// and outputs that keep the source's modification time and permission bits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "support/cli_case.h"
#include "support/test_data.h"
#include "support/tile_files.h"

namespace tesmar::testing {
namespace {

// Checks the command-line program from outside: each case sets up a small directory, runs the
// program with given arguments and compares the report, the exit code and the files afterwards.
// Situations that need no more are rows of tables, holding in order a name, arguments, starting
// files, expected report, exit code and final files. The pipe and attribute tests call the binary
// themselves, because they also look at redirected streams or at file status. The percentage in
// the sizes line is output over input: 298 / 1238 gives 24.1%, and the way back, 1238 / 298, gives
// 415.4%.
INSTANTIATE_TEST_SUITE_P(
    Reports, CliTest,
    ::testing::Values(CliCase{"QuietPrintsNothingOnSuccess",
                              {"--quiet", "xshisen_tile"},
                              {{"xshisen_tile.bmp", tileBmp}},
                              "",
                              0,
                              {{"xshisen_tile.bmp", tileBmp}, {"xshisen_tile.qvz", tileQvz}}},
                      // A failure is still told, and only the failure.
                      CliCase{"QuietStillTellsFailures",
                              {"--quiet", "-d", "xshisen_tile", "bad"},
                              {{"xshisen_tile.qvz", tileQvz}, {"bad.qvz", "Xv"}},
                              "invalid QVZ file.\n",
                              2,
                              {{"xshisen_tile.qvz", tileQvz}, {"bad.qvz", "Xv"}, {"xshisen_tile.bmp", tileExpanded}}},
                      CliCase{"VerboseEndsWithTheSizes",
                              {"--verbose", "xshisen_tile"},
                              {{"xshisen_tile.bmp", tileBmp}},
                              tileCompressReport + "xshisen_tile.bmp: 1238 -> 298 bytes (24.1%)\n",
                              0,
                              {{"xshisen_tile.bmp", tileBmp}, {"xshisen_tile.qvz", tileQvz}}},
                      CliCase{"VerboseExpansion",
                              {"--verbose", "-d", "xshisen_tile"},
                              {{"xshisen_tile.qvz", tileQvz}},
                              tileDecompressReport + "xshisen_tile.qvz: 298 -> 1238 bytes (415.4%)\n",
                              0,
                              {{"xshisen_tile.qvz", tileQvz}, {"xshisen_tile.bmp", tileExpanded}}}),
    cliCaseName);

// --recursive: the files of the mode's kinds below a folder, in name order,
// links inside not followed; -o mirrors the tree.
INSTANTIATE_TEST_SUITE_P(
    Recursion, CliTest,
    ::testing::Values(
        CliCase{"OutputFolderMirrorsTheTree",
                {"--recursive", "-o", "out", "pics"},
                {{"pics/b.bmp", tileBmp},
                 {"pics/sub/deeper/C.BMP", tileBmp},
                 {"pics/notes.txt", "no picture"},
                 {"pics/link.bmp", "-> b.bmp"},
                 {"out", "<dir>"}},
                replacedOnce(tileCompressReport, "xshisen_tile.bmp => xshisen_tile.qvz", "pics/b.bmp => out/b.qvz") +
                    replacedOnce(tileCompressReport, "xshisen_tile.bmp => xshisen_tile.qvz",
                                 "pics/sub/deeper/C.BMP => out/sub/deeper/C.qvz"),
                0,
                {{"pics/b.bmp", tileBmp},
                 {"pics/sub/deeper/C.BMP", tileBmp},
                 {"pics/notes.txt", "no picture"},
                 {"pics/link.bmp", "-> b.bmp"},
                 {"out/b.qvz", tileQvz},
                 {"out/sub/deeper/C.qvz", tileQvz}}},
        CliCase{"ExpansionBesideEachFile",
                {"-d", "--recursive", "a", "z"},
                {{"a/x.qvz", tileQvz}, {"a/d/y.QVZ", tileQvz}, {"a/d/y.bmp.txt", "kept"}, {"z.qvz", tileQvz}},
                replacedOnce(tileDecompressReport, "xshisen_tile.qvz => xshisen_tile.bmp", "a/d/y.QVZ => a/d/y.bmp") +
                    replacedOnce(tileDecompressReport, "xshisen_tile.qvz => xshisen_tile.bmp", "a/x.qvz => a/x.bmp") +
                    replacedOnce(tileDecompressReport, "xshisen_tile.qvz => xshisen_tile.bmp", "z.qvz => z.bmp"),
                0,
                {{"a/x.qvz", tileQvz},
                 {"a/d/y.QVZ", tileQvz},
                 {"a/d/y.bmp.txt", "kept"},
                 {"z.qvz", tileQvz},
                 {"a/x.bmp", tileExpanded},
                 {"a/d/y.bmp", tileExpanded},
                 {"z.bmp", tileExpanded}}},
        // Without --recursive a folder is a file that cannot be read, as always.
        CliCase{"FolderWithoutRecursiveIsNoFile",
                {"-d", "a"},
                {{"a/x.qvz", tileQvz}},
                "input QVZ file not found.\n",
                9,
                {{"a/x.qvz", tileQvz}}}),
    cliCaseName);

// One image through a pipe: the output goes to standard output once complete
// and verified, nothing is left in the directory.
TEST(Pipes, CompressionFromStandardInput) {
    TempDirectory dir;
    writeFile(dir.file("x.bmp"), tileBmp);
    RunOptions piped;
    // The name is relative to the directory the binary runs in, so it means the file just written
    // there.
    piped.standardInput = "x.bmp";
    // With --stdin alone the output goes to standard output as well; no --stdout is needed.
    const BinaryRun run = runBinary(dir.path(), {"--stdin"}, piped);
    EXPECT_TRUE(run.exitedWith(0)) << ::testing::PrintToString(run);
    // The report equals that of a named file except for the two names, so only that part of the
    // reference text is swapped. It is expected on standard error, which leaves standard output to
    // the compressed bytes.
    EXPECT_EQ(run.standardError, replacedOnce(tileCompressReport, "xshisen_tile.bmp => xshisen_tile.qvz",
                                              "(standard input) => (standard output)"));
    // Compared byte for byte, so a single line of the report straying into this stream would fail
    // the test.
    EXPECT_EQ(run.standardOutput, tileQvz);
    // The whole directory is compared, so a leftover temporary file fails here just as an unwanted
    // x.qvz would.
    EXPECT_EQ(listing(dir.path()), (Listing{{"x.bmp", tileBmp}}));
}

// Only the output side is piped here: the input is a named file, and the bare name x is completed
// to x.qvz as in an ordinary expansion.
TEST(Pipes, ExpansionOfAFileToStandardOutput) {
    TempDirectory dir;
    writeFile(dir.file("x.qvz"), tileQvz);
    const BinaryRun run = runBinary(dir.path(), {"-d", "--stdout", "x"});
    EXPECT_TRUE(run.exitedWith(0)) << ::testing::PrintToString(run);
    EXPECT_EQ(run.standardError,
              replacedOnce(tileDecompressReport, "xshisen_tile.qvz => xshisen_tile.bmp", "x.qvz => (standard output)"));
    EXPECT_EQ(run.standardOutput, tileExpanded);
    EXPECT_EQ(listing(dir.path()), (Listing{{"x.qvz", tileQvz}}));
}

// The first two rows are refusals of the command line itself. In StdinTakesNoFile x.bmp exists, so
// the message cannot come from a missing file; in StdoutTakesOneFile y does not exist, yet the
// count of names is what gets reported, and x is not compressed first.
INSTANTIATE_TEST_SUITE_P(
    PipeOptions, CliTest,
    ::testing::Values(CliCase{"StdinTakesNoFile",
                              {"--stdin", "x"},
                              {{"x.bmp", tileBmp}},
                              "option --stdin reads standard input: give no file.\n",
                              9,
                              {{"x.bmp", tileBmp}}},
                      CliCase{"StdoutTakesOneFile",
                              {"--stdout", "x", "y"},
                              {{"x.bmp", tileBmp}},
                              "option --stdout writes one file: give one file.\n",
                              9,
                              {{"x.bmp", tileBmp}}},
                      // An empty standard input is no BMP file.
                      CliCase{"EmptyStandardInput", {"--stdin"}, {}, "(standard input): invalid BMP file.\n", 9, {}}),
    cliCaseName);

// Both jobs, as gzip, xz and zstd do; an umask would otherwise take bits
// away, and the time would be the run's.
TEST(KeptAttributes, OutputsKeepTheSourcesTimeAndPermissionBits) {
    TempDirectory dir;
    writeFile(dir.file("x.bmp"), tileBmp);
    // utimensat takes the access time first and the modification time second. The two differ so
    // that an output given the wrong one is noticed, and the nonzero nanoseconds reveal a copy cut
    // to whole seconds.
    const struct timespec times[2] = {{1'000'000'000, 5}, {981'173'106, 123'456'789}};
    // Must follow writeFile, since writing sets the modification time anew; the chmod below leaves
    // it alone.
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("x.bmp").c_str(), times, 0), 0);
    // 0604 lets others read but not the group, a pattern that a usual umask such as 022 does not
    // produce from 0666 (that gives 0644). The owner can still read the file, which the
    // compression needs.
    ASSERT_EQ(::chmod(dir.file("x.bmp").c_str(), 0604), 0);
    ASSERT_TRUE(runBinary(dir.path(), {"x.bmp"}).exitedWith(0));
    // Frees the name x.bmp: without -f the expansion refuses an existing output, and the loop
    // below must look at the new file, not the source. The expanded file can thus take its
    // attributes only from x.qvz, which has to have received them in the first run.
    std::filesystem::rename(dir.file("x.bmp"), dir.file("source.bmp"));
    ASSERT_TRUE(runBinary(dir.path(), {"-d", "x.qvz"}).exitedWith(0));
    for (const char* name : {"x.qvz", "x.bmp"}) {
        SCOPED_TRACE(name);
        struct stat status;
        // Fatal on failure, because status is uninitialised until stat succeeds.
        ASSERT_EQ(::stat(dir.file(name).c_str(), &status), 0);
        // The mask drops the file type and keeps the permission, set-id and sticky bits: a regular
        // file's 0100604 becomes 0604.
        EXPECT_EQ(status.st_mode & 07777, 0604u);
        EXPECT_EQ(status.st_mtim.tv_sec, 981'173'106);
        // Exact equality needs a temporary directory on a file system that stores nanoseconds.
        EXPECT_EQ(status.st_mtim.tv_nsec, 123'456'789);
    }
}

}  // namespace
}  // namespace tesmar::testing
