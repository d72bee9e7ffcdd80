// The GIF reader on generated files: colour tables, transparency, interlacing,
// the first image composed on its screen, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture/picture_fixture.h"
#include "picture/picture_io.h"

namespace tesmar {
namespace {

using testing::Bytes;
using testing::GifFrame;
using testing::GifSpec;
using testing::makeGif;
using testing::tinyGif;

std::string failureOf(const Bytes& gif) { return testing::failureOf(readGif, gif); }

const std::vector<testing::Rgb> fourColours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};

// fourColours as Image's BGR bytes, padded to 16 entries.
std::vector<uint8_t> fourColoursBgr() {
    std::vector<uint8_t> bgr = {0, 0, 255, 0, 255, 0, 255, 0, 0, 9, 9, 9};
    bgr.resize(48, 0);
    return bgr;
}

GifSpec oneImage(int width, int height, std::vector<uint8_t> pixels) {
    GifSpec spec;
    spec.screenWidth = width;
    spec.screenHeight = height;
    spec.globalTable = fourColours;
    GifFrame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels = std::move(pixels);
    spec.frames = {frame};
    return spec;
}

TEST(GifReader, GlobalTableAndIndicesAreKept) {
    const std::vector<uint8_t> pixels = {0, 1, 2, 3, 0, 3, 3, 2, 1, 0};
    const Image image = readGif(makeGif(oneImage(5, 2, pixels)));
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.colours, 16);
    EXPECT_EQ(image.palette, fourColoursBgr());
    EXPECT_EQ(image.pixels, pixels);
    EXPECT_TRUE(image.alpha.empty());

    GifSpec old = oneImage(5, 2, pixels);
    old.gif89 = false;
    EXPECT_EQ(readGif(makeGif(old)), image) << "GIF87a";
}

TEST(GifReader, LocalTableTakesPrecedence) {
    GifSpec spec = oneImage(2, 1, {1, 0});
    std::vector<testing::Rgb> local(32);
    for (int k = 0; k < 32; ++k) local[size_t(k)] = {uint8_t(k), 100, 200};
    spec.frames[0].localTable = local;
    spec.frames[0].pixels = {31, 17};
    const Image image = readGif(makeGif(spec));
    EXPECT_EQ(image.colours, 256);  // 32 entries
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{31, 17}));
    EXPECT_EQ((std::vector<uint8_t>(image.palette.begin() + 3 * 31, image.palette.begin() + 3 * 32)),
              (std::vector<uint8_t>{200, 100, 31}));
    EXPECT_EQ(image.palette[3 * 32], 0);  // padding
}

TEST(GifReader, TransparentIndexGivesAlphaZero) {
    GifSpec spec = oneImage(2, 2, {0, 1, 2, 3});
    spec.frames[0].transparent = 2;
    std::vector<uint8_t> alpha(16, 255);
    alpha[2] = 0;
    EXPECT_EQ(readGif(makeGif(spec)).alpha, alpha);

    spec.frames[0].transparent = 9;  // beyond the table: marks nothing
    EXPECT_TRUE(readGif(makeGif(spec)).alpha.empty());
}

TEST(GifReader, InterlacedRowsComeOutInOrder) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 11; ++y) pixels.insert(pixels.end(), {uint8_t(y % 4), uint8_t(y / 4), 0});
    GifSpec spec = oneImage(3, 11, pixels);
    const Image plain = readGif(makeGif(spec));
    EXPECT_EQ(plain.pixels, pixels);
    spec.frames[0].interlaced = true;
    EXPECT_EQ(readGif(makeGif(spec)), plain);
}

// Screen 4 x 3, a 2 x 1 image at (1, 1): the rest of the screen is transparent.
TEST(GifReader, UncoveredScreenIsTransparent) {
    GifSpec spec = oneImage(4, 3, {});
    spec.background = 1;
    spec.frames[0] = GifFrame{1, 1, 2, 1, false, {}, -1, {3, 0}};

    // No transparent index: an entry after the table, in the background
    // colour (green) with alpha 0.
    Image image = readGif(makeGif(spec));
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{4, 4, 4, 4, 4, 3, 0, 4, 4, 4, 4, 4}));
    EXPECT_EQ((std::vector<uint8_t>(image.palette.begin() + 12, image.palette.begin() + 15)),
              (std::vector<uint8_t>{0, 255, 0}));
    std::vector<uint8_t> alpha(16, 255);
    alpha[4] = 0;
    EXPECT_EQ(image.alpha, alpha);

    // The transparent index fills it.
    spec.frames[0].transparent = 1;
    image = readGif(makeGif(spec));
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{1, 1, 1, 1, 1, 3, 0, 1, 1, 1, 1, 1}));
    alpha[4] = 255;
    alpha[1] = 0;
    EXPECT_EQ(image.alpha, alpha);

    // A full table: the first entry no pixel uses; none left: refused.
    std::vector<testing::Rgb> full(256, testing::Rgb{1, 2, 3});
    spec.globalTable = full;
    spec.frames[0].transparent = -1;
    image = readGif(makeGif(spec));
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{1, 1, 1, 1, 1, 3, 0, 1, 1, 1, 1, 1}));
    ASSERT_EQ(image.alpha.size(), 256u);
    EXPECT_EQ(image.alpha[1], 0);
    EXPECT_EQ(image.alpha[2], 255);

    GifSpec allUsed;
    allUsed.screenWidth = 257;
    allUsed.globalTable = full;
    GifFrame frame{0, 0, 256, 1, false, {}, -1, {}};
    for (int k = 0; k < 256; ++k) frame.pixels.push_back(uint8_t(k));
    allUsed.frames = {frame};
    EXPECT_EQ(failureOf(makeGif(allUsed)), "9 no support GIF format.\n");
}

