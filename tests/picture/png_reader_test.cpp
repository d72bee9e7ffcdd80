// The PNG reader on generated files of every colour type, bit depth,
// interlacing and transparency kind, and on damaged, oversized and animated
// files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture/picture_fixture.h"
#include "picture/picture_io.h"

namespace tesmar {
namespace {

using testing::Bytes;
using testing::makePng;
using testing::pngChunk;
using testing::PngSpec;
using testing::withChunk;

// The fixture's text is "read" when readPng accepts the file, and otherwise the exit code, a space
// and the message, as in "9 invalid PNG file.\n". Tests compare the whole string, so a changed
// message or code shows up here.
std::string failureOf(const Bytes& png) { return testing::failureOf(readPng, png); }

// Palette entries 0..n-1 as BGR bytes the way Image holds them, for entries
// (10k, 10k + 1, 10k + 2) in RGB.
std::vector<uint8_t> numberedBgr(int n, int colours) {
    // Zero filling makes the entries from n on black, which is the padding expected of the reader.
    // For 3 entries in 16 colours the table has 48 bytes, of which the loop sets the first 9.
    std::vector<uint8_t> bgr(size_t(3 * colours), 0);
    for (int k = 0; k < n; ++k) {
        // The cast wraps at 256, so entry 26 gets 260 - 256 = 4. Entries 128 apart are equal
        // because 10 * 128 is a multiple of 256. The 256-entry case therefore also demands that
        // repeated colours stay separate entries.
        bgr[size_t(3 * k)] = uint8_t(10 * k + 2);
        bgr[size_t(3 * k + 1)] = uint8_t(10 * k + 1);
        bgr[size_t(3 * k + 2)] = uint8_t(10 * k);
    }
    return bgr;
}

// Must follow the same formula and wrapping as numberedBgr, with red first instead of blue, or the
// palette comparisons lose their meaning.
std::vector<testing::Rgb> numberedRgb(int n) {
    std::vector<testing::Rgb> rgb;
    for (int k = 0; k < n; ++k) rgb.push_back({uint8_t(10 * k), uint8_t(10 * k + 1), uint8_t(10 * k + 2)});
    return rgb;
}

// The interlaced copy of a file reads as the file does.
void expectSameInterlaced(PngSpec spec, const Image& plain) {
    // spec is the function's own copy, so the flag does not reach the caller, which may go on to
    // use its spec for further files.
    spec.interlaced = true;
    EXPECT_EQ(readPng(makePng(spec)), plain) << "interlaced";
}

// A palette file must come back with its own numbering, unlike the files with colour samples,
// which are renumbered by first appearance.
TEST(PngReader, PaletteFilesKeepEntriesAndIndices) {
    struct Case {
        int bitDepth;
        int entries;
        int colours;  // expected
    };
    // The number of entries decides between 16 and 256 colours, not the bit depth: at 8 bits, 16
    // entries still give 16 colours and 17 give 256.
    const Case cases[] = {{1, 2, 16}, {2, 3, 16}, {4, 16, 16}, {8, 16, 16}, {8, 5, 16}, {8, 17, 256}, {8, 256, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE("depth " + std::to_string(c.bitDepth) + ", " + std::to_string(c.entries) + " entries");
        PngSpec spec;
        spec.width = 9;   // odd, across byte boundaries at every depth below 8
        spec.height = 9;  // every interlace pass has rows
        spec.bitDepth = c.bitDepth;
        spec.palette = numberedRgb(c.entries);
        // 7 shares no factor with any of the entry counts, so the indices run through the whole
        // palette where 81 pixels are enough for it. With 16 entries they begin 0, 7, 14, 5, which
        // a reader that renumbered colours would return as 0, 1, 2, 3.
        for (int i = 0; i < 81; ++i) spec.samples.push_back(uint16_t((i * 7) % c.entries));
        const Image image = readPng(makePng(spec));
        EXPECT_EQ(image.width, 9);
        EXPECT_EQ(image.height, 9);
        EXPECT_EQ(image.colours, c.colours);
        EXPECT_EQ(image.palette, numberedBgr(c.entries, c.colours));
        // The samples are 16 bits wide in the spec and one byte in the image. Narrowing loses
        // nothing, since the largest index is 255.
        EXPECT_EQ(image.pixels, std::vector<uint8_t>(spec.samples.begin(), spec.samples.end()));
        EXPECT_TRUE(image.alpha.empty());
        // Comparing with the plain image is enough, because that image has just been checked
        // against the expected values.
        expectSameInterlaced(spec, image);
    }
}

// The alpha table is as long as the padded palette, not as the file's tRNS chunk, and it is left
// out when it would say nothing.
TEST(PngReader, PaletteTransparencyGivesOneAlphaPerEntry) {
    PngSpec spec;
    spec.width = 3;
    spec.height = 2;
    spec.bitDepth = 2;
    spec.palette = numberedRgb(3);
    spec.samples = {0, 1, 2, 2, 1, 0};
    spec.paletteAlpha = {0, 128};  // entry 2 and the padding opaque
    Image image = readPng(makePng(spec));
    // Three entries give a 16-colour image, so 16 alphas are expected: 0, 128 and then fourteen
    // times 255.
    std::vector<uint8_t> alpha(16, 255);
    alpha[0] = 0;
    alpha[1] = 128;
    EXPECT_EQ(image.alpha, alpha);
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{0, 1, 2, 2, 1, 0}));
    expectSameInterlaced(spec, image);

