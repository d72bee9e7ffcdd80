// Reading by kind, the real PNG and GIF files of tests/data/originals, round
// trips through the PNG writer, and truncated and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "picture/picture_fixture.h"
#include "picture/picture_io.h"
#include "support/test_data.h"

namespace tesmar {
namespace {

using testing::Bytes;

Bytes dataBytes(const std::string& relative) {
    const std::string text = testing::dataFile(relative);
    return Bytes(text.begin(), text.end());
}

Bytes original(const std::string& name) { return dataBytes("corpus/originals/" + name); }

// "W x H, C colours, alpha|opaque", or the failure's code and message.
std::string outcomeOf(const Bytes& file) {
    // The colour count is the size of the palette, 16 or 256, not the number of colours in use.
    // Only Failure becomes text; another exception type escapes and fails the calling test.
    try {
        const Image image = readImage(file);
        return std::to_string(image.width) + " x " + std::to_string(image.height) + ", " +
               std::to_string(image.colours) + " colours, " + (image.alpha.empty() ? "opaque" : "alpha");
    } catch (const Failure& failure) {
        return std::to_string(failure.exitCode) + " " + failure.message;
    }
}

// What a reader may hand out: the shape Image promises.
void expectWellFormed(const Image& image) {
    // A failed ASSERT leaves this function only, so the caller goes on with the image. The order
    // matters here: the size checks come first so that max_element below has at least one pixel to
    // look at.
    ASSERT_TRUE(image.colours == 16 || image.colours == 256);
    ASSERT_GE(image.width, 1);
    ASSERT_LE(image.width, 4095);
    ASSERT_GE(image.height, 1);
    ASSERT_LE(image.height, 4095);
    ASSERT_EQ(image.palette.size(), size_t(3 * image.colours));
    ASSERT_EQ(image.pixels.size(), size_t(image.width) * size_t(image.height));
    // Each pixel has to index an existing palette entry: 0 to 15 with 16 colours.
    ASSERT_LT(*std::max_element(image.pixels.begin(), image.pixels.end()), image.colours);
    if (!image.alpha.empty()) {
        ASSERT_EQ(image.alpha.size(), size_t(image.colours));
        // An image with every entry at 255 must come with an empty alpha instead. That leaves one
        // form for an opaque picture, so that comparing images and testing alpha.empty() give a
        // clear answer.
        ASSERT_TRUE(std::any_of(image.alpha.begin(), image.alpha.end(), [](uint8_t a) { return a != 255; }));
    }
}

// Compares the whole Image, not just its pixels, after writing it as PNG and reading it back.
// Pictures that came from BMP or GIF files would take the same way through PNG.
void expectRoundTrip(const Image& image) {
    expectWellFormed(image);
    EXPECT_EQ(readImage(writePng(image)), image);
}

TEST(PictureKind, BySignature) {
    struct Case {
        std::string head;
        PictureKind kind;
    };
    // Four bytes settle PNG and three settle GIF, whatever follows, and letter case counts.
    // Everything else, even an empty file, is taken as BMP; the truncation test below relies on
    // these lengths.
    const Case cases[] = {
        {"", PictureKind::bmp},        {"\x89PN", PictureKind::bmp},
        {"\x89PNG", PictureKind::png}, {"\x89PNG\r\n\x1a\n", PictureKind::png},
        {"GI", PictureKind::bmp},      {"GIF", PictureKind::gif},
        {"GIF89a", PictureKind::gif},  {"gif89a", PictureKind::bmp},
        {"BM", PictureKind::bmp},      {"\x89png", PictureKind::bmp},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pictureKindOf(Bytes(c.head.begin(), c.head.end())), c.kind) << c.head;
    }
}

TEST(PictureKind, ReadImageTakesBmpFilesAsReadBmpDoes) {
    const Bytes bmp = dataBytes("golden_24x10.bmp");
    EXPECT_EQ(readImage(bmp), readBmp(bmp));
    // One byte matches neither signature, so the refusal comes from the BMP reader.
    EXPECT_EQ(outcomeOf(Bytes{'x'}), "9 invalid BMP file.\n");
}

TEST(PictureFiles, OriginalsReadOrAreRefused) {
    struct Case {
        const char* name;
        std::string outcome;
    };
    const Case cases[] = {
        {"apache2_c.gif", "20 x 22, 16 colours, alpha"},
        {"apache2_key.png", "16 x 16, 16 colours, alpha"},
        {"apache2_patch.png", "16 x 16, 256 colours, alpha"},
        {"awstats_android.png", "14 x 14, 16 colours, alpha"},
        {"awstats_at.png", "14 x 14, 16 colours, opaque"},
        {"awstats_unknown.png", "14 x 14, 16 colours, alpha"},
        {"boswars_morel_5.png", "64 x 128, 256 colours, alpha"},
        {"boswars_terrain1036.png", "128 x 128, 256 colours, opaque"},
        {"imagemagick_bc_s.png", "8 x 30, 256 colours, alpha"},
        {"imagemagick_black.png", "64 x 64, 16 colours, opaque"},
        {"imagemagick_hexagons.png", "100 x 26, 16 colours, opaque"},
        {"imagemagick_objects.png", "256 x 171, 256 colours, opaque"},
        {"imagemagick_right.gif", "20 x 20, 16 colours, alpha"},
        {"lbreakout2_font.png", "768 x 13, 256 colours, opaque"},
        {"lbreakout2_menuback.png",
         "9 too many colours in PNG file: 1777 (at most 256); reduce them with a palette quantiser, or keep the picture in a lossless truecolour format.\n"},
        {"perl_Xcamel.gif", "60 x 60, 256 colours, opaque"},
        {"perl_anim.gif", "9 GIF file with several images: not supported.\n"},
        {"powermanga_image001.gif", "16 x 16, 256 colours, opaque"},
        {"powermanga_next.png", "69 x 34, 256 colours, alpha"},
        {"tecnoballz_map53.png", "320 x 64, 256 colours, opaque"},
        {"warmux_arrow-down.png",
         "9 too many colours in PNG file: 279 (at most 256); reduce them with a palette quantiser, or keep the picture in a lossless truecolour format.\n"},
        {"warmux_black_arm2right.png", "11 x 9, 256 colours, alpha"},
        {"warmux_dead.png",
         "9 too many colours in PNG file: 371 (at most 256); reduce them with a palette quantiser, or keep the picture in a lossless truecolour format.\n"},
        {"warmux_head.png", "35 x 26, 256 colours, alpha"},
        {"xmahjongg_thin.gif", "9 GIF file with several images: not supported.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = original(c.name);
        EXPECT_EQ(outcomeOf(file), c.outcome);
        // A refusal starts with exit code 9 and a picture that reads starts with its width, so the
        // first character tells them apart. This holds as no listed width begins with 9; a picture
        // 96 wide would silently skip its round trip.
        if (c.outcome[0] != '9') expectRoundTrip(readImage(file));
    }
}

TEST(PictureFiles, GeneratedPngFilesRoundTrip) {
    const std::vector<testing::GeneratedFile> files = testing::generatedPngFiles();
    for (const testing::GeneratedFile& generated : files) {
        SCOPED_TRACE(generated.label);
        const Image image = readPng(generated.file);
        // Checked in both directions: transparency must not get lost, and an opaque file must not
        // gain an alpha table.
        EXPECT_EQ(image.alpha.empty(), !generated.transparency);
        expectRoundTrip(image);
    }
    // Guards against a generator that quietly yields fewer files. Palette, grey and RGB have 4, 5
    // and 2 depths, each without and with transparency: 8 + 10 + 4. The two alpha types add 2
    // depths each, 4 in all. Doubled for interlacing, that makes 44 + 8 = 52.
    EXPECT_EQ(files.size(), 2 * (8 + 10 + 4) + 2 * 4);
}

TEST(PictureFiles, GeneratedGifFilesRoundTrip) {
    for (const testing::GeneratedFile& generated : testing::generatedGifFiles()) {
        SCOPED_TRACE(generated.label);
        // Called directly rather than through readImage, so a wrong guess of the kind can't hide
        // behind another reader.
        const Image image = readGif(generated.file);
        EXPECT_EQ(image.alpha.empty(), !generated.transparency);
        expectRoundTrip(image);
    }
}

// Small files cut at every length and with each byte damaged in turn. A PNG
// file fails at once (its CRCs cover every chunk); a GIF file may read as
// something, which must then be a well-formed image.
TEST(PictureFiles, TruncatedAndDamagedFilesFailCleanly) {
    // Nine rows give each of the four GIF interlace passes something to hold: rows 0 and 8, then
    // 4, then 2 and 6, then the odd ones. Index 2 is declared transparent, but all 81 pixels use
    // index 1.
    testing::GifSpec interlacedGif;
    interlacedGif.screenWidth = 9;
    interlacedGif.screenHeight = 9;
    interlacedGif.globalTable = {{0, 0, 0}, {255, 255, 255}, {1, 2, 3}, {4, 5, 6}};
    interlacedGif.frames = {testing::GifFrame{0, 0, 9, 9, true, {}, 2, Bytes(81, 1)}};
    testing::PngSpec interlacedPng;
    interlacedPng.width = 9;
    interlacedPng.height = 9;
    interlacedPng.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    interlacedPng.interlaced = true;
    // Samples cycle through 0, 60, 120, 180, 240. As a pixel takes four of them, the first is (0,
    // 60, 120, 180), the second (240, 0, 60, 120), and the sixth repeats the first: five colours,
    // well within the limit of 256.
    for (int i = 0; i < 81 * 4; ++i) interlacedPng.samples.push_back(uint16_t(i % 5 * 60));
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"awstats_at.png", original("awstats_at.png")},
        {"awstats_unknown.png", original("awstats_unknown.png")},
        {"imagemagick_black.png", original("imagemagick_black.png")},
        {"interlaced RGBA PNG", testing::makePng(interlacedPng)},
        {"imagemagick_right.gif", original("imagemagick_right.gif")},
        {"apache2_c.gif", original("apache2_c.gif")},
        {"interlaced GIF", testing::makeGif(interlacedGif)},
    };
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        const bool png = file[0] == 0x89;
        // The reference for the cut files; if the undamaged file fails to read, the exception ends
        // the test here.
        const Image whole = readImage(file);
        for (size_t length = 0; length < file.size(); ++length) {
            const Bytes cut(file.begin(), file.begin() + long(length));
            const std::string outcome = outcomeOf(cut);
            // A cut inside the signature no longer shows its kind and falls to the BMP reader:
            // below 4 bytes for PNG, below 3 for GIF. From there on the file's own reader must
            // refuse it.
            const std::string invalid = length < (png ? 4u : 3u) ? "9 invalid BMP file.\n"
                                        : png                    ? "9 invalid PNG file.\n"
                                                                 : "9 invalid GIF file.\n";
            // A GIF file cut right before its trailer byte holds the whole image.
            if (!png && length == file.size() - 1) {
                EXPECT_EQ(readImage(cut), whole);
            } else {
                // For PNG this includes the cut that drops only the last byte.
                EXPECT_EQ(outcome, invalid) << "length " << length;
            }
        }
        for (size_t at = 0; at < file.size(); ++at) {
            // XOR with a non-zero value is sure to change the byte: the lowest bit, the bit that
            // switches the case of an ASCII letter, or all eight. Each round starts from a fresh
            // copy, so exactly one byte differs from the good file.
            for (uint8_t flip : {0x01, 0x20, 0xFF}) {
                Bytes damaged = file;
                damaged[at] ^= flip;
                try {
                    const Image image = readImage(damaged);
                    // Getting this far without a Failure is itself an error for PNG. For GIF the
                    // picture may differ from the original, so it is checked for its shape and
                    // round trip, not against whole.
                    EXPECT_FALSE(png) << "damaged byte " << at << " read";
                    expectRoundTrip(image);
                } catch (const Failure& failure) {
                    // Only the code is compared, because the message depends on where the damage
                    // falls: a changed first byte, for one, sends the file to the BMP reader.
                    EXPECT_EQ(failure.exitCode, 9) << failure.message;
                }
            }
        }
    }
}

}  // namespace
}  // namespace tesmar
