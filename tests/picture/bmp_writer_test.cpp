/*
 * Checks the bytes that buildBmpImage produces from a pixel plane, a colour count and a palette.
 * Small planes are compared with byte lists written out by hand. Other tests send a BMP through
 * the reader and back through the writer, so they depend on both. The output form is fixed: 54
 * header bytes, a full table of 4 bytes per colour, then the rows bottom first, padded to
 * multiples of 4.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "picture/bmp_fixture.h"
#include "picture/bmp_reader.h"
#include "picture/bmp_writer.h"

namespace tesmar {
namespace {

using testing::DecodedBmp;
using testing::loadFile;
using testing::makeBmp;
using testing::numberedEntries;
using testing::readWholeBmp;

// The two fixed headers only, 14 + 40 bytes; image.headerSize is larger, as it counts the colour
// table too.
std::vector<uint8_t> headerOf(const BmpImage& image) { return {image.bytes.begin(), image.bytes.begin() + 54}; }

std::vector<uint8_t> pixelPartOf(const BmpImage& image) {
    return {image.bytes.begin() + int64_t(image.headerSize), image.bytes.end()};
}

// The template's own dimensions: only file size, image size and the
// horizontal resolution differ from its bytes.
TEST(BmpWriter, SixteenColour640x400Header) {
    const BmpImage image = buildBmpImage(PixelPlane(640, 400), 16, PaletteTable{});
    // 54 + 16 * 4 = 118. A row takes 320 bytes, so the pixels take 320 * 400 = 128000. The total,
    // 128118, is 0x1F476, stored low byte first from offset 2 as 76 F4 01 00.
    EXPECT_EQ(image.headerSize, 118u);
    EXPECT_EQ(image.pixelSize, 128000u);
    EXPECT_EQ(image.bytes.size(), 128118u);
    const std::vector<uint8_t> expected = {
        0x42, 0x4D, 0x76, 0xF4, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x76, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00,
        0x80, 0x02, 0x00, 0x00, 0x90, 0x01, 0x00, 0x00, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF4,
        0x01, 0x00, 0x40, 0x00, 0x00, 0x00, 0xA0, 0x0F, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(headerOf(image), expected);
}

TEST(BmpWriter, TwoFiftySixColour3x2HeaderAndRows) {
    PixelPlane plane(3, 2);
    plane.pixels = {1, 2, 3, 4, 5, 255};
    PaletteTable palette{};
    // The product wraps at 256, but neighbouring bytes always differ, so a swapped or shifted
    // colour byte shows up.
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t(i * 7);
    const BmpImage image = buildBmpImage(plane, 256, palette);
    EXPECT_EQ(image.headerSize, 1078u);
    EXPECT_EQ(image.pixelSize, 8u);
    // The file size is 1078 + 8 = 1086, or 0x43E, and the pixel offset at byte 10 is 0x436 = 1078.
    // The four bytes at offset 38 hold 1024 here and 64 in the 16-colour header above.
    const std::vector<uint8_t> expected = {
        0x42, 0x4D, 0x3E, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x04, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00,
        0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00,
        0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0xA0, 0x0F, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(headerOf(image), expected);
    // Bottom row first, one zero padding byte each.
    EXPECT_EQ(pixelPartOf(image), std::vector<uint8_t>({4, 5, 255, 0, 1, 2, 3, 0}));
    // Entry 255 is the last; each entry's fourth byte is 0.
    const uint8_t* last = image.bytes.data() + 54 + 4 * 255;
    EXPECT_EQ(std::vector<uint8_t>(last, last + 4),
              std::vector<uint8_t>({uint8_t(765 * 7), uint8_t(766 * 7), uint8_t(767 * 7), 0}));
}

TEST(BmpWriter, SixteenColourOddWidthPacksHighNibbleFirst) {
    PixelPlane plane(3, 2);
    plane.pixels = {0x1, 0x2, 0x3, 0xA, 0xB, 0xF};
    const BmpImage image = buildBmpImage(plane, 16, PaletteTable{});
    EXPECT_EQ(image.headerSize, 118u);
    // The bottom row A, B, F packs to 0xAB, 0xF0: the unused low half of the last byte is zero.
    // Two zero bytes then fill the row to 4.
    EXPECT_EQ(pixelPartOf(image), std::vector<uint8_t>({0xAB, 0xF0, 0, 0, 0x12, 0x30, 0, 0}));
}

TEST(BmpWriter, PacksSixteenColourPixelsHighNibbleFirst) {
    PixelPlane plane(4, 1);
    plane.pixels = {0, 1, 14, 15};
    EXPECT_EQ(pixelPartOf(buildBmpImage(plane, 16, PaletteTable{})), std::vector<uint8_t>({0x01, 0xEF, 0, 0}));
}

// Whatever the source's layout (larger header, short table, reserved bytes,
// trailing data), the output is the canonical form.
TEST(BmpWriter, OddSourceLayoutComesOutCanonical) {
    // The file has 14 + 108 + 12 + 4 + 4 = 142 bytes once the trailing four are added. The last 4
    // are the row, which leaves 16 bytes, or four entries, for the table.
    std::vector<uint8_t> source = makeBmp(2, 1, 8, numberedEntries(3), {7, 2, 0xEE, 0xEE}, 108);
    source.insert(source.end(), {2, 1, 0, 0});  // trailing: these become the row
    const DecodedBmp d = readWholeBmp(source);
    const BmpImage image = buildBmpImage(d.plane, d.info.colours, d.palette);
    // Has to stop the test on a mismatch, because the next line copies up to byte 1078.
    ASSERT_EQ(image.bytes.size(), 1078u + 4u);
    std::vector<uint8_t> table(image.bytes.begin() + 54, image.bytes.begin() + 1078);
    // The zeros stand for the absent entries and also for every reserved byte: neither the 0xAA of
    // the numbered entries nor the second 0xEE may reach the output.
    std::vector<uint8_t> expected(1024, 0);
    for (int k = 0; k < 3; ++k) {
        expected[size_t(4 * k)] = uint8_t(k);
        expected[size_t(4 * k + 1)] = uint8_t(k + 1);
        expected[size_t(4 * k + 2)] = uint8_t(k + 2);
    }
    expected[12] = 7;  // the slid-in original row is now entry 3
    expected[13] = 2;
    expected[14] = 0xEE;
    EXPECT_EQ(table, expected);
    EXPECT_EQ(pixelPartOf(image), std::vector<uint8_t>({2, 1, 0, 0}));
}

// Canonical BMPs (40-byte header, full table, nothing after the rows) come
// back byte for byte from the colour table on.
TEST(BmpWriter, CorpusImagesRoundTrip) {
    const std::string dir = TESMAR_TEST_DATA_DIR "/corpus/images";
    int images = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".bmp") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++images;
        const std::vector<uint8_t> original = loadFile(entry.path().string());
        const DecodedBmp d = readWholeBmp(original);
        const BmpImage image = buildBmpImage(d.plane, d.info.colours, d.palette);
        // Must come before the comparison: this form of std::equal takes the second range's length
        // on trust and would read past a shorter image.
        ASSERT_EQ(image.bytes.size(), original.size());
        // The first 54 bytes are left out because the writer receives only plane, colours and
        // palette, so header fields of the source cannot come back.
        EXPECT_TRUE(std::equal(original.begin() + 54, original.end(), image.bytes.begin() + 54));
        EXPECT_EQ(image.headerSize + image.pixelSize, original.size());
    }
    // Without the count, a directory with no .bmp files would pass with nothing compared. Adding
    // or removing an image means changing this number.
    EXPECT_EQ(images, 10);
}

}  // namespace
}  // namespace tesmar
