// Names that are not what the job expects: an input or an output name that
// is a directory or a FIFO, and an output or working directory nobody may
// write to. Each run ends with the message of its kind and exit code 9, never
// waits, and touches nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "reliability/small_filesystem.h"
#include "reliability/tesmar_process.h"

namespace tesmar::testing {
namespace {

const std::string tile = shared("corpus/images/xshisen_tile.bmp");
const std::string tileQvz = shared("vectors/default/xshisen_tile.qvz");
const std::string tileAnnouncement = "x.bmp => x.qvz  :   40 x 56   16 color (1.1-format)\n";

// A path in the case's directory: a file with its content, "<dir>" or "<fifo>".
struct Entry {
    std::string path;
    std::string content;
};

struct KindCase {
    std::string name;
    std::vector<std::string> args;
    std::vector<Entry> entries;  // before the run, and unchanged after it
    std::string expectedStderr;
};

void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }

class FileKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(FileKindTest, FailsWithItsMessageAndTouchesNothing) {
    const KindCase& c = GetParam();
    TempDirectory dir;
    Listing expected;
    for (const Entry& entry : c.entries) {
        const std::string path = dir.file(entry.path);
        if (entry.content == "<dir>") {
            std::filesystem::create_directory(path);
        } else if (entry.content == "<fifo>") {
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        } else {
            writeFile(path, entry.content);
        }
        expected.insert_or_assign(entry.path, entry.content);
    }

    // A run that waits on a FIFO would hang; it is killed and fails instead.
    RunOptions patience;
    patience.timeoutSeconds = 20;
    const RunResult result = runTesmar(dir.path(), c.args, patience);

    EXPECT_TRUE(result.exitedWith(9)) << ::testing::PrintToString(result);
    EXPECT_EQ(result.standardError, c.expectedStderr);
    EXPECT_EQ(listing(dir.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FileKindTest,
    ::testing::Values(
        KindCase{"InputIsADirectory", {"x.bmp"}, {{"x.bmp", "<dir>"}}, "BMP file x.bmp cannot open.\n"},
        KindCase{"InputIsAFifo", {"x.bmp"}, {{"x.bmp", "<fifo>"}}, "BMP file x.bmp cannot open.\n"},
        KindCase{"OutputIsADirectory",
                 {"x.bmp"},
                 {{"x.bmp", tile}, {"x.qvz", "<dir>"}},
                 tileAnnouncement + "QVZ file x.qvz already exist.\n"},
        // -f cannot delete a directory, and the open for writing then fails.
        KindCase{"OutputIsADirectoryWithOverwrite",
                 {"-f", "x.bmp"},
                 {{"x.bmp", tile}, {"x.qvz", "<dir>"}},
                 tileAnnouncement + "QVZ file x.qvz cannot open.\n"},
        KindCase{"OutputIsAFifo",
                 {"x.bmp"},
                 {{"x.bmp", tile}, {"x.qvz", "<fifo>"}},
                 tileAnnouncement + "QVZ file x.qvz already exist.\n"},
        // The output created for the expansion is removed again.
        KindCase{"ExpansionInputIsAFifo", {"-d", "x.qvz"}, {{"x.qvz", "<fifo>"}}, "QVZ file x.qvz cannot open.\n"},
        // Nobody reads the FIFO, so it cannot be opened for writing.
        KindCase{"ExpansionOutputIsAFifoWithOverwrite",
                 {"-d", "-f", "x.qvz"},
                 {{"x.qvz", tileQvz}, {"x.bmp", "<fifo>"}},
                 "BMP file x.bmp cannot open.\n"}),
    [](const ::testing::TestParamInfo<KindCase>& run) { return run.param.name; });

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
            std::filesystem::permissions(dir.path() / "ro", std::filesystem::perms::owner_read |
                                                                std::filesystem::perms::owner_exec);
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
    const RunResult result = runTesmar(dir.path(), {"-o", "ro", "x.bmp"});

    EXPECT_TRUE(result.exitedWith(9)) << ::testing::PrintToString(result);
    EXPECT_EQ(result.standardError, "x.bmp => ro/x.qvz  :   40 x 56   16 color (1.1-format)\n"
                                    "QVZ file ro/x.qvz cannot open.\n");
    EXPECT_EQ(listing(dir.path()), before);
}

TEST_F(UnwritableDirectoryTest, ExpansionCannotCreateItsOutput) {
    const RunResult result = runTesmar(dir.path(), {"-d", "-o", "ro", "x.qvz"});

    EXPECT_TRUE(result.exitedWith(9)) << ::testing::PrintToString(result);
    EXPECT_EQ(result.standardError, "BMP file ro/x.bmp cannot open.\n");
    EXPECT_EQ(listing(dir.path()), before);
}

// Run from inside the unwritable directory: the output can be created
// elsewhere, the temporary file cannot, and the output goes again.
TEST_F(UnwritableDirectoryTest, CompressionCannotCreateItsTemporaryFile) {
    const RunResult result = runTesmar(dir.path() / "ro", {"-o", "../out", "../x.bmp"});

    EXPECT_TRUE(result.exitedWith(9)) << ::testing::PrintToString(result);
    EXPECT_TRUE(result.standardError.starts_with("../x.bmp => ../out/x.qvz  :   40 x 56   16 color (1.1-format)\n"));
    EXPECT_TRUE(result.standardError.ends_with("===== creating Markov model =====\nTEMP file cannot open.\n"))
        << result.standardError;
    EXPECT_EQ(listing(dir.path()), before);
}

}  // namespace
}  // namespace tesmar::testing
