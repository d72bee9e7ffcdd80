// Compressions under an address-space limit: a 2.0 model fits once but not
// twice, so the verification beside the encoder gives way to the one
// afterwards instead of failing the job, and a model that does not fit at
// all is the compressor's "out of memory." (code 9) whichever table failed.
// The limits were measured on a 240 x 180 image, whose 2.0 compression
// needs about 44 MB of address space with one thread.
#include <gtest/gtest.h>

#include <string>

#include "support/library_file.h"
#include "support/listing.h"
#include "support/run_binary.h"
#include "support/test_data.h"

namespace tesmar::testing {
namespace {

const std::string image = dataFile("corpus/images/triplea_notfound.bmp");

RunOptions limitedTo(long megabytes) {
    RunOptions options;
    options.addressSpaceLimit = megabytes << 20;
    return options;
}

class MemoryLimitTest : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit leaves";
#endif
        writeFile(dir.file("x.bmp"), image);
    }
    TempDirectory dir;
};

TEST_F(MemoryLimitTest, VerificationBesideTheEncoderGivesWay) {
    const BinaryRun run = runBinary(dir.path(), {"--format=2.0", "--threads=2", "x.bmp"}, limitedTo(70));
    EXPECT_TRUE(run.exitedWith(0)) << ::testing::PrintToString(run);
    EXPECT_TRUE(run.standardError.ends_with("\ncomplete.\n"));
    EXPECT_EQ(listing(dir.path()),
              (Listing{{"x.bmp", image}, {"x.qvz", libraryQvz(image, {.format = FormatVersion::v2_0})}}));
}

TEST_F(MemoryLimitTest, ModelThatDoesNotFitIsTheCompressorsOutOfMemory) {
    const BinaryRun run = runBinary(dir.path(), {"--format=2.0", "--threads=1", "x.bmp"}, limitedTo(35));
    EXPECT_TRUE(run.exitedWith(9)) << ::testing::PrintToString(run);
    EXPECT_TRUE(run.standardError.ends_with("out of memory.\n"));
    EXPECT_EQ(listing(dir.path()), (Listing{{"x.bmp", image}}));
}

}  // namespace
}  // namespace tesmar::testing