    // Three explicit 255s must give the same empty table as a file without transparency, so code
    // that uses the image can take an empty alpha to mean opaque.
    spec.paletteAlpha = {255, 255, 255};  // opaque throughout: no table
    EXPECT_TRUE(readPng(makePng(spec)).alpha.empty());
}

// Grey samples up to 8 bits serve directly as palette indices, and the palette is the full ramp of
// the depth, whatever levels the picture uses.
TEST(PngReader, GreyFilesGetTheirLevelsAsPalette) {
    struct Case {
        int bitDepth;
        std::vector<uint16_t> samples;  // 4 x 1
        std::vector<uint8_t> levels;    // expected grey of entries 0, 1, ...: first ones only
        int colours;
    };
    // Level k is k * 255 / (2^depth - 1), which is a step of 255, 85, 17 or 1. Depths up to 4 fit
    // in 16 colours. Depth 8 gives 256 even though these four pixels use only four levels.
    const Case cases[] = {
        {1, {0, 1, 1, 0}, {0, 255}, 16},
        {2, {0, 3, 2, 1}, {0, 85, 170, 255}, 16},
        {4, {15, 1, 0, 7}, {0, 17, 34, 51}, 16},
        {8, {200, 0, 255, 1}, {0, 1, 2, 3}, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("depth " + std::to_string(c.bitDepth));
        PngSpec spec;
        spec.width = 4;
        spec.colourType = PNG_COLOR_TYPE_GRAY;
        spec.bitDepth = c.bitDepth;
        spec.samples = c.samples;
        const Image image = readPng(makePng(spec));
        EXPECT_EQ(image.colours, c.colours);
        // The indices equal the raw samples: at 4 bits 15, 1, 0, 7 stay as they are and are
        // neither scaled to 255, 17, 0, 119 nor renumbered.
        EXPECT_EQ(image.pixels, std::vector<uint8_t>(c.samples.begin(), c.samples.end()));
        for (size_t k = 0; k < c.levels.size(); ++k) {
            EXPECT_EQ(image.palette[3 * k], c.levels[k]);
            EXPECT_EQ(image.palette[3 * k + 1], c.levels[k]);
            EXPECT_EQ(image.palette[3 * k + 2], c.levels[k]);
        }
        // At 2 bits this is entry 3, whose bytes start at 9. For depth 8 the levels listed in the
        // case stop at 3, so this is the check of the ramp's far end.
        const size_t last = size_t(1 << c.bitDepth) - 1;  // the top level is white
        EXPECT_EQ(image.palette[3 * last], 255);
        EXPECT_TRUE(image.alpha.empty());

        // The last field of png_color_16 is the grey value, given in the file's own depth: at 2
        // bits the value 1 names the level shown as 85, not a grey of 1.
        spec.transparent = png_color_16{0, 0, 0, 0, 1};  // grey value 1
        const Image transparent = readPng(makePng(spec));
        // The table must cover the padding as well: a 1-bit file has two levels but gets 16
        // alphas. An empty table would let the loop below pass without comparing anything, so the
        // size is asserted first.
        ASSERT_EQ(transparent.alpha.size(), size_t(c.colours));
        for (size_t k = 0; k < transparent.alpha.size(); ++k) EXPECT_EQ(transparent.alpha[k], k == 1 ? 0 : 255) << k;
    }
}

// Files with colour samples: the palette is each distinct colour (RGBA) in
// the order it first appears.
TEST(PngReader, ColourFilesAreNumberedByFirstAppearance) {
    // Samples are interleaved by pixel, so the 4 x 2 picture needs 8 values for grey, 16 for grey
    // with alpha, 24 for RGB and 32 for RGBA.
    struct Case {
        const char* what;
        int colourType;
        int bitDepth;
        std::vector<uint16_t> samples;  // 4 x 2
        std::optional<png_color_16> transparent;
        std::vector<uint8_t> palette;  // expected BGR of the defined entries
        std::vector<uint8_t> alpha;    // expected alpha of the defined entries; empty: none
        std::vector<uint8_t> pixels;
    };
    // A 16-bit sample is exact when both its bytes are equal: 0x0909 becomes 9. Alpha is part of a
    // colour's identity, so (1, 2, 3, 255) and (1, 2, 3, 0) take two entries with the same BGR
    // bytes. Fully transparent pixels are not merged either: (1, 2, 3, 0) and (0, 0, 0, 0) stay
    // apart. A transparent colour given by tRNS keeps its place in the numbering and only its
    // alpha becomes 0.
    const Case cases[] = {
        {"RGB 8",
         PNG_COLOR_TYPE_RGB,
         8,
         {9, 8, 7, 1, 2, 3, 9, 8, 7, 9, 8, 7, 1, 2, 3, 4, 5, 6, 1, 2, 3, 9, 8, 7},
         std::nullopt,
         {7, 8, 9, 3, 2, 1, 6, 5, 4},
         {},
         {0, 1, 0, 0, 1, 2, 1, 0}},
        {"RGB 8, tRNS",
         PNG_COLOR_TYPE_RGB,
         8,
         {9, 8, 7, 1, 2, 3, 9, 8, 7, 9, 8, 7, 1, 2, 3, 4, 5, 6, 1, 2, 3, 9, 8, 7},
         png_color_16{0, 1, 2, 3, 0},
         {7, 8, 9, 3, 2, 1, 6, 5, 4},
         {255, 0, 255},
         {0, 1, 0, 0, 1, 2, 1, 0}},
        {"RGB 16, exact, tRNS at 16 bits",
         PNG_COLOR_TYPE_RGB,
         16,
         {0x0909, 0x0808, 0x0707, 0x0101, 0x0202, 0x0303, 0x0909, 0x0808, 0x0707, 0x0909, 0x0808, 0x0707,
          0x0101, 0x0202, 0x0303, 0x0404, 0x0505, 0x0606, 0x0101, 0x0202, 0x0303, 0x0909, 0x0808, 0x0707},
         png_color_16{0, 0x0404, 0x0505, 0x0606, 0},
         {7, 8, 9, 3, 2, 1, 6, 5, 4},
         {255, 255, 0},
         {0, 1, 0, 0, 1, 2, 1, 0}},
        {"RGBA 8: same colour, other alpha",
         PNG_COLOR_TYPE_RGB_ALPHA,
         8,
         {1, 2, 3, 255, 1, 2, 3, 0, 1, 2, 3, 255, 4, 5, 6, 7, 4, 5, 6, 7, 1, 2, 3, 0, 0, 0, 0, 0, 1, 2, 3, 255},
         std::nullopt,
         {3, 2, 1, 3, 2, 1, 6, 5, 4, 0, 0, 0},
         {255, 0, 7, 0},
         {0, 1, 0, 2, 2, 1, 3, 0}},
        {"RGBA 16, exact",
         PNG_COLOR_TYPE_RGB_ALPHA,
         16,
         {0x0101, 0x0202, 0x0303, 0xFFFF, 0x0101, 0x0202, 0x0303, 0, 0x0101, 0x0202, 0x0303, 0xFFFF, 0, 0, 0, 0,
          0,      0,      0,      0,      0,      0,      0,      0, 0,      0,      0,      0,      0, 0, 0, 0},
         std::nullopt,
         {3, 2, 1, 3, 2, 1, 0, 0, 0},
         {255, 0, 0},
         {0, 1, 0, 2, 2, 2, 2, 2}},
        {"grey + alpha 8",
         PNG_COLOR_TYPE_GRAY_ALPHA,
         8,
         {50, 255, 50, 10, 60, 255, 50, 255, 50, 10, 50, 10, 60, 255, 0, 0},
         std::nullopt,
         {50, 50, 50, 50, 50, 50, 60, 60, 60, 0, 0, 0},
         {255, 10, 255, 0},
         {0, 1, 2, 0, 1, 1, 2, 3}},
        {"grey + alpha 16, exact",
         PNG_COLOR_TYPE_GRAY_ALPHA,
         16,
         {0x3232, 0xFFFF, 0x3232, 0x0A0A, 0x3232, 0xFFFF, 0x3232, 0xFFFF, 0, 0, 0, 0, 0, 0, 0, 0},
         std::nullopt,
         {50, 50, 50, 50, 50, 50, 0, 0, 0},
         {255, 10, 0},
         {0, 1, 0, 0, 2, 2, 2, 2}},
        {"grey 16, exact, tRNS",
         PNG_COLOR_TYPE_GRAY,
         16,
         {0x8080, 0, 0, 0xFFFF, 0x8080, 0x8080, 0, 0xFFFF},
         png_color_16{0, 0, 0, 0, 0xFFFF},
         {128, 128, 128, 0, 0, 0, 255, 255, 255},
         {255, 255, 0},
         {0, 1, 1, 2, 0, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PngSpec spec;
        spec.width = 4;
        spec.height = 2;
        spec.colourType = c.colourType;
        spec.bitDepth = c.bitDepth;
        spec.samples = c.samples;
        spec.transparent = c.transparent;
        const Image image = readPng(makePng(spec));
        // No case has more than four distinct colours, so the palette is the small one, 16 entries
        // of 3 bytes.
        EXPECT_EQ(image.colours, 16);
        EXPECT_EQ(std::vector<uint8_t>(image.palette.begin(), image.palette.begin() + long(c.palette.size())),
                  c.palette);
        // The rest of the 48 bytes must be zero: three defined colours leave 39 bytes of padding.
        EXPECT_EQ(std::count(image.palette.begin() + long(c.palette.size()), image.palette.end(), 0),
                  long(48 - c.palette.size()));
        if (c.alpha.empty()) {
            EXPECT_TRUE(image.alpha.empty());
        } else {
            std::vector<uint8_t> alpha = c.alpha;
            // Padding entries are opaque, so {255, 0, 255} grows to 16 values with 255 in the new
            // places. A transparent black colour from the file thus differs from black padding in
            // its alpha.
            alpha.resize(16, 255);
            EXPECT_EQ(image.alpha, alpha);
        }
        EXPECT_EQ(image.pixels, c.pixels);
        // Interlaced files deliver pixels out of order, while the numbering has to follow the
        // finished rows. In the 8-bit grey and alpha case the third pixel, (60, 255), arrives
        // before the second, (50, 10), so numbering on arrival would swap entries 1 and 2.
        expectSameInterlaced(spec, image);
    }
}

// The palette size steps from 16 to 256 at the 17th colour, and the 257th is refused. The message
// carries the full count, 1000 as well as 257, so the reader has to go on counting beyond the
// limit.
TEST(PngReader, ColourCountDecidesSixteenOr256AndTheLimit) {
    struct Case {
        int distinct;
        std::string outcome;  // colours, or the failure
    };
    const Case cases[] = {
        {16, "16"},
        {17, "256"},
        {256, "256"},
        {257,
         "9 too many colours in PNG file: 257 (at most 256); reduce them with a palette quantiser, or keep the picture in a lossless truecolour format.\n"},
        {1000,
         "9 too many colours in PNG file: 1000 (at most 256); reduce them with a palette quantiser, or keep the picture in a lossless truecolour format.\n"}};
    for (const Case& c : cases) {
        PngSpec spec;
        spec.width = 100;
        spec.height = 20;
        spec.colourType = PNG_COLOR_TYPE_RGB;
        // 100 x 20 pixels are 2000, so even with 1000 distinct colours each one occurs twice, and
        // counting pixels instead of colours would give a wrong number.
        for (int i = 0; i < 2000; ++i) {
            const int colour = i % c.distinct;
            // Red holds the low byte of the number and green the high byte, so different numbers
            // give different colours: 256 becomes (0, 1, 7), apart from (0, 0, 7) for 0.
            spec.samples.insert(spec.samples.end(), {uint16_t(colour & 0xFF), uint16_t(colour >> 8), 7});
        }
        const Bytes png = makePng(spec);
        std::string outcome = failureOf(png);
        // failureOf only tells that the file was read, so an accepted file is read once more for
        // its colour count.
        if (outcome == "read") outcome = std::to_string(readPng(png).colours);
        EXPECT_EQ(outcome, c.outcome) << c.distinct << " colours";
    }
}

// Rounding 16-bit samples would change the picture silently, so a single sample whose two bytes
// differ makes the reader refuse the file.
TEST(PngReader, SixteenBitSamplesMustBeExactInEightBits) {
    PngSpec spec;
    spec.width = 2;
    spec.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
    spec.bitDepth = 16;
    // 0x1212 is exactly 0x12 in 8 bits, while 0x1213 lies between two 8-bit levels. The first
    // pixel is exact, so the check has to go beyond it.
    spec.samples = {0x1212, 0xFFFF, 0x1213, 0xFFFF};
    EXPECT_EQ(failureOf(makePng(spec)), "9 PNG file with colours finer than 8 bits: not supported.\n");
    spec.samples = {0x1212, 0xFFFF, 0x1212, 0xFFFE};  // the alpha sample counts too
    EXPECT_EQ(failureOf(makePng(spec)), "9 PNG file with colours finer than 8 bits: not supported.\n");
}

// Base file for the chunk and damage tests. It carries a tRNS chunk of one entry, which is what
// makes another tRNS a second one, and its 2-bit samples leave room for the index 3 that no
// palette entry has.
PngSpec smallPaletteFile() {
    PngSpec spec;
    spec.width = 3;
    spec.height = 2;
    spec.bitDepth = 2;
    spec.palette = numberedRgb(3);
    spec.paletteAlpha = {0};
    spec.samples = {0, 1, 2, 2, 1, 0};
    return spec;
}

// Chunks the reader skips, and chunks or placements that make a file invalid.
TEST(PngReader, AncillaryChunksAreSkippedAndBadChunksRefused) {
    const Bytes base = makePng(smallPaletteFile());
    const Image expected = readPng(base);
    // A tEXt chunk is a keyword, a zero byte and the text, so this one is well formed and only its
    // CRC differs in the damaged case.
    const Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'};
    const Bytes junk = {1, 2, 3};
    struct Case {
        const char* what;
        const char* before;  // chunk type the new chunk goes in front of
        Bytes chunk;
        std::string outcome;  // "same": reads as the base file
    };
    // The case of a chunk type's first letter marks it ancillary (prIv) or critical (CRIT):
    // unknown ancillary chunks are passed over, unknown critical ones refuse the file. A skipped
    // chunk still has its CRC checked. The gAMA case must leave the colours unadjusted. acTL is
    // ancillary by its letter, yet it is refused with its own message, since skipping it would
    // silently drop the animation.
    const Case cases[] = {
        {"tEXt", "IDAT", pngChunk("tEXt", text), "same"},
        {"tEXt after the image data", "IEND", pngChunk("tEXt", text), "same"},
        {"gAMA", "PLTE", pngChunk("gAMA", {0, 0, 0xB1, 0x8F}), "same"},
        {"damaged iCCP", "PLTE", pngChunk("iCCP", junk), "same"},
        {"private ancillary chunk", "IDAT", pngChunk("prIv", junk), "same"},
        {"large ancillary chunk", "IDAT", pngChunk("prIv", Bytes(9000000, 7)), "same"},
        {"bad CRC in a skipped chunk", "IDAT", pngChunk("tEXt", text, 1), "9 invalid PNG file.\n"},
        {"unknown critical chunk", "IDAT", pngChunk("CRIT", junk), "9 invalid PNG file.\n"},
        {"second tRNS", "IDAT", pngChunk("tRNS", {7}), "9 invalid PNG file.\n"},
        {"tRNS after the image data", "IEND", pngChunk("tRNS", {7}), "9 invalid PNG file.\n"},
        {"second PLTE", "IDAT", pngChunk("PLTE", {1, 2, 3}), "9 invalid PNG file.\n"},
        {"animation control", "IDAT", pngChunk("acTL", {0, 0, 0, 2, 0, 0, 0, 0}),
         "9 animated PNG file: not supported.\n"},
    };
    for (const Case& c : cases) {
        const Bytes png = testing::withChunk(base, c.before, c.chunk);
        std::string outcome = failureOf(png);
        // A file that reads must also equal the base image, so a chunk that was accepted but
        // altered palette, alpha or pixels gives "different".
        if (outcome == "read") outcome = readPng(png) == expected ? "same" : "different";
        EXPECT_EQ(outcome, c.outcome) << c.what;
    }
}

TEST(PngReader, InvalidPaletteUseIsRefused) {
    PngSpec spec = smallPaletteFile();
    // The 2-bit sample can hold 3, so the image data stays well formed and only the comparison
    // with the palette size can refuse it.
    spec.samples[4] = 3;  // beyond the three entries
    EXPECT_EQ(failureOf(makePng(spec)), "9 invalid PNG file.\n");

    spec = smallPaletteFile();
    // Without this the base file's own tRNS would remain, and the inserted one would be refused as
    // a second chunk, not for having four entries against a palette of three.
    spec.paletteAlpha.clear();
    const Bytes opaque = makePng(spec);
    // libpng would drop a tRNS longer than the palette and read on opaque.
    EXPECT_EQ(failureOf(withChunk(opaque, "IDAT", pngChunk("tRNS", {1, 2, 3, 4}))), "9 invalid PNG file.\n");
    EXPECT_EQ(failureOf(testing::withoutChunk(opaque, "PLTE")), "9 invalid PNG file.\n");
}

// IHDR with the given sides and a correct CRC, in front of a tiny valid
// image data chunk: a file that claims far more pixels than it holds.
Bytes claimingFile(uint32_t width, uint32_t height, int colourType, int bitDepth) {
    return testing::withHeader(makePng(smallPaletteFile()), width, height, colourType, bitDepth);
}

TEST(PngReader, SizeLimitsAndBombs) {
    // Each side is tested on its own at 4096, the first value over the limit, with the other side
    // at 1, so a limit on the pixel count alone would not catch these.
    EXPECT_EQ(failureOf(claimingFile(4096, 1, 3, 8)), "9 too large PNG file (at most 4095 x 4095 pixels, 256 MiB).\n");
    EXPECT_EQ(failureOf(claimingFile(1, 4096, 3, 8)), "9 too large PNG file (at most 4095 x 4095 pixels, 256 MiB).\n");
    // These are the largest sides PNG allows. At 8 bytes a pixel the image size is about 2^65 and
    // does not fit in 64 bits, so the sides have to be compared before anything is multiplied.
    EXPECT_EQ(failureOf(claimingFile(0x7FFFFFFF, 0x7FFFFFFF, 6, 16)),
              "9 too large PNG file (at most 4095 x 4095 pixels, 256 MiB).\n");
    // A side of zero is an invalid header, not a size over the limit, and has the other message.
    EXPECT_EQ(failureOf(claimingFile(0, 1, 3, 8)), "9 invalid PNG file.\n");
    // 4095 x 4095 of 64-bit pixels in a hundred bytes: refused before the
    // 134 MB of rows are allocated.
    EXPECT_EQ(failureOf(claimingFile(4095, 4095, 6, 16)), "9 invalid PNG file.\n");
    // At one byte a pixel the claim is about 16.8 MB, within the stated limits, so it is the small
    // amount of image data that has to give the file away.
    EXPECT_EQ(failureOf(claimingFile(4095, 4095, 3, 8)), "9 invalid PNG file.\n");

    // The largest image compresses about 1000:1 when it is one colour, close
    // to deflate's limit; it must still read.
    PngSpec spec;
    spec.width = 4095;
    spec.height = 4095;
    spec.palette = numberedRgb(2);
    // 16,769,025 pixels of index 0. The limit of 4095 is inclusive on both sides, and a check of
    // claimed against stored size must leave room for this ratio.
    spec.samples.assign(size_t(4095) * 4095, 0);
    const Bytes large = makePng(spec);
    const Image image = readPng(large);
    EXPECT_EQ(image.width, 4095);
    EXPECT_EQ(image.height, 4095);
}

}  // namespace
}  // namespace tesmar