TEST(GifReader, ImageBeyondTheScreenEnlargesIt) {
    GifSpec spec = oneImage(2, 2, {});
    spec.frames[0] = GifFrame{1, 0, 3, 1, false, {}, 3, {0, 1, 2}};
    const Image image = readGif(makeGif(spec));
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{3, 0, 1, 2, 3, 3, 3, 3}));

    spec.screenWidth = 0;  // some writers leave the screen empty
    spec.screenHeight = 0;
    EXPECT_EQ(readGif(makeGif(spec)).width, 4);
}

TEST(GifReader, Refusals) {
    GifSpec two = oneImage(2, 1, {0, 1});
    two.frames.push_back(two.frames[0]);
    EXPECT_EQ(failureOf(makeGif(two)), "9 GIF file with several images: not supported.\n");

    // giflib writes no image without a table: the global one taken out.
    Bytes noTable = makeGif(oneImage(2, 1, {0, 1}));
    noTable[10] &= 0x7F;
    noTable.erase(noTable.begin() + 13, noTable.begin() + 13 + 12);
    EXPECT_EQ(failureOf(noTable), "9 no support GIF format.\n");

    Bytes otherVersion = makeGif(oneImage(2, 1, {0, 1}));
    otherVersion[4] = '8';
    EXPECT_EQ(failureOf(otherVersion), "9 no support GIF format.\n");

    GifSpec wide = oneImage(2, 1, {0, 1});
    wide.screenWidth = 4096;
    EXPECT_EQ(failureOf(makeGif(wide)), "9 too large GIF file (at most 4095 x 4095 pixels, 256 MiB).\n");
    GifSpec reaching = oneImage(2, 1, {0, 1});
    reaching.frames[0].top = 4094;  // rows 4094 and 4095
    reaching.frames[0].height = 2;
    reaching.frames[0].width = 1;
    EXPECT_EQ(failureOf(makeGif(reaching)), "9 too large GIF file (at most 4095 x 4095 pixels, 256 MiB).\n");
}

// Hand-made files (tinyGif): 1 x 1 screen, two-entry global table, one
// image whose LZW data (code size 2) is given.
TEST(GifReader, DamagedData) {
    // Codes clear, 0, end: one black pixel.
    EXPECT_EQ(readGif(tinyGif({0x44, 0x01})).pixels, (std::vector<uint8_t>{0}));
    // Codes clear, 2, end: index 2 of a two-entry table.
    EXPECT_EQ(failureOf(tinyGif({0x54, 0x01})), "9 invalid GIF file.\n");
    // The end code before the image is complete.
    EXPECT_EQ(failureOf(tinyGif({0x44, 0x01}, 2, 1)), "9 invalid GIF file.\n");
    // A code not yet defined.
    EXPECT_EQ(failureOf(tinyGif({0x3C, 0x01})), "9 invalid GIF file.\n");
    // An empty image.
    EXPECT_EQ(failureOf(tinyGif({0x44, 0x01}, 0, 1)), "9 invalid GIF file.\n");
    // A bomb: a few bytes claiming 4095 x 4095 pixels.
    EXPECT_EQ(failureOf(tinyGif({0x44, 0x01}, 4095, 4095)), "9 invalid GIF file.\n");
    // No image at all.
    const Bytes screenOnly = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B};
    EXPECT_EQ(failureOf(screenOnly), "9 invalid GIF file.\n");
    // Without the trailer, once the image is whole: read as if it were there.
    Bytes noTrailer = tinyGif({0x44, 0x01});
    noTrailer.pop_back();
    EXPECT_EQ(readGif(noTrailer), readGif(tinyGif({0x44, 0x01})));
}

}  // namespace
}  // namespace tesmar
