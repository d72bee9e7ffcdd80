// Pictures of many frames: GIF and APNG frames with their timing, metadata in
// its places, the writers giving back what the readers took, conversions and
// refusals between kinds, and the real animated GIF files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "picture/gif_viewer.h"
#include "picture/picture_fixture.h"
#include "picture/picture_form.h"
#include "picture/picture_io.h"
#include "support/test_data.h"

namespace tesmar {
namespace {

using testing::ApngFrame;
using testing::Bytes;
using testing::GifFrame;
using testing::GifSpec;
using testing::PngSpec;

// Turns the result of a call into one string, so that a single comparison pins both the exit code
// and the message. A Failure with code 9 and "invalid PNG file.\n" becomes "9 invalid PNG
// file.\n", newline included. An exception of another type is not caught here and fails the test
// that made the call.
std::string outcomeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Failure& failure) {
        return std::to_string(failure.exitCode) + " " + failure.message;
    }
    return "ok";
}

// A literal's bytes, zeros inside it included.
template <size_t n>
Bytes text(const char (&s)[n]) {
    // The array length n counts the literal's closing zero, so the last byte is dropped:
    // text("a\0b") has n = 4 and gives 3 bytes. Taking the length from the type, not from a search
    // for a zero, is what keeps inner zeros.
    return Bytes(s, s + n - 1);
}

// Screen 4 x 3, three frames: the whole screen; 2 x 2 at (1, 1) with a
// two-entry local table, transparent index 1, interlaced; 1 x 1 at (3, 2).
// A comment before the first frame, an application extension of two
// sub-blocks before the second, a comment after the last.
GifSpec threeFrames() {
    GifSpec spec;
    spec.screenWidth = 4;
    spec.screenHeight = 3;
    // Entries are written here as red, green, blue; the Picture that is read back holds them as
    // blue, green, red.
    spec.globalTable = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
    spec.background = 2;
    spec.loop = 0;
    // The values are left, top, width, height, interlaced, local table, transparent index and
    // pixels. An empty table means that the global one is used, and -1 means no transparent index.
    GifFrame whole{0, 0, 4, 3, false, {}, -1, {0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 1, 1}};
    whole.delay = 10;
    whole.disposal = 1;
    GifFrame local{1, 1, 2, 2, true, {{7, 7, 7}, {8, 8, 8}}, 1, {0, 1, 1, 0}};
    local.delay = 20;
    local.disposal = 2;
    // The delay is left unset for this frame, and the first test expects it to be read as 0.
    GifFrame dot{3, 2, 1, 1, false, {}, -1, {2}};
    dot.disposal = 3;
    spec.frames = {whole, local, dot};
    // The first number is the frame that the extension stands before, so 3, the number of frames,
    // puts it after the last. Then come the label (0xFE for a comment, 0xFF for an application
    // extension) and the data of its sub-blocks, without their length bytes.
    spec.extensions = {
        {0, 0xFE, {text("made by hand")}}, {1, 0xFF, {text("XMP DataXMP"), Bytes{1, 2, 3}}}, {3, 0xFE, {text("end")}}};
    return spec;
}

