// 2.x streams: round trips in 2.0 and 2.1 over the corpus and generated
// images of every shape, a 2.0 stream fixed byte for byte, and damaged or cut
// streams (always a Failure or a valid image, never a crash).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/failure.h"
#include "format2/format2_analysis.h"
#include "jobs/file_source.h"
#include "support/format2_stream.h"
#include "support/generated_image.h"
#include "tesmar/tesmar.h"

namespace tesmar {
namespace {

Image generated(int width, int height, int colours, uint32_t seed, bool withAlpha) {
    const PixelPlane plane = testing::generateStructuredImage(width, height, colours, seed);
    const PaletteTable palette = testing::generatePalette(colours, seed);
    Image image{width,        height, colours, std::vector<uint8_t>(palette.begin(), palette.begin() + 3 * colours),
                plane.pixels, {}};
    if (withAlpha) {
        testing::Lcg random(seed + 7);
        for (int k = 0; k < colours; ++k) image.alpha.push_back(k % 3 == 0 ? 0 : uint8_t(random.below(256)));
    }
    return image;
}

constexpr FormatVersion bothVersions[] = {FormatVersion::v2_0, FormatVersion::v2_1};

void expectRoundTrip(const Image& image, FormatVersion version) {
    SCOPED_TRACE(formatName(version));
    std::vector<int> rows;
    const std::vector<uint8_t> stream = testing::format2Stream(
        image, [&](int y) { rows.push_back(y); }, version);
    ASSERT_EQ(int(rows.size()), image.height);
    for (int y = 0; y < image.height; ++y) ASSERT_EQ(rows[size_t(y)], y);

    const Image back = testing::readFormat2Stream(stream);
    EXPECT_EQ(back.width, image.width);
    EXPECT_EQ(back.height, image.height);
    EXPECT_EQ(back.colours, image.colours);
    EXPECT_EQ(back.palette, image.palette);
    EXPECT_EQ(back.alpha, image.alpha);
    EXPECT_TRUE(back.pixels == image.pixels) << "pixels differ";
}

void expectRoundTrips(const Image& image) {
    for (FormatVersion version : bothVersions) expectRoundTrip(image, version);
}

// The parameter is the image's file name without directory and extension.
class Format2Corpus : public ::testing::TestWithParam<const char*> {};

TEST_P(Format2Corpus, RoundTrips) {
    const std::string path = std::string(TESMAR_TEST_DATA_DIR) + "/corpus/images/" + GetParam() + ".bmp";
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    const std::vector<uint8_t> bmp((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const Image image = readBmp(bmp);
    expectRoundTrips(image);
}

INSTANTIATE_TEST_SUITE_P(PublicImages, Format2Corpus,
                         ::testing::Values("angband_tiles", "freeciv_chiefs", "freeciv_isotiles", "freeciv_roads",
                                           "freedoom1_help1", "frozenbubble_highlight", "frozenbubble_hover",
                                           "jumpnbump_topsy", "triplea_notfound", "xshisen_tile"));

TEST(Format2Codec, GeneratedImagesOfEveryShapeRoundTrip) {
    struct Shape {
        int width, height, colours;
        bool alpha;
    };
    const Shape shapes[] = {{1, 1, 16, false},    {1, 1, 256, true},      {1, 57, 16, false},   {57, 1, 256, false},
                            {3, 300, 256, true},  {300, 3, 16, true},     {64, 48, 16, false},  {64, 48, 256, true},
                            {200, 150, 16, true}, {200, 150, 256, false}, {333, 97, 256, false}};
    uint32_t seed = 11;
    for (const Shape& s : shapes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + " colours " +
                     std::to_string(s.colours));
        expectRoundTrips(generated(s.width, s.height, s.colours, seed++, s.alpha));
    }
}

TEST(Format2Codec, OneColourTwoColoursAndTilesRoundTrip) {
    Image one = generated(40, 30, 256, 3, false);
    std::fill(one.pixels.begin(), one.pixels.end(), 200);
    expectRoundTrips(one);
    Image two = one;
    for (size_t i = 0; i < two.pixels.size(); ++i) two.pixels[i] = (i * 7 % 11) < 3 ? 5 : 200;
    expectRoundTrips(two);
    // A sheet of 16 x 16 tiles, some repeated: periods and match models at work.
    Image sheet = generated(256, 128, 16, 5, false);
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 256; ++x) {
            const int tile = ((x / 16) * 5 + (y / 16) * 3) % 4;
            sheet.pixels[size_t(y) * 256 + size_t(x)] = sheet.pixels[size_t(y % 16) * 256 + size_t(x % 16 + 16 * tile)];
        }
    }
    expectRoundTrips(sheet);
}

TEST(Format2Codec, RampOrderedPaletteTakesTheIndexTreeIn21) {
    // Eight hues of sixteen shades each, entry 16 r + s; shades run along the
    // rows, hues change every 8 rows: index arithmetic follows the ramps.
    Image image{96, 64, 256, std::vector<uint8_t>(768, 0), std::vector<uint8_t>(96 * 64, 0), {}};
    for (int r = 0; r < 8; ++r) {
        for (int s = 0; s < 16; ++s) {
            for (int k = 0; k < 3; ++k) {
                const int base = ((r >> k) & 1) != 0 ? 255 : 60;
                image.palette[size_t(3 * (16 * r + s) + k)] = uint8_t(base * (s + 1) / 16);
            }
        }
    }
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 96; ++x)
            image.pixels[size_t(y * 96 + x)] = uint8_t(16 * ((y / 8 + x / 48) % 8) + (x + y) % 16);
    }
    const PixelPlane plane = planeOf(image);
    std::vector<uint64_t> weight(256, 1);
    // The trial's two runs, one after the other and side by side.
    for (int threads : {1, 2}) {
        EXPECT_TRUE(indexTreePays(plane, image.palette.data(), weight, format2::TilePeriods{}, threads)) << threads;
    }
    expectRoundTrip(image, FormatVersion::v2_1);
}

