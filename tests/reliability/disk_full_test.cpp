// A full disk, a device that refuses writes and a file-size limit, met by the
// output, by the temporary record file and by an expansion: every one ends
// the run with "disk full.\n" and exit code 9, and leaves neither the partial
// output nor the temporary file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "reliability/generated_bmp.h"
#include "reliability/small_filesystem.h"
#include "support/listing.h"
#include "support/run_binary.h"
#include "support/test_data.h"

namespace tesmar::testing {
namespace {

const std::string diskFull = "disk full.\n";
const std::string modelHeader = "===== creating Markov model =====\n";
const std::string interpolationHeader = "\n===== interpolation =====\n";
const std::string verifyingHeader = "\n===== verifying =====\n";

class DiskFullTest : public ::testing::Test {
protected:
    // The run failed on a write, was not killed, and left exactly expected.
    void expectDiskFull(const BinaryRun& result, const Listing& expected) {
        EXPECT_TRUE(result.exitedWith(9)) << ::testing::PrintToString(result);
        EXPECT_TRUE(result.standardError.ends_with(diskFull)) << result.standardError;
        EXPECT_EQ(result.standardError.find(verifyingHeader), std::string::npos);
        EXPECT_EQ(listing(dir.path()), expected);
    }

    TempDirectory dir;
    // 128 x 128 sixteen colours: 8 KiB of BMP, 512 KiB of temporary records.
    const std::string image = structuredBmp(128, 128, 16, 11);
};

TEST_F(DiskFullTest, CompressedOutputOnAFullFilesystem) {
    SmallFilesystem full(dir.path() / "full", 64 * 1024);
    TESMAR_REQUIRE_MOUNT(full);
    full.fill();
    writeFile(dir.file("in.bmp"), image);
    const std::string filler = readFile((full.path() / "filler").string());

    expectDiskFull(runBinary(dir.path(), {"-o", "full", "in.bmp"}),
                   {{"in.bmp", image}, {"full", "<dir>"}, {"full/filler", filler}});
}

TEST_F(DiskFullTest, TemporaryRecordsFillTheFilesystem) {
    // The job runs inside a 256 KiB file system: the records outgrow it.
    SmallFilesystem small(dir.path() / "small", 256 * 1024);
    TESMAR_REQUIRE_MOUNT(small);
    writeFile((small.path() / "in.bmp").string(), image);

    const BinaryRun result = runBinary(small.path(), {"in.bmp"});

    EXPECT_NE(result.standardError.find(modelHeader), std::string::npos);
    EXPECT_EQ(result.standardError.find(interpolationHeader), std::string::npos);
    expectDiskFull(result, {{"small", "<dir>"}, {"small/in.bmp", image}});
}

TEST_F(DiskFullTest, ExpandedOutputOnAFullFilesystem) {
    SmallFilesystem full(dir.path() / "full", 64 * 1024);
    TESMAR_REQUIRE_MOUNT(full);
    full.fill();
    const std::string qvz = dataFile("vectors/default/angband_tiles.qvz");
    writeFile(dir.file("x.qvz"), qvz);
    const std::string filler = readFile((full.path() / "filler").string());

    expectDiskFull(runBinary(dir.path(), {"-d", "-o", "full", "x.qvz"}),
                   {{"x.qvz", qvz}, {"full", "<dir>"}, {"full/filler", filler}});
}

// The new output is written beside the old one, so a disk that fills up
// with -f leaves the old output as it was.
TEST_F(DiskFullTest, OverwriteOnAFullFilesystemKeepsTheOldOutput) {
    SmallFilesystem full(dir.path() / "full", 64 * 1024);
    TESMAR_REQUIRE_MOUNT(full);
    writeFile((full.path() / "in.qvz").string(), "old");
    full.fill();
    writeFile(dir.file("in.bmp"), image);
    const std::string filler = readFile((full.path() / "filler").string());

    expectDiskFull(runBinary(dir.path(), {"-f", "-o", "full", "in.bmp"}),
                   {{"in.bmp", image}, {"full", "<dir>"}, {"full/filler", filler}, {"full/in.qvz", "old"}});
}

// SIGXFSZ is ignored, so the limit shows up as a failed write.
TEST_F(DiskFullTest, FileSizeLimitStopsTheTemporaryRecords) {
    writeFile(dir.file("in.bmp"), image);

    RunOptions limited;
    limited.fileSizeLimit = 64 * 1024;
    const BinaryRun result = runBinary(dir.path(), {"in.bmp"}, limited);

    EXPECT_EQ(result.standardError.find(interpolationHeader), std::string::npos);
    expectDiskFull(result, {{"in.bmp", image}});
}

}  // namespace
}  // namespace tesmar::testing