TEST(PictureFrames, GifFramesKeepTheirControlTablesAndExtensions) {
    const Picture picture = readPicture(testing::makeGif(threeFrames()));
    EXPECT_EQ(picture.kind, FileKind::gif);
    EXPECT_EQ(picture.width, 4);
    EXPECT_EQ(picture.height, 3);
    EXPECT_EQ(picture.loop, 0);
    EXPECT_EQ(picture.background, 2);
    // Red, the first global entry, is expected as 0, 0, 255 because the bytes of an entry run
    // blue, green, red.
    EXPECT_EQ(picture.palette, (Bytes{0, 0, 255, 0, 255, 0, 255, 0, 0, 9, 9, 9}));
    ASSERT_EQ(picture.frames.size(), 3u);
    const Frame& local = picture.frames[1];
    EXPECT_EQ((std::vector<int>{local.left, local.top, local.width, local.height}), (std::vector<int>{1, 1, 2, 2}));
    EXPECT_EQ(local.palette, (Bytes{7, 7, 7, 8, 8, 8}));
    EXPECT_EQ(local.pixels, (Bytes{0, 1, 1, 0}));
    EXPECT_EQ(local.transparent, 1);
    EXPECT_TRUE(local.interlaced);
    std::vector<int> delays, disposals;
    for (const Frame& frame : picture.frames) {
        delays.push_back(frame.delayNumerator);
        // The numbers of Disposal are those of the GIF file: 1 keeps the frame, 2 restores the
        // background, 3 restores what was there before.
        disposals.push_back(int(frame.disposal));
        // GIF delays are in hundredths of a second, so the denominator is 100 even for the frame
        // whose delay is 0.
        EXPECT_EQ(frame.delayDenominator, 100);
    }
    EXPECT_EQ(delays, (std::vector<int>{10, 20, 0}));
    EXPECT_EQ(disposals, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(picture.metadata.size(), 3u);
    // The kept data is the raw run of sub-blocks, each with its length byte in front and without
    // the closing zero block. 0x0c is 12, the length of "made by hand". The last member is the
    // frame that the block stands before.
    EXPECT_EQ(picture.metadata[0], (Metadata{0xFE, text("\x0cmade by hand"), 0}));
    EXPECT_EQ(picture.metadata[1], (Metadata{0xFF, text("\x0bXMP DataXMP\x03\x01\x02\x03"), 1}));
    // The literal is split because e is a hexadecimal digit: written in one piece, "\x03end" would
    // take the e into the escape.
    EXPECT_EQ(picture.metadata[2], (Metadata{0xFE,
                                             text("\x03"
                                                  "end"),
                                             3}));

    const Bytes written = writePicture(picture, FileKind::gif);
    // Two checks on the written file: the reader must get the same Picture from it, and the
    // viewer, which is handed the file bytes and not a Picture, must see the same as in the source
    // file.
    EXPECT_EQ(readPicture(written), picture);
    EXPECT_EQ(testing::viewGif(written), testing::viewGif(testing::makeGif(threeFrames())));
}

TEST(PictureFrames, LoopExtensionsOfTheUsualShapeBecomeTheLoopCount) {
    struct Case {
        const char* what;
        std::vector<testing::GifExtension> extensions;
        int loop;
        // The number of extensions expected to stay in the metadata, because they did not become
        // the loop count.
        size_t kept;
    };
    const Bytes netscape = text("NETSCAPE2.0");
    // The count is the two bytes after the leading 1, low byte first: {1, 5, 0} is 5 and {1, 0, 1}
    // is 0 + 1 * 256 = 256. A sub-block that starts with 2 is no loop count, so that extension
    // stays in the metadata and the loop remains -1, which means none was given.
    const Case cases[] = {
        {"none", {}, -1, 0},
        {"five repetitions", {{0, 0xFF, {netscape, Bytes{1, 5, 0}}}}, 5, 0},
        {"ANIMEXTS", {{0, 0xFF, {text("ANIMEXTS1.0"), Bytes{1, 0, 1}}}}, 256, 0},
        {"a second one stays", {{0, 0xFF, {netscape, Bytes{1, 2, 0}}}, {1, 0xFF, {netscape, Bytes{1, 3, 0}}}}, 2, 1},
        {"buffering sub-block", {{0, 0xFF, {netscape, Bytes{2, 0, 1, 0, 0}}}}, -1, 1},
    };
    for (const Case& c : cases) {
        GifSpec spec = threeFrames();
        // threeFrames() sets the loop to 0. With -1 the fixture adds no loop extension of its own,
        // so those of the case are the only ones in the file.
        spec.loop = -1;
        spec.extensions = c.extensions;
        const Picture picture = readPicture(testing::makeGif(spec));
        EXPECT_EQ(picture.loop, c.loop) << c.what;
        EXPECT_EQ(picture.metadata.size(), c.kept) << c.what;
        // For the case with two loop extensions this also fixes their order in the written file.
        // The count 2 has to come before the kept block with 3, or reading again would take 3 as
        // the loop count.
        EXPECT_EQ(readPicture(writePicture(picture, FileKind::gif)), picture) << c.what;
    }
}

TEST(PictureFrames, SingleImageCallsStillRefuseSeveralFrames) {
    const Bytes gif = testing::makeGif(threeFrames());
    // Both single-image calls must give the same refusal, whether the caller named the format or
    // left it to readImage to find out.
    EXPECT_EQ(outcomeOf([&] { readGif(gif); }), "9 GIF file with several images: not supported.\n");
    EXPECT_EQ(outcomeOf([&] { readImage(gif); }), "9 GIF file with several images: not supported.\n");
}

// What a one-frame GIF holds beyond its image, read from the file: what a
// viewer shows or a user would miss counts; how the file was encoded does not.
TEST(PictureFrames, OneFrameGifCountsWhatItsImageCannotHold) {
    struct Case {
        const char* what;
        GifSpec spec;
        uint8_t aspect;  // the screen descriptor's last byte
        // In order: the number of metadata blocks, then whether a delay, a loop count and a pixel
        // aspect ratio would be lost. An empty {} says that the image holds everything that
        // counts.
        BeyondImage expected;
    };
    // Builds a one-frame file on a 4 x 3 screen with a black and white table, so that a case
    // differs from the plain one just in what it names.
    const auto screen = [](GifFrame frame, int background = 0, bool gif89 = true) {
        GifSpec spec;
        spec.gif89 = gif89;
        spec.screenWidth = 4;
        spec.screenHeight = 3;
        spec.globalTable = {{0, 0, 0}, {255, 255, 255}};
        spec.background = background;
        spec.frames = {std::move(frame)};
        return spec;
    };
    const GifFrame whole{0, 0, 4, 3, false, {}, -1, {0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 1, 1}};
    GifFrame interlaced = whole;
    interlaced.interlaced = true;
    GifFrame disposed = whole;
    disposed.disposal = 2;
    GifFrame timed = whole;
    timed.delay = 25;
    GifSpec looped = screen(whole);
    looped.loop = 3;
    GifSpec commented = screen(whole);
    // With a single frame, place 0 is before it and place 1 after it. Both comments count, which
    // gives the 2 expected below.
    commented.extensions = {{0, 0xFE, {Bytes{'h', 'i'}}}, {1, 0xFE, {Bytes{'!'}}}};
    const Case cases[] = {
        {"plain", screen(whole), 0, {}},
        {"interlaced", screen(interlaced), 0, {}},
        {"87a", screen(whole, 0, false), 0, {}},
        {"background index of a covered screen", screen(whole, 1), 0, {}},
        {"a frame short of the screen, background index 1",
         screen(GifFrame{1, 1, 2, 2, false, {}, -1, {0, 1, 1, 0}}, 1),
         0,
         {}},
        {"disposal of the only frame", screen(disposed), 0, {}},
        {"delay", screen(timed), 0, {0, true, false, false}},
        {"loop extension", looped, 0, {0, false, true, false}},
        {"pixel aspect ratio", screen(whole), 49, {0, false, false, true}},
        {"comments", commented, 0, {2, false, false, false}},
    };
    for (const Case& c : cases) {
        Bytes gif = testing::makeGif(c.spec);
        // The signature takes bytes 0 to 5, then the screen descriptor has width (2), height (2),
        // flags (1) and background index (1), which puts the aspect byte at 6 + 6 = 12. By the GIF
        // formula, 49 means (49 + 15) / 64 = 1, square pixels, and it still counts as something
        // the image cannot hold.
        gif[12] = c.aspect;
        EXPECT_EQ(beyondImage(readPicture(gif)), c.expected) << c.what;
    }
}

// A 3 x 2 palette file of three entries, the middle one half transparent.
PngSpec paletteFrame(int width, int height, std::vector<uint16_t> samples) {
    PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    // Shorter than the palette on purpose: PNG takes the entries past the end of the alpha list as
    // opaque, so the third entry has alpha 255 when it is read.
    spec.paletteAlpha = {255, 128};
    spec.samples = std::move(samples);
    return spec;
}

std::vector<ApngFrame> twoLaterFrames() {
    // After the image come left, top, delay numerator and denominator, dispose_op and blend_op.
    // This frame covers the right two pixels of the lower row for 5/100 of a second, is then
    // undone (2) and is drawn over what is there (1).
    ApngFrame corner{paletteFrame(2, 1, {2, 2}), 1, 1, 5, 100, 2, 1};
    ApngFrame whole{paletteFrame(3, 2, {1, 1, 1, 0, 0, 0}), 0, 0, 0, 0, 1, 0};
    return {corner, whole};
}

TEST(PictureFrames, ApngFramesAreRead) {
    const PngSpec first = paletteFrame(3, 2, {0, 1, 2, 2, 1, 0});
    const Bytes apng = testing::makeApng(first, twoLaterFrames(), 3);
    const Picture picture = readPicture(apng);
    EXPECT_EQ(picture.kind, FileKind::png);
    EXPECT_EQ(picture.loop, 3);
    EXPECT_FALSE(picture.firstFrameHidden);
    EXPECT_EQ(picture.palette, (Bytes{30, 20, 10, 60, 50, 40, 90, 80, 70}));
    // The file gives alpha for two entries; the reader fills up the third with 255 so that the
    // list is as long as the palette.
    EXPECT_EQ(picture.alpha, (Bytes{255, 128, 255}));
    ASSERT_EQ(picture.frames.size(), 3u);
    EXPECT_EQ(picture.frames[0].pixels, (Bytes{0, 1, 2, 2, 1, 0}));
    EXPECT_EQ(picture.frames[0].delayNumerator, 1);
    EXPECT_EQ(picture.frames[0].delayDenominator, 10);
    const Frame& corner = picture.frames[1];
    EXPECT_EQ((std::vector<int>{corner.left, corner.top, corner.width, corner.height}), (std::vector<int>{1, 1, 2, 1}));
    EXPECT_EQ(corner.pixels, (Bytes{2, 2}));
    EXPECT_EQ(corner.delayNumerator, 5);
    EXPECT_EQ(corner.delayDenominator, 100);
    EXPECT_EQ(corner.disposal, Disposal::previous);  // dispose_op 2
    EXPECT_EQ(corner.blend, Blend::over);
    // The file says dispose_op 1. APNG numbers its disposals from 0 and Disposal follows the GIF
    // numbers from 1, so the value read is one higher: 1 becomes background (2), and 2 becomes
    // previous (3).
    EXPECT_EQ(picture.frames[2].disposal, Disposal::background);
    EXPECT_EQ(picture.frames[2].blend, Blend::source);
    EXPECT_EQ(readPicture(writePicture(picture, FileKind::png)), picture);
    EXPECT_EQ(outcomeOf([&] { readPng(apng); }), "9 animated PNG file: not supported.\n");

    // The image data outside the animation: a frame of its own, marked hidden.
    const Picture hidden = readPicture(testing::makeApng(first, twoLaterFrames(), 0, true));
    EXPECT_TRUE(hidden.firstFrameHidden);
    // Three again, although one of them is not part of the animation: the hidden image takes the
    // place of frame 0 and the two animated frames follow it. Code that walks the frames has to
    // look at firstFrameHidden first.
    ASSERT_EQ(hidden.frames.size(), 3u);
    EXPECT_EQ(hidden.frames[0].pixels, (Bytes{0, 1, 2, 2, 1, 0}));
    EXPECT_EQ(readPicture(writePicture(hidden, FileKind::png)), hidden);
}

TEST(PictureFrames, ApngColoursAreNumberedOverEveryFrame) {
    PngSpec first;
    first.width = 2;
    first.colourType = PNG_COLOR_TYPE_RGB;
    first.samples = {1, 2, 3, 4, 5, 6};
    ApngFrame later;
    later.spec = first;
    later.spec.width = 1;
    later.spec.samples = {7, 8, 9};
    const Picture picture = readPicture(testing::makeApng(first, {later}, 0));
    // Colours get their numbers in the order in which they first appear, going on from one frame
    // to the next. The first frame takes entries 0 and 1, and 7, 8, 9 of the later frame becomes
    // entry 2, stored as 9, 8, 7.
    EXPECT_EQ(picture.palette, (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7}));
    EXPECT_EQ(picture.frames[1].pixels, (Bytes{2}));
}

