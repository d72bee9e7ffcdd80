// 2.1 pictures through the library: every kind of picture comes back whole
// (frames coded apart and as one plane, transparent indices that differ
// between frames, fields cycling through a few values, a table of
// scattered hues, motion, animated PNG,
// metadata, a single image), the single-image calls on a picture stream, and damaged
// streams (a Failure or the very picture, never another one).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture/picture_fixture.h"
#include "tesmar/tesmar.h"

namespace tesmar {
namespace {

using testing::Bytes;
using testing::GifFrame;
using testing::GifSpec;

// Screen 6 x 5, four frames of a moving 2 x 2 block with transparency and
// the three disposals; optionally one with a local table (which makes the
// frames be coded apart).
Bytes movingBlock(bool localTable) {
    GifSpec spec;
    spec.screenWidth = 6;
    spec.screenHeight = 5;
    spec.globalTable = {{0, 0, 0}, {255, 255, 255}, {200, 10, 10}, {10, 200, 10}};
    spec.loop = 0;
    GifFrame background{0, 0, 6, 5, false, {}, -1, Bytes(30, 1)};
    background.disposal = 1;
    spec.frames = {background};
    for (int k = 0; k < 3; ++k) {
        GifFrame block{1 + k, 1, 2, 2, k == 1, {}, 3, {2, 3, 3, 2}};
        block.delay = 5;
        block.disposal = k + 1;
        spec.frames.push_back(block);
    }
    if (localTable) spec.frames[2].localTable = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    spec.extensions = {{1, 0xFE, {Bytes{'h', 'i'}}}};
    return testing::makeGif(spec);
}

// Screen 5 x 4 blinking between a whole frame and a small one, whose
// transparent indices differ (2 and 3, which the other frames show as
// colours; 200, beyond the table and the 16 colours coded, marks no pixel;
// one frame has none), so the stacked plane swaps indices, looks back two
// frames and knows the places outside the small rectangle.
Bytes blinking() {
    GifSpec spec;
    spec.screenWidth = 5;
    spec.screenHeight = 4;
    spec.globalTable = {{0, 0, 0}, {255, 255, 255}, {200, 10, 10}, {10, 200, 10}};
    GifFrame whole{0, 0, 5, 4, false, {}, 3, {0, 1, 2, 3, 3, 1, 1, 2, 3, 0, 2, 2, 3, 3, 1, 0, 0, 1, 2, 3}};
    whole.disposal = 1;
    GifFrame small{1, 1, 3, 2, false, {}, 2, {3, 2, 1, 2, 3, 0}};
    small.disposal = 2;
    GifFrame beyond = whole;
    beyond.transparent = 200;
    GifFrame opaque = whole;
    opaque.transparent = -1;
    spec.frames = {whole, small, beyond, small, opaque, small};
    return testing::makeGif(spec);
}

// Two frames over a table of two hues in no order, with a repeated entry
// and ties in the first components: green and red are predicted from the
// earlier entry nearest in the components before and from those on either
// side in the component before (on one side only, at an equal value,
// interpolated downwards, carried past 255), which must be ones the decoder
// already has. Frame names count up in blocks of one length, then
// one of another length and one of a long sub-block.
Bytes scatteredHues() {
    GifSpec spec;
    spec.screenWidth = 4;
    spec.screenHeight = 2;
    spec.globalTable = {{255, 229, 33}, {104, 95, 76},   {251, 216, 15}, {255, 229, 33}, {105, 97, 76}, {240, 182, 0},
                        {255, 230, 35}, {128, 126, 121}, {247, 203, 0},  {240, 183, 0},  {106, 98, 77}, {0, 0, 0},
                        {255, 228, 32}, {104, 95, 76},   {252, 217, 17}, {0, 0, 0}};
    GifFrame first{0, 0, 4, 2, false, {}, -1, {0, 1, 2, 3, 4, 5, 6, 7}};
    GifFrame second{0, 0, 4, 2, false, {}, -1, {8, 9, 10, 11, 0, 2, 4, 6}};
    spec.frames = {first, second};
    const auto text = [](const std::string& t) { return Bytes(t.begin(), t.end()); };
    spec.extensions = {{0, 0xCE, {text("dot-1")}},
                       {0, 0xCE, {text("dot-2")}},
                       {1, 0xCE, {text("dot-3")}},
                       {1, 0xCE, {text("dot-10")}},
                       {2, 0xFE, {Bytes(255, 'x')}}};
    return testing::makeGif(spec);
}

// Screen 8 x 3 of eight columns, then the same scrolled two to the left:
// what it is drawn over agrees at an offset of two by far more than in
// place, so the motion is coded.
Bytes scrolling() {
    GifSpec spec;
    spec.screenWidth = 8;
    spec.screenHeight = 3;
    for (int k = 0; k < 8; ++k) spec.globalTable.push_back({uint8_t(30 * k), uint8_t(255 - 30 * k), uint8_t(k)});
    Bytes columns, scrolled;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 8; ++x) {
            columns.push_back(uint8_t(x));
            scrolled.push_back(uint8_t((x + 2) % 8));
        }
    }
    spec.frames = {GifFrame{0, 0, 8, 3, false, {}, -1, columns}, GifFrame{0, 0, 8, 3, false, {}, -1, scrolled}};
    return testing::makeGif(spec);
}