TEST(Format2Codec, TilePeriodsAreFoundAlongEachAxis) {
    // Random pixels repeated every px columns and every py rows; along an
    // axis without a period (0) the coordinate is added, so no pixel equals
    // one up to 255 before it there. The large case samples every 7th row
    // and column; a single column has no shift to try along the rows.
    struct Case {
        int width, height, px, py, expectedX, expectedY;
    };
    const Case cases[] = {{96, 60, 8, 5, 8, 5},       {200, 41, 12, 0, 12, 1}, {30, 250, 0, 7, 1, 7},
                          {600, 400, 24, 16, 24, 16}, {40, 40, 0, 0, 1, 1},    {1, 50, 0, 3, 1, 3}};
    for (const Case& c : cases) {
        testing::Lcg random(uint32_t(c.width * 7 + c.height));
        std::vector<uint8_t> tile(size_t(c.width) * size_t(c.height));
        for (uint8_t& v : tile) v = uint8_t(random.below(256));
        PixelPlane plane(c.width, c.height);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const int sx = c.px > 0 ? x % c.px : 0, sy = c.py > 0 ? y % c.py : 0;
                const int added = (c.px > 0 ? 0 : x) + (c.py > 0 ? 0 : y);
                plane.at(x, y) = uint8_t(tile[size_t(sy) * size_t(c.width) + size_t(sx)] + added);
            }
        }
        const format2::TilePeriods periods = detectTilePeriods(plane);
        EXPECT_EQ(periods.x, c.expectedX) << c.width << "x" << c.height;
        EXPECT_EQ(periods.y, c.expectedY) << c.width << "x" << c.height;
    }
}

TEST(Format2Codec, OpaqueAlphaTableIsStoredAsNone) {
    Image image = generated(20, 10, 16, 9, false);
    image.alpha.assign(16, 255);
    const Image back = testing::readFormat2Stream(testing::format2Stream(image));
    EXPECT_TRUE(back.alpha.empty());
    EXPECT_EQ(back.pixels, image.pixels);
}