TEST(PictureFrames, DamagedApngIsRefused) {
    const PngSpec first = paletteFrame(3, 2, {0, 1, 2, 2, 1, 0});
    const Bytes good = testing::makeApng(first, twoLaterFrames(), 0);
    // Returns a copy of the good file with the nth chunk of a type, counted from 0, exchanged for
    // a new one. The search has no end condition, so the chunk asked for must exist.
    const auto replaced = [&](const std::string& type, size_t nth, const Bytes& data) {
        Bytes png = good;
        size_t at = 8;
        // Starts at 8, past the PNG signature. A chunk takes 12 bytes beside its data: length,
        // type and checksum of 4 each. The counter goes up on a matching type alone, since &&
        // stops before it otherwise.
        for (size_t seen = 0;; at += 12 + testing::be32At(png, at)) {
            if (std::memcmp(png.data() + at + 4, type.data(), 4) == 0 && seen++ == nth) break;
        }
        const Bytes chunk = testing::pngChunk(type, data);
        // The old chunk's own length decides how much is cut out, so the new data may be shorter
        // or longer than the old.
        png.erase(png.begin() + long(at), png.begin() + long(at + 12 + testing::be32At(png, at)));
        png.insert(png.begin() + long(at), chunk.begin(), chunk.end());
        return png;
    };
    // Data of an fcTL chunk, 26 bytes: five numbers of 4 bytes, the last being a top of 0, then a
    // delay of 1/10, the dispose_op and a blend_op of 0.
    const auto control = [](uint32_t sequence, uint32_t width, uint32_t height, uint32_t left, uint8_t dispose) {
        Bytes data = testing::be32Bytes({sequence, width, height, left, 0});
        data.insert(data.end(), {0, 1, 0, 10, dispose, 0});
        return data;
    };
    struct Case {
        const char* what;
        Bytes file;
    };
    // fcTL and fdAT share one run of sequence numbers: 0 for the first frame's fcTL, 1 and 2 for
    // the second frame, 3 and 4 for the third. The cases keep the right number unless the sequence
    // itself is tested, so another check has to refuse them. The frame beyond the canvas, for
    // example, is 2 wide at left 2, which ends at 4 on a canvas of 3.
    const Case cases[] = {
        {"frame count above the frames", replaced("acTL", 0, testing::be32Bytes({4, 0}))},
        {"no frames", replaced("acTL", 0, testing::be32Bytes({0, 0}))},
        {"short acTL", replaced("acTL", 0, Bytes{0, 0, 0, 3})},
        {"sequence out of order", replaced("fcTL", 1, control(2, 2, 1, 1, 0))},
        {"frame beyond the canvas", replaced("fcTL", 1, control(1, 2, 1, 2, 0))},
        {"empty frame", replaced("fcTL", 1, control(1, 0, 1, 0, 0))},
        {"first frame smaller than the image", replaced("fcTL", 0, control(0, 2, 2, 0, 0))},
        {"unknown dispose_op", replaced("fcTL", 2, control(3, 3, 2, 0, 3))},
        {"frame without data", replaced("fdAT", 0, testing::be32Bytes({2}))},
        {"broken frame data", replaced("fdAT", 1, Bytes{0, 0, 0, 4, 0x78, 0xDA, 1})},
    };
    // The undamaged file has to be read first. If it were refused too, the cases below would pass
    // without showing anything about the damage they name.
    ASSERT_EQ(outcomeOf([&] { readPicture(good); }), "ok");
    for (const Case& c : cases) EXPECT_EQ(outcomeOf([&] { readPicture(c.file); }), "9 invalid PNG file.\n") << c.what;
}

