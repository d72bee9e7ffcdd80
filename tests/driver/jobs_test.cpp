#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/console.h"
#include "common/failure.h"
#include "common/messages.h"
#include "driver/cleanup_registry.h"
#include "driver/jobs.h"
#include "driver/temp_directory.h"
#include "jobs/decompress_file.h"

namespace tesmar {
namespace {

using testing::readFile;
using testing::TempDirectory;
using testing::writeFile;

// The path is cut at its last separator of either kind: "a/b\c.qvz" with directory "o\" leaves
// "c.qvz", loses four characters and becomes "o\c.bmp". The directory is joined as given, so it
// must already end in a separator.
TEST(OutputNameFor, KeepsOrReplacesTheDirectoryAndSwapsTheExtension) {
    struct Case {
        const char* input;
        const char* outputDirectory;
        const char* extension;
        const char* expected;
    };
    const Case cases[] = {
        {"x.bmp", "", ".qvz", "x.qvz"},
        {"dir/x.bmp", "", ".qvz", "dir/x.qvz"},
        {"dir/x.bmp", "out/", ".qvz", "out/x.qvz"},
        {"dir\\x.qvz", "out/", ".bmp", "out/x.bmp"},
        {"a/b\\c.qvz", "o\\", ".bmp", "o\\c.bmp"},
        {"a\\b/c.qvz", "/", ".bmp", "/c.bmp"},
        // The last four characters go whatever their case and kind.
        {"X.BMP", "", ".qvz", "X.qvz"},
        {"dir/.qvz", "out/", ".bmp", "out/.bmp"},
        {"pic.png", "", ".qvz", "pic.qvz"},
        {"dir/Pic.GIF", "out/", ".qvz", "out/Pic.qvz"},
        {"dir/x.qvz", "", ".png", "dir/x.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outputNameFor(c.input, c.outputDirectory, c.extension), c.expected) << c.input;
    }
}

// What decompressFile leaves behind when it fails, judged by what the
// clean-up then removes. None of these cases gets as far as decoding.
class DecompressFileTest : public ::testing::Test {
protected:
    Failure decompressFailure(const std::string& input, const std::string& output, bool overwrite) {
        try {
            RunOutputs run(overwrite);
            decompressFile(dir.file(input), dir.file(output), FileKind::bmp, run, DecodeOptions{}, registry, console);
        } catch (const Failure& failure) {
            return failure;
        }
        ADD_FAILURE() << "decompressFile returned";
        return Failure("", 0);
    }

    // GoogleTest builds a new fixture for each test, so no record or text carries over.
    TempDirectory dir;
    CleanupRegistry registry;
    StringConsole console;
};

TEST_F(DecompressFileTest, ExistingOutputWithoutOverwriteIsLeftAlone) {
    writeFile(dir.file("x.qvz"), "QVZ?");
    writeFile(dir.file("x.bmp"), "old picture");
    Failure failure = decompressFailure("x.qvz", "x.bmp", false);
    EXPECT_EQ(failure.message, "BMP file " + dir.file("x.bmp") + " already exist.\n");
    EXPECT_EQ(failure.exitCode, 9);
    EXPECT_EQ(registry.outputName(), nullptr);
    EXPECT_EQ(console.text(), "");
    EXPECT_EQ(readFile(dir.file("x.bmp")), "old picture");
}

// The output is staged under a name of its own until it is complete: the
// clean-up removes that, and the output's name is never touched.
TEST_F(DecompressFileTest, InputThatVanishedRemovesTheStagedOutput) {
    Failure failure = decompressFailure("gone.qvz", "gone.bmp", false);
    EXPECT_EQ(failure.message, "QVZ file " + dir.file("gone.qvz") + " cannot open.\n");
    EXPECT_EQ(failure.exitCode, 9);
    ASSERT_NE(registry.outputName(), nullptr);
    const std::string staged = registry.outputName();
    EXPECT_TRUE(staged.starts_with(dir.file(".gone.bmp."))) << staged;
    EXPECT_TRUE(std::filesystem::exists(staged));
    EXPECT_FALSE(std::filesystem::exists(dir.file("gone.bmp")));
    registry.cleanUp();
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(DecompressFileTest, OverwriteKeepsTheOldFileWhenTheJobFails) {
    std::filesystem::create_directory(dir.file("x.qvz"));
    writeFile(dir.file("x.bmp"), "old picture");
    Failure failure = decompressFailure("x.qvz", "x.bmp", true);
    EXPECT_EQ(failure.message, "QVZ file " + dir.file("x.qvz") + " cannot open.\n");
    registry.cleanUp();
    EXPECT_EQ(readFile(dir.file("x.bmp")), "old picture");
}

// What the clean-up removes must still be the file the job made: a name
// another process has put a file under since is left alone.
TEST_F(DecompressFileTest, CleanUpLeavesAFileThatReplacedTheStagedOne) {
    decompressFailure("gone.qvz", "gone.bmp", false);
    ASSERT_NE(registry.outputName(), nullptr);
    const std::string staged = registry.outputName();
    // Made while the staged file still exists, so it is surely another file.
    writeFile(dir.file("other"), "someone else's");
    std::filesystem::rename(dir.file("other"), staged);
    registry.cleanUp();
    EXPECT_EQ(readFile(staged), "someone else's");
}

TEST_F(DecompressFileTest, OutputThatIsADirectoryCannotBeOpened) {
    writeFile(dir.file("x.qvz"), "QVZ?");
    std::filesystem::create_directory(dir.file("x.bmp"));
    Failure failure = decompressFailure("x.qvz", "x.bmp", true);
    EXPECT_EQ(failure.message, "BMP file " + dir.file("x.bmp") + " cannot open.\n");
    EXPECT_EQ(failure.exitCode, 9);
    EXPECT_EQ(registry.outputName(), nullptr);
}

// The job's line is opened before the decoder runs, so the decoder's failure
// message (printed later by the driver) ends that line.
TEST_F(DecompressFileTest, AnnouncesTheJobBeforeDecoding) {
    writeFile(dir.file("x.qvz"), "");
    decompressFailure("x.qvz", "x.bmp", false);
    EXPECT_EQ(console.text(), msg::expansionAnnouncement(dir.file("x.qvz"), dir.file("x.bmp")));
    EXPECT_NE(registry.outputName(), nullptr);
    registry.cleanUp();
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.bmp")));
}

}  // namespace
}  // namespace tesmar