// A 6 x 4 image of 16 colours; the stream must stay these bytes.
Image smallImage() {
    Image image{6, 4, 16, std::vector<uint8_t>(48, 0), {}, {}};
    for (int k = 0; k < 16; ++k) {
        image.palette[size_t(3 * k)] = uint8_t(k * 16);
        image.palette[size_t(3 * k + 1)] = uint8_t(255 - k * 16);
        image.palette[size_t(3 * k + 2)] = uint8_t(k * k);
    }
    image.pixels = {0, 0, 1, 1, 2, 2, 0, 1, 1, 2, 2, 3, 1, 1, 2, 2, 3, 3, 9, 9, 9, 9, 9, 15};
    return image;
}

TEST(Format2Codec, SmallImageStreamBytes) {
    // Regenerate only with a new format version: every 2.0 file depends on it.
    const std::vector<uint8_t> expected = {0x51, 0x76, 0x00, 0x60, 0x04, 0xC0, 0x10, 0xAE, 0x50, 0xB8, 0x25, 0xD4, 0x0D,
                                           0xD1, 0x84, 0xC3, 0x4D, 0xE4, 0xFC, 0x7D, 0x34, 0xEB, 0xC1, 0x3A, 0x2A, 0xAB,
                                           0x00, 0x1F, 0x58, 0x3E, 0xF1, 0x90, 0x2C, 0x5B, 0xF5, 0x5B, 0xA1, 0x9E, 0x4F,
                                           0x59, 0x75, 0xA0, 0x5C, 0xA8, 0x93, 0x66, 0xCB, 0x56, 0x65, 0x40};
    EXPECT_EQ(testing::format2Stream(smallImage()), expected);
}

TEST(Format2Codec, EveryCutStreamFails) {
    const Image image = generated(48, 32, 256, 21, true);
    const std::vector<uint8_t> stream = testing::format2Stream(image);
    for (size_t length = 2; length < stream.size(); ++length) {
        const std::vector<uint8_t> cut(stream.begin(), stream.begin() + long(length));
        try {
            testing::readFormat2Stream(cut);
            ADD_FAILURE() << "decoded from " << length << " of " << stream.size() << " bytes";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.message, "invalid QVZ file.\n");
            // Zero bits stand in for four missing bytes: a cut among the last
            // bytes reaches the check value, which then differs (9).
            if (length + 5 <= stream.size()) {
                EXPECT_EQ(failure.exitCode, 3) << length;
            } else {
                EXPECT_TRUE(failure.exitCode == 3 || failure.exitCode == 9) << length;
            }
        }
    }
}

TEST(Format2Codec, DamagedStreamsFailOrDecodeTheImage) {
    const unsigned seed = std::random_device{}();
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    const Image image = generated(40, 24, 256, 23, true);
    const std::vector<uint8_t> stream = testing::format2Stream(image);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<uint8_t> damaged = stream;
        const int flips = 1 + int(random() % 4);
        for (int f = 0; f < flips; ++f) {
            // Past the header: a damaged size would only change the image's shape.
            const size_t at = 5 + random() % (damaged.size() - 5);
            damaged[at] = uint8_t(damaged[at] ^ (1u << (random() % 8)));
        }
        try {
            // Only damage that changes nothing decoded (the last byte's
            // padding bits) passes the check value.
            const Image back = testing::readFormat2Stream(damaged);
            if (back.width == 0) continue;  // a damaged marker or size: not read as 2.0
            EXPECT_EQ(back.pixels, image.pixels) << "trial " << trial;
            EXPECT_EQ(back.palette, image.palette) << "trial " << trial;
            EXPECT_EQ(back.alpha, image.alpha) << "trial " << trial;
        } catch (const Failure& failure) {
            // A damaged marker may also name no version (1, 0, 1 or 1, 1, 1, 1).
            EXPECT_TRUE(failure.message == "invalid QVZ file.\n" || failure.message == "no support QVZ format.\n")
                << "trial " << trial << ": " << failure.message;
        }
    }
}

}  // namespace
}  // namespace tesmar