TEST(PictureFrames, AnimationChunksOutOfPlaceAreRefused) {
    const PngSpec first = paletteFrame(3, 2, {0, 1, 2, 2, 1, 0});
    const Bytes still = testing::makePng(first);
    const Bytes animated = testing::makeApng(first, twoLaterFrames(), 0);
    const Bytes actl = testing::pngChunk("acTL", testing::be32Bytes({1, 0}));
    // A control chunk that fits the still image, 3 x 2 at (0, 0) with sequence 0, so that the
    // missing acTL is the reason for the refusal and not its content.
    Bytes control = testing::be32Bytes({0, 3, 2, 0, 0});
    control.insert(control.end(), {0, 1, 0, 10, 0, 0});
    struct Case {
        const char* what;
        Bytes file;
    };
    // withChunk puts the new chunk right before the one named, so "IEND" means after the image
    // data and "IDAT" before it. A stray animation chunk makes the file invalid; it is neither
    // skipped nor kept as metadata.
    const Case cases[] = {
        {"acTL after the image data", testing::withChunk(still, "IEND", actl)},
        {"second acTL", testing::withChunk(animated, "IDAT", actl)},
        {"fcTL without acTL", testing::withChunk(still, "IDAT", testing::pngChunk("fcTL", control))},
        {"fdAT without acTL", testing::withChunk(still, "IEND", testing::pngChunk("fdAT", {0, 0, 0, 1, 0x78}))},
    };
    for (const Case& c : cases) EXPECT_EQ(outcomeOf([&] { readPicture(c.file); }), "9 invalid PNG file.\n") << c.what;
}

