// The golden file: a small image whose compressed bytes are checked in, so
// that no change to the format can pass unnoticed. Its leading sections are
// checked against values worked out from the format's rules; the binary must
// reproduce the file byte for byte and expand it back to the image.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/temp_directory.h"
#include "format1/palette_coding.h"
#include "picture/bmp_fixture.h"
#include "support/coded_stream.h"
#include "support/run_binary.h"

namespace tesmar {
namespace {

using testing::readFile;
using testing::runBinary;
using testing::StreamReader;
using testing::TempDirectory;
using testing::writeFile;

const std::string goldenBmp = TESMAR_TEST_DATA_DIR "/golden_24x10.bmp";
const std::string goldenQvz = TESMAR_TEST_DATA_DIR "/golden_24x10.qvz";

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

TEST(GoldenFile, SectionsHoldTheValuesWorkedOutByHand) {
    const std::vector<uint8_t> qvz = bytesOf(readFile(goldenQvz));
    const testing::DecodedBmp image = testing::readWholeBmp(bytesOf(readFile(goldenBmp)));
    ASSERT_GE(qvz.size(), 2u);
    EXPECT_EQ(qvz[0], 'Q');
    EXPECT_EQ(qvz[1], 'v');
    {
        StreamReader reader(qvz);
        ArithmeticDecoder& d = reader.decoder;
        EXPECT_EQ(d.decodeUniform(4096), 24u);  // width
        EXPECT_EQ(d.decodeUniform(4096), 10u);  // height
        EXPECT_EQ(d.decodeUniform(2), 1u);      // version 1.1: 1, 0, 0
        EXPECT_EQ(d.decodeUniform(2), 0u);
        EXPECT_EQ(d.decodeUniform(2), 0u);
        EXPECT_EQ(d.decodeUniform(2), 0u);  // 16 colours
        // Black repeated: the adaptive form (estimated 8.77 bytes) with
        // v = trunc(0.0430 x 256) = 11.
        EXPECT_EQ(d.decodeUniform(2), 0u);
        EXPECT_EQ(d.decodeUniform(256), 11u);
    }
    StreamReader reader(qvz);
    ArithmeticDecoder& d = reader.decoder;
    readStreamHeader(d);
    EXPECT_EQ(readPaletteSection(d, 16), image.palette);
    // The weights of the EM fit of this image's records, quantised.
    const std::vector<std::vector<uint32_t>> weights = {{13868},
                                                        {2540, 29279},
                                                        {120, 9480, 27347},
                                                        {3286, 21334, 15884, 12198},
                                                        {69, 4122, 10901, 16444, 16664},
                                                        {676, 4035, 10133, 11111, 11136, 14923},
                                                        {1330, 4520, 7890, 7902, 8047, 11761, 11701}};
    for (const std::vector<uint32_t>& row : weights) {
        for (uint32_t q : row) EXPECT_EQ(d.decodeUniform(65536), q);
    }
    // Misses in the model pass: colour 0 four times (cost 20), 3 and 9 three
    // times, 12 five times. Colour 12 becomes 0; the coded order is
    // 12, 13, 10, 7, 5, 2, 9, 0, 3, 1, 4, 6, 8, 11, 14, 15.
    const uint32_t positions[15] = {12, 12, 10, 7, 5, 2, 6, 0, 1, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 15; ++i) EXPECT_EQ(d.decodeUniform(uint32_t(16 - i)), positions[i]) << "position " << i;
}

TEST(GoldenFile, BinaryReproducesItAndExpandsItBack) {
    const std::string bmp = readFile(goldenBmp);
    const std::string qvz = readFile(goldenQvz);
    TempDirectory dir;
    writeFile(dir.file("golden_24x10.bmp"), bmp);

    const testing::BinaryRun compressed = runBinary(dir.path(), {"golden_24x10.bmp"});
    EXPECT_EQ(compressed.exitCode(), 0);
    EXPECT_EQ(compressed.standardError, readFile(TESMAR_TEST_DATA_DIR "/golden_24x10.compress.stderr"));
    EXPECT_TRUE(readFile(dir.file("golden_24x10.qvz")) == qvz) << "compressed bytes differ from the golden file";

    std::filesystem::remove(dir.file("golden_24x10.bmp"));
    const testing::BinaryRun expanded = runBinary(dir.path(), {"-d", "golden_24x10.qvz"});
    EXPECT_EQ(expanded.exitCode(), 0);
    EXPECT_EQ(
        expanded.standardError,
        "golden_24x10.qvz => golden_24x10.bmp  :   24 x 10   16 color (1.1-format)\n   0 .......... \ncomplete.\n");
    EXPECT_TRUE(readFile(dir.file("golden_24x10.bmp")) == bmp) << "expanded BMP differs";
}

}  // namespace
}  // namespace tesmar
