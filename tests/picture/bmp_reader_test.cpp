/*
 * Checks the BMP reader first on files built in memory, then on a directory of sample files. Both
 * kinds go through the same steps: the header yields a BmpInfo, which the palette and pixel steps
 * then need. The expectations rest on one layout rule: the rows are the last stride times height
 * bytes of the file, and the colour table is what lies between the information header and them.
 * Refusals are caught as a Failure and compared by full message and, nearly everywhere, by exit
 * code 9.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/failure.h"
#include "jobs/file_source.h"
#include "picture/bmp_fixture.h"
#include "picture/bmp_reader.h"

namespace tesmar {
namespace {

using testing::DecodedBmp;
using testing::Entry;
using testing::failureOf;
using testing::loadFile;
using testing::makeBmp;
using testing::numberedEntries;
using testing::paletteEntry;
using testing::put16;
using testing::put32;
using testing::readWholeBmp;

const std::string suiteDir = TESMAR_TEST_DATA_DIR "/corpus/bmpsuite/";
const std::string invalid = "invalid BMP file.\n";
const std::string unsupported = "no support BMP format.\n";
const std::string tooLarge = "too large BMP file.\n";

// The open is checked with EXPECT_TRUE because GoogleTest's ASSERT macros work only in functions
// returning void. A failed open is therefore recorded, and the read still goes ahead.
DecodedBmp readSuiteFile(const std::string& name) {
    FileSource file;
    EXPECT_TRUE(file.open(suiteDir + name)) << name;
    return readWholeBmp(file);
}

TEST(BmpReader, RowStrideRoundsPackedRowsUpToFourBytes) {
    struct Case {
        int width, colours;
        int64_t stride;
    };
    // With 16 colours two pixels share a byte, an odd last one taking a byte of its own, and the
    // result is rounded up to a multiple of 4. Width 9 gives 5 bytes, so 8; width 127 gives
    // exactly 64, so no padding. With 256 colours a pixel is a byte: 127 becomes 128.
    const Case cases[] = {{1, 16, 4},  {3, 16, 4},  {8, 16, 4},      {9, 16, 8},        {127, 16, 64},   {1, 256, 4},
                          {4, 256, 4}, {5, 256, 8}, {127, 256, 128}, {4095, 256, 4096}, {4095, 16, 2048}};
    for (const Case& c : cases) EXPECT_EQ(rowStride(c.width, c.colours), c.stride) << c.width << " x " << c.colours;
}

// Header checks on a 38-byte source (nothing past the header is needed), each
// case one change to a valid 16-colour 640 x 400 header.
TEST(BmpReader, HeaderChecksInTheirOrder) {
    struct Case {
        const char* what;
        size_t offset;
        int width;  // bytes written at offset: 2 or 4
        uint32_t value;
        std::string message;  // empty: accepted
    };
    // Values are written low byte first, so 'B' | 'M' << 8 is stored as B, then M. The 0xFFFF at
    // offset 31 fills bytes 31 and 32 and leaves byte 30 at zero, hence accepted. 0x0108 has 8 as
    // its low byte and would pass if only that byte were read. Negative sizes must be compared as
    // signed numbers: as unsigned ones they would be reported as too large.
    const Case cases[] = {
        {"valid", 0, 2, 'B' | 'M' << 8, ""},
        {"lower-case signature", 0, 2, 'b' | 'M' << 8, invalid},
        {"bitmap array signature", 0, 2, 'B' | 'A' << 8, invalid},
        {"RLE8", 30, 2, 1, unsupported},
        {"RLE4", 30, 2, 2, unsupported},
        {"only the compression field's first byte counts", 31, 2, 0xFFFF, ""},
        {"1 bit", 28, 2, 1, unsupported},
        {"16 bits", 28, 2, 16, unsupported},
        {"24 bits", 28, 2, 24, unsupported},
        {"bit count is 16 bits wide", 28, 2, 0x0108, unsupported},
        {"width 4095", 18, 4, 4095, ""},
        {"height 4095", 22, 4, 4095, ""},
        {"width 4096", 18, 4, 4096, tooLarge},
        {"height 4096", 22, 4, 4096, tooLarge},
        {"width 1", 18, 4, 1, ""},
        {"width 0", 18, 4, 0, unsupported},
        {"height 0", 22, 4, 0, unsupported},
        {"negative width", 18, 4, uint32_t(-127), unsupported},
        {"top-down", 22, 4, uint32_t(-64), unsupported},
        {"most negative width", 18, 4, 0x80000000u, unsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // makeBmp returns 54 bytes here; cutting to 38 keeps every offset used in the table. It
        // also shows that the header step does not ask whether the rows are present, since the
        // valid case has none.
        std::vector<uint8_t> header = makeBmp(640, 400, 4, {}, {});
        header.resize(38);
        if (c.width == 2)
            put16(header, c.offset, c.value);
        else
            put32(header, c.offset, c.value);
        MemorySource source(header.data(), header.size());
        auto failure = failureOf([&] { readBmpHeader(source); });
        if (c.message.empty()) {
            // GoogleTest evaluates the streamed part only when the expectation fails, so failure
            // is dereferenced only if it holds a value.
            EXPECT_FALSE(failure) << failure->message;
        } else {
            // Must be an ASSERT: the next lines dereference failure. It leaves the whole test, so
            // later cases do not run after a missing Failure.
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->message, c.message);
            EXPECT_EQ(failure->exitCode, 9);
        }
    }
}

TEST(BmpReader, TooLargeIsReportedBeforeNonPositive) {
    // Breaks both rules at once, width above 4095 and height below 1, so the message tells which
    // check runs first.
    std::vector<uint8_t> header = makeBmp(4096, -1, 8, {}, {});
    header.resize(38);
    MemorySource source(header.data(), header.size());
    auto failure = failureOf([&] { readBmpHeader(source); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, tooLarge);
}

TEST(BmpReader, HeaderFieldsComeFromTheFileNotItsSizeField) {
    // The file is 14 + 108 + 5 * 4 + 8 = 150 bytes, and 153 after the three bytes appended below.
    // That is the fileSize expected, whatever the field at offset 2 says. The five stored entries
    // do not lower colours either: it follows from the bit count.
    std::vector<uint8_t> bytes = makeBmp(3, 2, 8, numberedEntries(5), std::vector<uint8_t>(8, 7), 108);
    put32(bytes, 2, 54);  // a wrong file-size field must not matter
    bytes.insert(bytes.end(), 3, 0);
    MemorySource source(bytes.data(), bytes.size());
    const BmpInfo info = readBmpHeader(source);
    EXPECT_EQ(info.fileSize, int64_t(bytes.size()));
    EXPECT_EQ(info.infoHeaderSize, 108u);
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.height, 2);
    EXPECT_EQ(info.colours, 256);
}

TEST(BmpReader, ThirtySevenBytesAreNotAHeader) {
    std::vector<uint8_t> header = makeBmp(4, 4, 8, {}, {});
    // One byte less than the 38 accepted in the header checks, which fixes the exact limit.
    header.resize(37);
    MemorySource source(header.data(), header.size());
    auto failure = failureOf([&] { readBmpHeader(source); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, invalid);
    EXPECT_EQ(failure->exitCode, 9);
}

// Sixteen colours, width 3: two rows of 2 pixel bytes + 2 padding bytes. The
// low half of each row's second byte and the padding carry junk that must be
// ignored; the first stored row is the bottom one.
TEST(BmpReader, SixteenColourRowsUnpackHighNibbleFirstBottomUp) {
    const std::vector<uint8_t> rows = {0x12, 0x3F, 0xEE, 0xEE,   // bottom row
                                       0xAB, 0xC7, 0x55, 0x55};  // top row
    const DecodedBmp d = readWholeBmp(makeBmp(3, 2, 4, numberedEntries(16), rows));
    EXPECT_EQ(d.plane.width, 3);
    EXPECT_EQ(d.plane.height, 2);
    // The top row comes first: 0xAB and 0xC7 give A, B, C and the 7 is dropped. The bottom row
    // follows: 0x12 and 0x3F give 1, 2, 3 and the F is dropped.
    EXPECT_EQ(d.plane.pixels, std::vector<uint8_t>({0xA, 0xB, 0xC, 0x1, 0x2, 0x3}));
}

TEST(BmpReader, TwoFiftySixColourRowsSkipPaddingBottomUp) {
    // Three pixels fill 3 of the 4 stored bytes. The 0xEE would show up among the pixels if rows
    // were read without skipping to the next multiple of 4.
    const std::vector<uint8_t> rows = {10, 11, 12,  0xEE,  // bottom row
                                       20, 21, 255, 0xEE};
    const DecodedBmp d = readWholeBmp(makeBmp(3, 2, 8, numberedEntries(256), rows));
    EXPECT_EQ(d.plane.pixels, std::vector<uint8_t>({20, 21, 255, 10, 11, 12}));
}

TEST(BmpReader, SixteenColourFileWithFullTableReadsAllEntries) {
    // The table's length comes from the space before the rows, not from the bit count, so all 256
    // entries are read although 4-bit pixels reach only 16. Entry 255 is (255, 0, 1) because
    // numberedEntries wraps at 256.
    const DecodedBmp d = readWholeBmp(makeBmp(2, 1, 4, numberedEntries(256), {0x5F, 0, 0, 0}));
    EXPECT_EQ(paletteEntry(d.palette, 15), (std::array<uint8_t, 3>{15, 16, 17}));
    EXPECT_EQ(paletteEntry(d.palette, 255), (std::array<uint8_t, 3>{255, 0, 1}));
    EXPECT_EQ(d.plane.pixels, std::vector<uint8_t>({5, 15}));
}

TEST(BmpReader, MissingEntriesAreBlack) {
    // Pixel 200 points past the 16 stored entries. It is kept as it is, and the entry it names
    // reads as black, so no index needs a bounds check against the table.
    const DecodedBmp d = readWholeBmp(makeBmp(1, 1, 8, numberedEntries(16), {200, 0, 0, 0}));
    EXPECT_EQ(paletteEntry(d.palette, 15), (std::array<uint8_t, 3>{15, 16, 17}));
    for (int k = 16; k < 256; ++k) EXPECT_EQ(paletteEntry(d.palette, k), (std::array<uint8_t, 3>{}));
    EXPECT_EQ(d.plane.pixels, std::vector<uint8_t>({200}));
}

// Bytes appended after the rows become the rows; the real rows slide into the
// colour table.
TEST(BmpReader, TrailingBytesMoveTheRowWindow) {
    // The file grows to 54 + 64 + 8 + 8 = 134 bytes and the rows are the last 8. That leaves 72
    // bytes for the table, 18 entries instead of 16. The old rows become entries 16 and 17, with 4
    // and 8 dropped as reserved bytes, and 18 is the first black one.
    std::vector<uint8_t> bytes = makeBmp(4, 2, 8, numberedEntries(16), {1, 2, 3, 4, 5, 6, 7, 8});
    const std::vector<uint8_t> appended = {90, 91, 92, 93, 94, 95, 96, 97};
    bytes.insert(bytes.end(), appended.begin(), appended.end());
    const DecodedBmp d = readWholeBmp(bytes);
    EXPECT_EQ(paletteEntry(d.palette, 16), (std::array<uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(paletteEntry(d.palette, 17), (std::array<uint8_t, 3>{5, 6, 7}));
    EXPECT_EQ(paletteEntry(d.palette, 18), (std::array<uint8_t, 3>{}));
    EXPECT_EQ(d.plane.pixels, std::vector<uint8_t>({94, 95, 96, 97, 90, 91, 92, 93}));
}

TEST(BmpReader, PartialEntryAtTheEndOfTheTableIsIgnored) {
    // The finished file has 65 bytes: 54 of headers, 7 of table, 4 of row. 7 / 4 rounds down to
    // one entry, so the three 9s must not appear as entry 1.
    std::vector<uint8_t> bytes = makeBmp(1, 1, 8, numberedEntries(1), {});
    bytes.insert(bytes.end(), {9, 9, 9});  // 7 table bytes: one entry
    bytes.insert(bytes.end(), {42, 0, 0, 0});
    const DecodedBmp d = readWholeBmp(bytes);
    EXPECT_EQ(paletteEntry(d.palette, 0), (std::array<uint8_t, 3>{0, 1, 2}));
    EXPECT_EQ(paletteEntry(d.palette, 1), (std::array<uint8_t, 3>{}));
    EXPECT_EQ(d.plane.pixels, std::vector<uint8_t>({42}));
}

// infoHeaderSize is an unsigned 32-bit field: near 2^32 it must make the table
// empty, not wrap around into a huge or negative read.
TEST(BmpReader, HugeInformationHeaderSizeGivesNoTable) {
    std::vector<uint8_t> bytes = makeBmp(1, 1, 8, numberedEntries(4), {77, 0, 0, 0});
    // The table would start at 14 + 0xFFFFFFF0 = 2^32 - 2, far beyond the row start at byte 70. In
    // 32-bit arithmetic the difference would wrap to 72 bytes, a plausible length of 18 entries,
    // so the subtraction needs a wider signed type. The pixel is still found, as the rows are
    // counted from the end.
    put32(bytes, 14, 0xFFFFFFF0u);
    const DecodedBmp d = readWholeBmp(bytes);
    EXPECT_EQ(d.info.infoHeaderSize, 0xFFFFFFF0u);
    EXPECT_EQ(d.palette, PaletteTable{});
    EXPECT_EQ(d.plane.pixels, std::vector<uint8_t>({77}));
}

TEST(BmpReader, FileShorterThanItsRowsFailsAtThePixels) {
    std::vector<uint8_t> bytes = makeBmp(8, 16, 8, {}, std::vector<uint8_t>(128, 1));
    // The rows need 128 bytes, so they would start at 100 - 128 = -28. The palette step must take
    // this as an empty table, without throwing, and leave the refusal to the pixel step. The steps
    // are called one by one here to show which of them fails.
    bytes.resize(100);  // fewer bytes than the rows alone: the "table" turns negative
    MemorySource source(bytes.data(), bytes.size());
    const BmpInfo info = readBmpHeader(source);
    EXPECT_EQ(readBmpPalette(source, info), PaletteTable{});
    auto failure = failureOf([&] { readBmpPixels(source, info); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, invalid);
    EXPECT_EQ(failure->exitCode, 9);
}

// Every file of the suite, with what a 4/8-bit-only reader makes of it
// (empty message: read whole).
TEST(BmpSuite, AcceptsAndRejectsEveryFile) {
    struct Case {
        const char* file;
        std::string message;
    };
    // Names are relative to suiteDir, because the directory walk below looks them up in that form.
    // Damage in a field the reader does not use is no reason to refuse: b/badpalettesize.bmp reads
    // whole, and the next test finds it equal to g/pal8.bmp.
    const Case cases[] = {
        {"g/pal1.bmp", unsupported},
        {"g/pal1wb.bmp", unsupported},
        {"g/pal1bg.bmp", unsupported},
        {"g/pal4.bmp", ""},
        {"g/pal4gs.bmp", ""},
        {"g/pal4rle.bmp", unsupported},
        {"g/pal8.bmp", ""},
        {"g/pal8-0.bmp", ""},
        {"g/pal8gs.bmp", ""},
        {"g/pal8rle.bmp", unsupported},
        {"g/pal8w124.bmp", ""},
        {"g/pal8w125.bmp", ""},
        {"g/pal8w126.bmp", ""},
        {"g/pal8topdown.bmp", unsupported},
        {"g/pal8nonsquare.bmp", ""},
        {"g/pal8os2.bmp", unsupported},
        {"g/pal8v4.bmp", ""},
        {"g/pal8v5.bmp", ""},
        {"g/rgb16.bmp", unsupported},
        {"g/rgb24.bmp", unsupported},
        {"g/rgb24pal.bmp", unsupported},
        {"g/rgb32.bmp", unsupported},
        {"g/rgb32bf.bmp", unsupported},
        {"q/pal1p1.bmp", unsupported},
        {"q/pal2.bmp", unsupported},
        {"q/pal2color.bmp", unsupported},
        {"q/pal4rletrns.bmp", unsupported},
        {"q/pal4rlecut.bmp", unsupported},
        {"q/pal8rletrns.bmp", unsupported},
        {"q/pal8rlecut.bmp", unsupported},
        {"q/pal8offs.bmp", ""},
        {"q/pal8oversizepal.bmp", ""},
        {"q/pal8os2-sz.bmp", unsupported},
        {"q/pal8os2-hs.bmp", unsupported},
        {"q/pal8os2sp.bmp", unsupported},
        {"q/pal8os2v2.bmp", ""},
        {"q/pal8os2v2-16.bmp", ""},
        {"q/pal8os2v2-sz.bmp", ""},
        {"q/pal8os2v2-40sz.bmp", ""},
        {"q/pal1huffmsb.bmp", unsupported},
        {"q/rgb24largepal.bmp", unsupported},
        {"q/rgb24jpeg.bmp", unsupported},
        {"q/rgb24png.bmp", unsupported},
        {"q/rgb32h52.bmp", unsupported},
        {"q/rgba64.bmp", unsupported},
        {"b/badbitcount.bmp", unsupported},
        {"b/badbitssize.bmp", unsupported},
        {"b/baddens1.bmp", unsupported},
        {"b/baddens2.bmp", unsupported},
        {"b/badfilesize.bmp", unsupported},
        {"b/badheadersize.bmp", unsupported},
        {"b/badpalettesize.bmp", ""},
        {"b/badplanes.bmp", unsupported},
        {"b/badrle.bmp", unsupported},
        {"b/badrlebis.bmp", unsupported},
        {"b/badrleter.bmp", unsupported},
        {"b/badrle4.bmp", unsupported},
        {"b/badrle4bis.bmp", unsupported},
        {"b/badrle4ter.bmp", unsupported},
        {"b/badwidth.bmp", unsupported},
        {"b/pal8badindex.bmp", ""},
        {"b/reallybig.bmp", unsupported},
        {"b/rgb16-880.bmp", unsupported},
        {"b/rletopdown.bmp", unsupported},
        {"b/shortfile.bmp", unsupported},
        {"x/ba-bm.bmp", invalid},
        {"derived/pal8-37bytes.bmp", invalid},
        {"derived/pal4-cutpalette.bmp", invalid},
        {"derived/pal8-cutpixels.bmp", invalid},
        {"derived/pal8-width4096.bmp", tooLarge},
        {"derived/pal8-height4096.bmp", tooLarge},
    };
    std::set<std::string> listed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        listed.insert(c.file);
        // The decoded picture is dropped; only the outcome counts here. A listed file that cannot
        // be opened also fails, through the check in readSuiteFile.
        auto failure = failureOf([&] { readSuiteFile(c.file); });
        if (c.message.empty()) {
            EXPECT_FALSE(failure) << failure->message;
        } else {
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->message, c.message);
            EXPECT_EQ(failure->exitCode, 9);
        }
    }
    // A file added to the suite must get a row here.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(suiteDir)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".bmp") continue;
        const std::string relative = std::filesystem::relative(entry.path(), suiteDir).string();
        // An EXPECT, so one run names every file that lacks a case.
        EXPECT_TRUE(listed.count(relative)) << relative << " has no case";
    }
}

// The same picture and table stored behind different headers, table lengths
// and gaps: the reader must find identical rows and (first 256) entries.
TEST(BmpSuite, LayoutVariantsOfThe8BitImageDecodeAlike) {
    // The reference is pinned to fixed values first. Otherwise the variants could all agree with a
    // wrongly decoded picture.
    const DecodedBmp reference = readSuiteFile("g/pal8.bmp");
    EXPECT_EQ(reference.info.width, 127);
    EXPECT_EQ(reference.info.height, 64);
    EXPECT_EQ(reference.info.colours, 256);
    EXPECT_EQ(paletteEntry(reference.palette, 1), (std::array<uint8_t, 3>{0x00, 0x00, 0x33}));
    EXPECT_EQ(paletteEntry(reference.palette, 100), (std::array<uint8_t, 3>{0x66, 0x55, 0xCC}));
    EXPECT_EQ(paletteEntry(reference.palette, 251), (std::array<uint8_t, 3>{0xFF, 0xFF, 0xFF}));
    // The file stores 252 entries, so the last four keep their zeros.
    for (int k = 252; k < 256; ++k) EXPECT_EQ(paletteEntry(reference.palette, k), (std::array<uint8_t, 3>{})) << k;
    // Last stored row is the top row; the first stored one the bottom row.
    EXPECT_EQ(reference.plane.at(0, 0), 0x05);
    EXPECT_EQ(reference.plane.at(2, 0), 0x0B);
    EXPECT_EQ(reference.plane.at(126, 0), 0xC3);  // just before the padding byte
    EXPECT_EQ(reference.plane.at(0, 63), 0x00);
    EXPECT_EQ(reference.plane.at(3, 63), 0x06);

    for (const char* variant :
         {"g/pal8-0.bmp", "g/pal8v4.bmp", "g/pal8v5.bmp", "q/pal8os2v2.bmp", "q/pal8os2v2-16.bmp", "q/pal8os2v2-sz.bmp",
          "q/pal8os2v2-40sz.bmp", "q/pal8offs.bmp", "q/pal8oversizepal.bmp", "b/badpalettesize.bmp"}) {
        SCOPED_TRACE(variant);
        const DecodedBmp d = readSuiteFile(variant);
        EXPECT_EQ(d.info.width, 127);
        EXPECT_EQ(d.info.height, 64);
        // Comparing inside EXPECT_TRUE keeps the contents out of the failure text; the trace names
        // the variant.
        EXPECT_TRUE(d.palette == reference.palette);
        EXPECT_TRUE(d.plane.pixels == reference.plane.pixels);
    }
}

TEST(BmpSuite, SixteenColourImageWithShortTable) {
    const DecodedBmp d = readSuiteFile("g/pal4.bmp");
    EXPECT_EQ(d.info.colours, 16);
    EXPECT_EQ(d.plane.width, 127);
    EXPECT_EQ(d.plane.height, 64);
    EXPECT_EQ(paletteEntry(d.palette, 1), (std::array<uint8_t, 3>{0x00, 0x00, 0xFF}));
    EXPECT_EQ(paletteEntry(d.palette, 11), (std::array<uint8_t, 3>{0xFF, 0xFF, 0xFF}));
    for (int k = 12; k < 16; ++k) EXPECT_EQ(paletteEntry(d.palette, k), (std::array<uint8_t, 3>{})) << k;
    // Top row stored as 11 11 31 11 91 ... 90: nibbles high first, the last
    // pixel in the high half of byte 63.
    const std::vector<uint8_t> topLeft(d.plane.pixels.begin(), d.plane.pixels.begin() + 10);
    EXPECT_EQ(topLeft, std::vector<uint8_t>({1, 1, 1, 1, 3, 1, 1, 1, 9, 1}));
    // Pixel 126 is in byte 126 / 2 = 63, the last of a 64-byte row, so this width has no padding
    // at 16 colours.
    EXPECT_EQ(d.plane.at(126, 0), 9);
    // Pixels 10 and 11 of the bottom row share byte 5, which is 0x02. Reading the low half first
    // would swap the two values.
    EXPECT_EQ(d.plane.at(10, 63), 0);
    EXPECT_EQ(d.plane.at(11, 63), 2);
}

TEST(BmpSuite, RowPaddingOfEveryWidth) {
    struct Case {
        const char* file;
        int width, height;
        uint8_t topRight;
    };
    // Widths 124 to 127 need 0, 3, 2 and 1 padding bytes. At width 125 the top row starts 128
    // bytes before the end of the rows; without the padding it would be sought 3 bytes too late,
    // and both corner checks would read other bytes.
    const Case cases[] = {{"g/pal8w124.bmp", 124, 61, 0x93},
                          {"g/pal8w125.bmp", 125, 62, 0xC4},
                          {"g/pal8w126.bmp", 126, 63, 0x93},
                          {"g/pal8nonsquare.bmp", 127, 32, 0xC3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const DecodedBmp d = readSuiteFile(c.file);
        EXPECT_EQ(d.plane.width, c.width);
        EXPECT_EQ(d.plane.height, c.height);
        EXPECT_EQ(d.plane.at(0, 0), 0x05);
        EXPECT_EQ(d.plane.at(c.width - 1, 0), c.topRight);
    }
}

TEST(BmpSuite, IndicesBeyondTheTableReadAsStored) {
    const DecodedBmp d = readSuiteFile("b/pal8badindex.bmp");
    // Entry 100 is the last one stored. A non-black value here and black from 101 on fix the
    // table's length at 101 entries.
    EXPECT_NE(paletteEntry(d.palette, 100), (std::array<uint8_t, 3>{}));
    for (int k = 101; k < 256; ++k) EXPECT_EQ(paletteEntry(d.palette, k), (std::array<uint8_t, 3>{})) << k;
    // Indices up to 252 must come through unchanged, neither refused nor clamped to 100.
    EXPECT_EQ(*std::max_element(d.plane.pixels.begin(), d.plane.pixels.end()), 252);
}

}  // namespace
}  // namespace tesmar