// The chunk types of a PNG file in order, and the data of the ancillary ones.
std::vector<std::string> chunkTypes(const Bytes& png) {
    std::vector<std::string> types;
    // The 12 is the size of a chunk without data. IEND is exactly that long, so <= is needed to
    // have it in the list, and the loop ends right after it.
    for (size_t at = 8; at + 12 <= png.size(); at += 12 + testing::be32At(png, at)) {
        types.emplace_back(png.begin() + long(at + 4), png.begin() + long(at + 8));
    }
    return types;
}

TEST(PictureFrames, PngChunksComeBackByteForByteInTheirPlaces) {
    Bytes png = testing::makePng(paletteFrame(3, 2, {0, 1, 2, 2, 1, 0}));
    const Bytes profile = {'s', 'R', 'G', 'B', 0, 0, 0x78, 0xDA, 3, 0, 0, 0, 0, 1};
    // Chunks put before the same target stand in the order of these calls, since each goes
    // directly before the target and so behind the ones already there. The lists below rely on
    // that.
    png = testing::withChunk(png, "PLTE", testing::pngChunk("gAMA", {0, 0, 0xB1, 0x8F}));
    png = testing::withChunk(png, "PLTE", testing::pngChunk("iCCP", profile));
    png = testing::withChunk(png, "IDAT", testing::pngChunk("pHYs", {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1}));
    png = testing::withChunk(png, "IDAT", testing::pngChunk("bKGD", {2}));
    // A private type, as the small second letter tells, and without any data. Both have to
    // survive: an unknown type is kept like a known one, and an empty block is not dropped.
    png = testing::withChunk(png, "IDAT", testing::pngChunk("prVt", {}));
    png = testing::withChunk(png, "IEND", testing::pngChunk("tEXt", text("Title\0tiles")));
    png = testing::withChunk(png, "IEND", testing::pngChunk("zTXt", {'a', 0, 0, 0x78, 0x9C, 3, 0, 0, 0, 0, 1}));
    png = testing::withChunk(png, "IEND", testing::pngChunk("iTXt", text("k\0\0\0\0\0v")));
    png = testing::withChunk(png, "IEND", testing::pngChunk("tIME", {0x07, 0xEA, 12, 31, 9, 59, 0}));
    const Picture picture = readPicture(png);
    std::vector<std::string> kept;
    for (const Metadata& block : picture.metadata) {
        // The tag holds the four letters of the type with the first in the highest byte. The digit
        // behind them is the place: 0 before the palette, 1 between palette and image data, 2
        // after the image data.
        kept.push_back(std::string(1, char(block.tag >> 24)) + char(block.tag >> 16) + char(block.tag >> 8) +
                       char(block.tag) + std::to_string(block.place));
    }
    EXPECT_EQ(kept, (std::vector<std::string>{"gAMA0", "iCCP0", "pHYs1", "bKGD1", "prVt1", "tEXt2", "zTXt2", "iTXt2",
                                              "tIME2"}));

    // Set to -1 so that the 0 expected below must come from the writer.
    int leftOut = -1;
    const Bytes written = writePicture(picture, FileKind::png, &leftOut);
    EXPECT_EQ(leftOut, 0);
    // tRNS is not among the metadata: the writer makes it anew from the picture's alpha, right
    // behind PLTE and ahead of the blocks of place 1.
    EXPECT_EQ(chunkTypes(written), (std::vector<std::string>{"IHDR", "gAMA", "iCCP", "PLTE", "tRNS", "pHYs", "bKGD",
                                                             "prVt", "IDAT", "tEXt", "zTXt", "iTXt", "tIME", "IEND"}));
    EXPECT_EQ(readPicture(written), picture);
}

TEST(PictureFrames, ChunksTiedToANonPaletteColourTypeAreLeftOutAndCounted) {
    PngSpec grey;
    grey.width = 2;
    grey.colourType = PNG_COLOR_TYPE_GRAY;
    grey.samples = {0, 200};
    Bytes png = testing::makePng(grey);
    // The picture is written back with a palette, so blocks that depend on the grey type no longer
    // fit. A grey bKGD, for example, is a two-byte sample (0, 200 is 200), while a palette file
    // wants a one-byte index there. With sBIT and the grey colour profile that makes 3 left out;
    // the text does not depend on the colour type and stays.
    png = testing::withChunk(png, "IDAT", testing::pngChunk("sBIT", {8}));
    png = testing::withChunk(png, "IDAT", testing::pngChunk("bKGD", {0, 200}));
    png = testing::withChunk(png, "IDAT", testing::pngChunk("iCCP", text("grey\0\0x")));
    png = testing::withChunk(png, "IDAT", testing::pngChunk("tEXt", text("a\0b")));
    const Picture picture = readPicture(png);
    int leftOut = -1;
    const Bytes written = writePicture(picture, FileKind::png, &leftOut);
    EXPECT_EQ(leftOut, 3);
    // The text now stands before PLTE: the grey file had no palette chunk to come after, so its
    // place is 0.
    EXPECT_EQ(chunkTypes(written), (std::vector<std::string>{"IHDR", "tEXt", "PLTE", "IDAT", "IEND"}));
    EXPECT_EQ(readImage(written), readImage(png));
}

