// Names that are not what the job expects: an input or an output name that
// is a directory or a FIFO, and an output or working directory nobody may
// write to. Each run ends with the message of its kind and exit code 9, never
// waits, and touches nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "reliability/small_filesystem.h"
#include "support/cli_case.h"
#include "support/test_data.h"

namespace tesmar::testing {
namespace {

const std::string tile = dataFile("corpus/images/xshisen_tile.bmp");
const std::string tileQvz = dataFile("vectors/default/xshisen_tile.qvz");
const std::string tileAnnouncement = "x.bmp => x.qvz  :   40 x 56   16 color (1.1-format)\n";

// Every case leaves the directory as it found it and ends with code 9; a run
// that waits on a FIFO would hang, and is killed and fails instead.
CliCase untouched(std::string name, std::vector<std::string> args, Listing entries, std::string expectedStderr) {
    RunOptions patience;
    patience.timeoutSeconds = 20;
    return CliCase{std::move(name), std::move(args), entries, std::move(expectedStderr), 9, entries, patience};
}

INSTANTIATE_TEST_SUITE_P(
    FileKinds, CliTest,
    ::testing::Values(
        untouched("InputIsADirectory", {"x.bmp"}, {{"x.bmp", "<dir>"}}, "BMP file x.bmp cannot open.\n"),
        untouched("InputIsAFifo", {"x.bmp"}, {{"x.bmp", "<fifo>"}}, "BMP file x.bmp cannot open.\n"),
        untouched("OutputIsADirectory", {"x.bmp"}, {{"x.bmp", tile}, {"x.qvz", "<dir>"}},
                  tileAnnouncement + "QVZ file x.qvz already exist.\n"),
        // -f never deletes a directory, and the open for writing then fails.
        untouched("OutputIsADirectoryWithOverwrite", {"-f", "x.bmp"}, {{"x.bmp", tile}, {"x.qvz", "<dir>"}},
                  tileAnnouncement + "QVZ file x.qvz cannot open.\n"),
        untouched("OutputIsADirectoryWithContentsWithOverwrite", {"-f", "x.bmp"},
                  {{"x.bmp", tile}, {"x.qvz/kept.qvz", tileQvz}, {"x.qvz/inner", "<dir>"}},
                  tileAnnouncement + "QVZ file x.qvz cannot open.\n"),
        untouched("ExpansionOutputIsADirectoryWithContentsWithOverwrite", {"-d", "-f", "x.qvz"},
                  {{"x.qvz", tileQvz}, {"x.bmp/kept.bmp", tile}, {"x.bmp/inner", "<dir>"}},
                  "BMP file x.bmp cannot open.\n"),
        untouched("OutputIsAFifo", {"x.bmp"}, {{"x.bmp", tile}, {"x.qvz", "<fifo>"}},
                  tileAnnouncement + "QVZ file x.qvz already exist.\n"),
        // The output created for the expansion is removed again.
        untouched("ExpansionInputIsAFifo", {"-d", "x.qvz"}, {{"x.qvz", "<fifo>"}}, "QVZ file x.qvz cannot open.\n"),
        // Nobody reads the FIFO, so it cannot be opened for writing.
        untouched("ExpansionOutputIsAFifoWithOverwrite", {"-d", "-f", "x.qvz"},
                  {{"x.qvz", tileQvz}, {"x.bmp", "<fifo>"}}, "BMP file x.bmp cannot open.\n")),
    cliCaseName);

// A read-only file system as root (who may write into any directory), a
// directory without write permission otherwise.
class UnwritableDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(dir.file("x.bmp"), tile);
        writeFile(dir.file("x.qvz"), tileQvz);
        std::filesystem::create_directory(dir.path() / "out");
        if (::geteuid() == 0) {
            readOnly = std::make_unique<SmallFilesystem>(dir.path() / "ro", 64 * 1024, true);
            TESMAR_REQUIRE_MOUNT(*readOnly);
        } else {
            std::filesystem::create_directory(dir.path() / "ro");
            std::filesystem::permissions(dir.path() / "ro",
                                         std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        }
        before = listing(dir.path());
    }
    void TearDown() override {
        if (readOnly == nullptr) std::filesystem::permissions(dir.path() / "ro", std::filesystem::perms::owner_all);
    }

    TempDirectory dir;
    std::unique_ptr<SmallFilesystem> readOnly;
    Listing before;
};

TEST_F(UnwritableDirectoryTest, CompressionCannotCreateItsOutput) {
    const BinaryRun result = runBinary(dir.path(), {"-o", "ro", "x.bmp"});

    EXPECT_TRUE(result.exitedWith(9)) << ::testing::PrintToString(result);
    EXPECT_EQ(result.standardError,
              "x.bmp => ro/x.qvz  :   40 x 56   16 color (1.1-format)\n"
              "QVZ file ro/x.qvz cannot open.\n");
    EXPECT_EQ(listing(dir.path()), before);
}

TEST_F(UnwritableDirectoryTest, ExpansionCannotCreateItsOutput) {
    const BinaryRun result = runBinary(dir.path(), {"-d", "-o", "ro", "x.qvz"});

    EXPECT_TRUE(result.exitedWith(9)) << ::testing::PrintToString(result);
    EXPECT_EQ(result.standardError, "BMP file ro/x.bmp cannot open.\n");
    EXPECT_EQ(listing(dir.path()), before);
}

// Run from inside the unwritable directory: the output can be created
// elsewhere, the temporary file cannot, and the output goes again.
TEST_F(UnwritableDirectoryTest, CompressionCannotCreateItsTemporaryFile) {
    const BinaryRun result = runBinary(dir.path() / "ro", {"-o", "../out", "../x.bmp"});

    EXPECT_TRUE(result.exitedWith(9)) << ::testing::PrintToString(result);
    EXPECT_EQ(result.standardError,
              "../x.bmp => ../out/x.qvz  :   40 x 56   16 color (1.1-format)\n"
              "palette   40.01  <   48.00\n"
              "===== creating Markov model =====\n"
              "TEMP file cannot open.\n");
    EXPECT_EQ(listing(dir.path()), before);
}

}  // namespace
}  // namespace tesmar::testing
