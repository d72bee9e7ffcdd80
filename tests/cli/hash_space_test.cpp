// The context store's documented limit through the binary: an image whose
// model needs more than 67,108,864 nodes ends the job with "out of hash
// space.\n" and exit code 8, leaving no output and no temporary file.
#include <gtest/gtest.h>

#include <string>

#include "driver/temp_directory.h"
#include "picture/bmp_writer.h"
#include "support/generated_image.h"
#include "support/listing.h"
#include "support/run_binary.h"

namespace tesmar {
namespace {

// 2900 x 2900 pixels of 256-colour noise need 72,221,922 nodes; the
// 67,108,865th is needed by pixel 7,788,908 (row 2685), in the model creation
// pass, after the progress of rows 0..2684.
TEST(HashSpace, NoiseImagePastTheNodeLimitFailsInTheModelPass) {
    const BmpImage bmp =
        buildBmpImage(testing::noiseImage(2900, 2900, 0, 255, 1), 256, testing::generatePalette(256, 1));
    const std::string source(bmp.bytes.begin(), bmp.bytes.end());
    testing::TempDirectory dir;
    testing::writeFile(dir.file("noise.bmp"), source);

    const testing::BinaryRun run = testing::runBinary(dir.path(), {"noise.bmp"});
    EXPECT_EQ(run.exitCode(), 8);
    const std::string& report = run.standardError;
    EXPECT_TRUE(report.starts_with("noise.bmp => noise.qvz  :   2900 x 2900   256 color (1.1-format)\npalette  "))
        << report.substr(0, 200);
    const size_t model = report.find("\n===== creating Markov model =====\n   0 ");
    EXPECT_NE(model, std::string::npos);
    EXPECT_EQ(report.find("=====", model + 40), std::string::npos) << "a later stage began";
    EXPECT_TRUE(report.ends_with("\n2650 .......... .......... .......... .....out of hash space.\n"))
        << report.substr(report.size() < 200 ? 0 : report.size() - 200);
    EXPECT_EQ(testing::listing(dir.path()), (testing::Listing{{"noise.bmp", source}}));
}

}  // namespace
}  // namespace tesmar