TEST(PictureFrames, OtherKindsTakeWhatTheyCanHoldAndRefuseTheRest) {
    const Picture animatedGif = readPicture(testing::makeGif(threeFrames()));
    const Picture animatedPng =
        readPicture(testing::makeApng(paletteFrame(3, 2, {0, 1, 2, 2, 1, 0}), twoLaterFrames(), 0));
    Picture translucent = readPicture(testing::makePng(paletteFrame(3, 2, {0, 1, 2, 2, 1, 0})));
    Picture cutOut = translucent;
    // Alpha 0 instead of 128 in the middle entry. GIF knows fully transparent or opaque, so this
    // picture fits where the translucent one does not.
    cutOut.alpha = {255, 0, 255};
    Picture opaque = translucent;
    opaque.alpha.clear();
    Picture stillGif = animatedGif;
    stillGif.frames.resize(1);
    stillGif.metadata.pop_back();  // it followed the last frame
    struct Case {
        const char* what;
        // A reference, so the pictures above must live as long as the table does.
        const Picture& picture;
        FileKind kind;
        std::string outcome;
    };
    // The option named at the end of a refusal follows the picture's own kind, the one that can
    // hold it: --gif for the GIF frames, --png for those that were read from PNG.
    const Case cases[] = {
        {"GIF frames as BMP", animatedGif, FileKind::bmp,
         "9 a BMP file cannot hold transparency or several frames: use --gif.\n"},
        {"APNG frames with a translucent entry as GIF", animatedPng, FileKind::gif,
         "9 a GIF file cannot hold this picture: use --png.\n"},
        {"APNG frames as BMP", animatedPng, FileKind::bmp,
         "9 a BMP file cannot hold transparency or several frames: use --png.\n"},
        {"translucent entry as GIF", translucent, FileKind::gif, "9 a GIF file cannot hold this picture: use --png.\n"},
        {"transparency as BMP", cutOut, FileKind::bmp,
         "9 a BMP file cannot hold transparency or several frames: use --png.\n"},
        {"one transparent entry as GIF", cutOut, FileKind::gif, "ok"},
        {"opaque PNG as BMP", opaque, FileKind::bmp, "ok"},
        {"one GIF frame as PNG", stillGif, FileKind::png, "ok"},
    };
    for (const Case& c : cases) {
        int leftOut = -1;
        Bytes file;
        EXPECT_EQ(outcomeOf([&] { file = writePicture(c.picture, c.kind, &leftOut); }), c.outcome) << c.what;
        if (c.outcome != "ok") continue;
        // The same picture written in its own kind serves as the measure. Just the pixels are
        // compared, as the rest may differ between kinds.
        EXPECT_EQ(readImage(file).pixels, readImage(writePicture(c.picture, c.picture.kind)).pixels) << c.what;
        // No block crosses from one kind to another, so the count equals the whole metadata: 2 for
        // the GIF frame, 0 for the PNG pictures.
        EXPECT_EQ(size_t(leftOut), c.picture.metadata.size()) << c.what;
    }
    // The one transparent entry becomes the GIF's transparent index.
    EXPECT_EQ(readPicture(writePicture(cutOut, FileKind::gif)).frames[0].transparent, 1);
}

// Beside the blocks, a conversion tells the timing a single image loses and
// the aspect ratio an APNG has no place for; its own kind keeps everything.
TEST(PictureFrames, ConversionsTellWhatTheKindCannotHold) {
    Bytes gif = testing::makeGif(threeFrames());
    gif[12] = 49;  // the pixel aspect ratio
    const Picture animatedGif = readPicture(gif);
    Picture stillGif = animatedGif;
    stillGif.frames.resize(1);
    stillGif.metadata.pop_back();  // it followed the last frame
    Picture stillPng = readPicture(testing::makeApng(paletteFrame(3, 2, {0, 1, 2, 2, 1, 0}), twoLaterFrames(), 0));
    stillPng.frames.resize(1);
    // Alpha is present but opaque throughout. BMP accepts that: what counts is the values, not
    // whether a list exists.
    stillPng.alpha = {255, 255, 255};
    struct Case {
        const char* what;
        const Picture& picture;
        FileKind kind;
        BeyondImage expected;
    };
    // An APNG has delays and a loop count, so the frames lose their 3 blocks and the aspect ratio
    // alone. A single image loses timing and loop as well; a loop of 0 counts here, because it is
    // a stored value, unlike -1.
    const Case cases[] = {
        {"GIF frames as GIF", animatedGif, FileKind::gif, {}},
        {"GIF frames as APNG", animatedGif, FileKind::png, {3, false, false, true}},
        {"one GIF frame as PNG", stillGif, FileKind::png, {2, true, true, true}},
        {"one GIF frame as GIF", stillGif, FileKind::gif, {}},
        {"one APNG frame as BMP", stillPng, FileKind::bmp, {0, true, true, false}},
    };
    for (const Case& c : cases) {
        // Filled with wrong values first, so the cases that expect {} show that the call resets
        // every member and does not merely add to them.
        BeyondImage leftOut{9, true, true, true};
        writePictureTelling(c.picture, c.kind, leftOut);
        EXPECT_EQ(leftOut, c.expected) << c.what;
    }
}