// Screen 4 x 3, frames cycling through three rectangles, delays and
// transparent indices: each field after the third frame is one of the
// recent values, the one two frames back or the one three back.
Bytes cycling() {
    GifSpec spec;
    spec.screenWidth = 4;
    spec.screenHeight = 3;
    spec.globalTable = {{0, 0, 0}, {255, 255, 255}, {200, 10, 10}, {10, 200, 10}};
    GifFrame a{0, 0, 4, 3, false, {}, 1, {0, 1, 2, 3, 3, 2, 1, 0, 0, 1, 2, 3}};
    a.delay = 4;
    GifFrame b{1, 0, 2, 2, false, {}, 2, {2, 3, 3, 2}};
    b.delay = 9;
    GifFrame c{0, 1, 3, 2, false, {}, -1, {1, 1, 3, 0, 0, 2}};
    c.delay = 300;
    spec.frames = {a, b, c, a, b, c, b, a};
    return testing::makeGif(spec);
}

Bytes animatedPng(bool hidden) {
    testing::PngSpec first;
    first.width = 4;
    first.height = 3;
    first.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    first.paletteAlpha = {0};
    first.samples = {0, 1, 2, 1, 1, 2, 1, 0, 2, 2, 2, 2};
    testing::ApngFrame later{first, 1, 1, 3, 50, 1, 1};
    later.spec.width = 2;
    later.spec.height = 2;
    later.spec.samples = {2, 0, 0, 2};
    Bytes png = testing::makeApng(first, {later, later}, 2, hidden);
    return testing::withChunk(png, "IEND", testing::pngChunk("tEXt", {'k', 0, 'v'}));
}

std::vector<Picture> pictures() {
    Picture bmpKind = readPicture(movingBlock(false));
    bmpKind.frames.resize(1);
    bmpKind.metadata.clear();
    bmpKind.kind = FileKind::bmp;
    Picture png = readPicture(testing::makePng(testing::PngSpec{
        2, 2, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, std::nullopt, {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3}}));
    png.metadata.push_back(Metadata{testing::be32At(Bytes{'t', 'I', 'M', 'E'}, 0), {7, 234, 12, 31, 0, 0, 0}, 2});
    return {readPicture(movingBlock(false)),
            readPicture(movingBlock(true)),
            readPicture(animatedPng(false)),
            readPicture(animatedPng(true)),
            bmpKind,
            png,
            readPicture(blinking()),
            readPicture(scatteredHues()),
            readPicture(scrolling()),
            readPicture(cycling())};
}

TEST(FrameLayer, PicturesComeBackWhole) {
    for (const Picture& picture : pictures()) {
        SCOPED_TRACE(std::to_string(picture.frames.size()) + " frames, kind " + std::to_string(int(picture.kind)));
        const Bytes stream = compressPicture(picture);
        EXPECT_EQ(decompressPicture(stream), picture);
    }
}

// A picture built by hand may carry an alpha table of 255 only, which the
// readers never give: it is kept as none, as for single images (found by
// fuzzing: the stream failed its own verification as damaged). Both ways of
// coding the frames: apart (one own table) and as one plane.
TEST(FrameLayer, OpaqueAlphaTableComesBackAsNone) {
    for (const bool ownTable : {false, true}) {
        Picture picture = readPicture(movingBlock(ownTable));
        ASSERT_TRUE(picture.alpha.empty());
        picture.alpha = {255, 255, 255, 255};
        Picture expected = picture;
        expected.alpha.clear();
        EXPECT_EQ(decompressPicture(compressPicture(picture)), expected) << "own table " << ownTable;
    }
}

TEST(FrameLayer, SingleImageCallsOnPictureStreams) {
    const std::vector<Picture> all = pictures();
    // One frame: the image readPng and readGif give of that picture.
    const Picture& still = all[5];
    EXPECT_EQ(decompress(compressPicture(still)), readImage(writePicture(still, FileKind::png)));
    // A 1.x or 2.0 stream is a picture of kind bmp.
    const Image image = readImage(writePicture(still, FileKind::png));
    CompressionOptions options;
    options.format = FormatVersion::v2_0;
    const Picture fromImage = decompressPicture(compress(image, options));
    EXPECT_EQ(fromImage.kind, FileKind::bmp);
    ASSERT_EQ(fromImage.frames.size(), 1u);
    EXPECT_EQ(fromImage.frames[0].pixels, image.pixels);
    // Several frames do not fit the one image.
    try {
        decompress(compressPicture(all[0]));
        ADD_FAILURE() << "several frames expanded into one image";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message, "no support QVZ format.\n");
    }
}

// Every byte of each stream changed in turn, and the stream cut at every
// length: the decoder fails or (where the change fell in bits it never reads)
// gives the very picture.
TEST(FrameLayer, DamagedStreamsFailOrGiveThePictureBack) {
    for (const Picture& picture : pictures()) {
        const Bytes stream = compressPicture(picture);
        size_t failures = 0, cases = 0;
        const auto tryDecode = [&](const Bytes& damaged) {
            ++cases;
            try {
                EXPECT_EQ(decompressPicture(damaged), picture);
            } catch (const Failure&) {
                ++failures;
            }
        };
        for (size_t at = 0; at < stream.size(); ++at) {
            for (uint8_t mask : {0x01, 0x80}) {
                Bytes damaged = stream;
                damaged[at] ^= mask;
                tryDecode(damaged);
            }
        }
        for (size_t length = 0; length < stream.size(); ++length)
            tryDecode(Bytes(stream.begin(), stream.begin() + long(length)));
        EXPECT_GT(failures, cases * 9 / 10);
    }
}

}  // namespace
}  // namespace tesmar