// The three GIF frames as an APNG: one palette of the global table, the local
// colour and one transparent entry (moved to entry 0); delays in hundredths;
// disposal kept; the extensions counted as left out. Back as GIF, a viewer
// shows the same.
TEST(PictureFrames, GifFramesBecomeAnApngShownTheSame) {
    const Bytes gif = testing::makeGif(threeFrames());
    int leftOut = -1;
    const Bytes apng = writePicture(readPicture(gif), FileKind::png, &leftOut);
    EXPECT_EQ(leftOut, 3);
    Picture expected;
    expected.kind = FileKind::png;
    expected.width = 4;
    expected.height = 3;
    // Blue, green, red. The transparent entry takes number 0, and red, which had it, goes to the
    // end as 5; green, blue and 9, 9, 9 keep 1 to 3, and the local 7, 7, 7 gets 4. The local 8, 8,
    // 8 is absent because its index was the transparent one.
    expected.palette = {0, 0, 0, 0, 255, 0, 255, 0, 0, 9, 9, 9, 7, 7, 7, 0, 0, 255};
    expected.alpha = {0, 255, 255, 255, 255, 255};
    expected.loop = 0;
    // Members not set here keep the defaults of Frame, and the comparison of whole pictures covers
    // them too.
    Frame whole;
    whole.width = 4;
    whole.height = 3;
    // The source pixels with 0 changed to 5, since red moved; the others keep their numbers.
    whole.pixels = {5, 1, 2, 3, 3, 2, 1, 5, 5, 5, 1, 1};
    whole.delayNumerator = 10;
    whole.disposal = Disposal::keep;
    Frame local;
    local.left = local.top = 1;
    local.width = local.height = 2;
    local.pixels = {4, 0, 0, 4};
    local.delayNumerator = 20;
    local.disposal = Disposal::background;
    Frame dot;
    dot.left = 3;
    dot.top = 2;
    dot.width = dot.height = 1;
    dot.pixels = {2};
    dot.disposal = Disposal::previous;
    expected.frames = {whole, local, dot};
    const Picture read = readPicture(apng);
    EXPECT_EQ(read, expected);
    // Just the shown images are compared: tables and indices were renumbered on the way, and the
    // extensions are gone.
    EXPECT_EQ(testing::viewGif(writePicture(read, FileKind::gif)).shown, testing::viewGif(gif).shown);

    // A first frame smaller than the screen is widened, the rest transparent;
    // no loop extension is one play.
    GifSpec small = threeFrames();
    small.loop = -1;
    small.frames.erase(small.frames.begin());
    const Picture widened = readPicture(writePicture(readPicture(testing::makeGif(small)), FileKind::png));
    EXPECT_EQ(widened.loop, 1);
    // The transparent margin comes up before 7, 7, 7 this time, so red, moved away from entry 0,
    // stands at 4 and 7, 7, 7 at 5.
    EXPECT_EQ(widened.palette, (Bytes{0, 0, 0, 0, 255, 0, 255, 0, 0, 9, 9, 9, 0, 0, 255, 7, 7, 7}));
    ASSERT_EQ(widened.frames.size(), 2u);
    // The 2 x 2 frame at (1, 1) on the 4 x 3 canvas. Its pixels 0, 1, 1, 0 become 5, 0, 0, 5 at
    // columns 1 and 2 of rows 1 and 2; the added pixels are the transparent 0.
    EXPECT_EQ(widened.frames[0].pixels, (Bytes{0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 5, 0}));
    EXPECT_EQ(testing::viewGif(writePicture(widened, FileKind::gif)).shown,
              testing::viewGif(testing::makeGif(small)).shown);
}

// Entry 1 transparent instead of translucent; the last frame drawn over.
TEST(PictureFrames, ApngFramesBecomeAGifShownTheSame) {
    PngSpec first = paletteFrame(3, 2, {0, 1, 2, 2, 1, 0});
    first.paletteAlpha = {255, 0};
    std::vector<ApngFrame> later = twoLaterFrames();
    for (ApngFrame& frame : later) frame.spec.paletteAlpha = {255, 0};
    // A third of a second has no exact value in hundredths: 100 / 3 = 33.3, and the GIF is
    // expected to hold 33.
    later[1].delayNumerator = 1;
    later[1].delayDenominator = 3;
    later[1].blend = 1;
    const Picture apng = readPicture(testing::makeApng(first, later, 3));
    int leftOut = -1;
    const Bytes gif = writePicture(apng, FileKind::gif, &leftOut);
    EXPECT_EQ(leftOut, 0);
    const testing::ViewedGif viewed = testing::viewGif(gif);
    EXPECT_EQ(viewed.loop, 3);
    // Three colours, but a GIF table has a power of two entries, so a fourth of 0, 0, 0 fills it
    // up. The viewer gives them as red, green, blue.
    const Bytes table = {10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0};
    // In order: left, top, width, height, transparent index, delay, disposal, table, pixels. The
    // middle frame has -1 because none of its pixels uses entry 1. The delay of 1/10 becomes 10
    // hundredths.
    const std::vector<testing::StoredGifFrame> stored = {
        {0, 0, 3, 2, 1, 10, 1, table, {0, 1, 2, 2, 1, 0}},
        {1, 1, 2, 1, -1, 5, 3, table, {2, 2}},
        {0, 0, 3, 2, 1, 33, 2, table, {1, 1, 1, 0, 0, 0}},
    };
    EXPECT_EQ(viewed.frames, stored);
    // Red, green, blue, alpha: 0x0A141EFF is 10, 20, 30 and opaque, palette entry 0; the other is
    // entry 2. A plain 0 is a pixel where nothing shows.
    const uint32_t a = 0x0A141EFF, c = 0x46505AFF;
    // The second frame puts c on the right two pixels of the lower row and is undone afterwards.
    // The third is transparent in its upper row, so a, 0, c of the first frame stay visible there,
    // and its lower row covers the rest with a.
    const std::vector<std::vector<uint32_t>> shown = {
        {a, 0, c, c, 0, a},
        {a, 0, c, c, c, c},
        {a, 0, c, a, a, a},
    };
    EXPECT_EQ(viewed.shown, shown);

    // Refused, naming the kind that keeps them: an image outside the
    // animation, and a replacing frame whose transparent pixels would clear
    // what the frame before left.
    later[1].blend = 0;
    const Bytes replacing = testing::makeApng(first, later, 3);
    const Bytes hidden = testing::makeApng(first, twoLaterFrames(), 0, true);
    for (const Bytes* file : {&replacing, &hidden}) {
        EXPECT_EQ(outcomeOf([&] { writePicture(readPicture(*file), FileKind::gif); }),
                  "9 a GIF file cannot hold this picture: use --png.\n");
    }
}

// Two frames of 256 colours each, none shared: more than one PNG palette.
TEST(PictureFrames, GifFramesOfMoreThan256ColoursAreRefusedAsPng) {
    GifSpec spec;
    spec.screenWidth = spec.screenHeight = 16;
    for (int f = 0; f < 2; ++f) {
        GifFrame frame{0, 0, 16, 16, false, {}, -1, {}};
        for (int k = 0; k < 256; ++k) {
            // The frame number is the green value, so the two frames share no colour and need 512
            // entries together.
            frame.localTable.push_back({uint8_t(k), uint8_t(f), 0});
            frame.pixels.push_back(uint8_t(k));
        }
        spec.frames.push_back(frame);
    }
    EXPECT_EQ(outcomeOf([&] { writePicture(readPicture(testing::makeGif(spec)), FileKind::png); }),
              "9 a PNG file cannot hold these frames: use --gif.\n");
    spec.frames.pop_back();
    // Twice the same frame: still two frames, but 256 colours in all, exactly what a PNG palette
    // holds. This checks that the limit itself is accepted.
    spec.frames.push_back(spec.frames.front());
    EXPECT_EQ(outcomeOf([&] { writePicture(readPicture(testing::makeGif(spec)), FileKind::png); }), "ok");
}

// A real GIF's frames back as GIF (as stored and as shown) and, through an
// APNG (its colours fit one palette), shown the same.
void expectBackAsGifAndThroughApng(const std::string& name, const Bytes& source) {
    const Picture picture = readPicture(source);
    // The name takes no part in the checks; it tells which file a failure belongs to. A refusal by
    // the writer is not caught here and ends the calling test.
    EXPECT_EQ(readPicture(writePicture(picture, FileKind::gif)), picture) << name;
    const testing::ViewedGif viewed = testing::viewGif(source);
    EXPECT_EQ(testing::viewGif(writePicture(picture, FileKind::gif)), viewed) << name;
    const Picture animated = readPicture(writePicture(picture, FileKind::png));
    EXPECT_EQ(animated.frames.size(), picture.frames.size()) << name;
    // Compared with the check above, where everything the viewer gives must agree, this one looks
    // at the shown images alone, as the way through the APNG changes tables and indices.
    EXPECT_EQ(testing::viewGif(writePicture(animated, FileKind::gif)).shown, viewed.shown) << name;
}

TEST(PictureFrames, RealAnimatedGifsComeBackAsStoredAndAsShown) {
    // Each file with its number of frames. Reader and viewer are both held to that number, so
    // frames lost by both alike would still be noticed.
    const std::pair<const char*, size_t> files[] = {
        {"dokuwiki_throbber.gif", 6},        {"libjs-dojo-dojox_emoticonAngry.gif", 11},
        {"libjs-lightbox2_loading.gif", 24}, {"php-horde-imp_reload.gif", 60},
        {"pidgin-themes_cz.gif", 28},        {"pidgin-themes_yahoo_silent.gif", 17},
        {"wordpress_loader.gif", 8},         {"wordpress_wpspin_light.gif", 12},
        {"xmahjongg_small.gif", 45},         {"xmahjongg_thin.gif", 51},
    };
    for (const auto& [name, frames] : files) {
        const std::string stored = testing::dataFile(std::string("corpus/animated/") + name);
        const Bytes source(stored.begin(), stored.end());
        EXPECT_EQ(readPicture(source).frames.size(), frames) << name;
        EXPECT_EQ(testing::viewGif(source).frames.size(), frames) << name;
        expectBackAsGifAndThroughApng(name, source);
    }
}

// Every file of the larger set, as above.
TEST(PictureFrames, LargerRealSetComesBackAsGifAndThroughApng) {
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(testing::dataPath("corpus/animated-debian"))) {
        // Other files may lie in the directory without being read or counted; subdirectories are
        // not entered.
        if (entry.path().extension() != ".gif") continue;
        ++files;
        const std::string stored = testing::readFile(entry.path().string());
        const Bytes source(stored.begin(), stored.end());
        // A file with one image would say nothing about animation, so such a file in the set
        // counts as a failure.
        EXPECT_GT(readPicture(source).frames.size(), 1u) << entry.path();
        expectBackAsGifAndThroughApng(entry.path().filename().string(), source);
    }
    // Without this count an empty directory would pass, as the loop would have nothing to check.
    // Adding or removing a GIF file means changing the number here.
    EXPECT_EQ(files, 77u);
}

}  // namespace
}  // namespace tesmar
