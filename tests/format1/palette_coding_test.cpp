// Palette coding: which form is written and how it is reported, and the
// byte intervals of the adaptive form that both directions share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/console.h"
#include "format1/mixture.h"
#include "format1/palette_coding.h"
#include "support/coded_stream.h"

namespace tesmar {
namespace {

using testing::codedStream;
using testing::StreamReader;

PaletteTable paletteOf(const std::vector<int>& bytes) {
    PaletteTable palette{};
    for (size_t i = 0; i < bytes.size(); ++i) palette[i] = uint8_t(bytes[i]);
    return palette;
}

// 0, 5, 10, ... modulo 256: distinct for up to 256 bytes.
std::vector<int> strideBytes(int count) {
    std::vector<int> bytes;
    for (int i = 0; i < count; ++i) bytes.push_back(i * 5 % 256);
    return bytes;
}

// Entry k is a grey of level k % 4: black, two greys, white.
std::vector<int> greys() {
    const int levels[4] = {0, 128, 192, 255};
    std::vector<int> bytes;
    for (int k = 0; k < 16; ++k) bytes.insert(bytes.end(), 3, levels[k % 4]);
    return bytes;
}

// The report line, the form written and (adaptive) the coded weight v; the
// expected sizes were worked out from the estimation rules separately. The
// section must decode to the palette in every case.
TEST(PaletteSection, ReportsBothSizesAndWritesTheSmallerForm) {
    struct Case {
        const char* what;
        std::vector<int> bytes;
        int colours;
        bool storeRaw;
        std::string line;
        uint32_t formFlag;
        uint32_t weight;  // adaptive form only
    };
    const Case cases[] = {
        // r_i = 1 throughout: three rounds end near 6e-8, so v = 0 and every
        // byte after the first costs nothing.
        {"all zero", {}, 16, false, "palette    2.00  <   48.00\n", 0, 0},
        {"all zero, 256 colours", {}, 256, false, "palette    2.00  <  768.00\n", 0, 0},
        {"all zero, plain forced", {}, 16, true, "palette    2.00  >   48.00\n", 1, 0},
        // r_i = 0 throughout: s is exactly 1, every byte costs 8 bits.
        {"48 distinct bytes", strideBytes(48), 16, false, "palette   49.00  >   48.00\n", 1, 0},
        {"greys", greys(), 16, false, "palette   18.13  <   48.00\n", 0, 16},
        {"greys, plain forced", greys(), 16, true, "palette   18.13  >   48.00\n", 1, 0},
        // Every value three times (0, 5, 10, ... modulo 256): v = 255, and the
        // adaptive form still loses by a little.
        {"each value thrice", strideBytes(768), 256, false, "palette  769.27  >  768.00\n", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PaletteTable palette = paletteOf(c.bytes);
        StringConsole console;
        const std::vector<uint8_t> bytes =
            codedStream([&](ArithmeticEncoder& e) { writePaletteSection(e, palette, c.colours, c.storeRaw, console); });
        EXPECT_EQ(console.text(), c.line);
        {
            StreamReader reader(bytes);
            EXPECT_EQ(reader.decoder.decodeUniform(2), c.formFlag);
            if (c.formFlag == 0) {
                EXPECT_EQ(reader.decoder.decodeUniform(256), c.weight);
            }
        }
        StreamReader reader(bytes);
        const PaletteTable read = readPaletteSection(reader.decoder, c.colours);
        EXPECT_TRUE(std::equal(read.begin(), read.begin() + 3 * c.colours, palette.begin()));
    }
}

TEST(PaletteSection, FirstByteIsAPlainShareOf256) {
    for (double a : {0.0, 0.5, 255.0 / 256}) {
        for (int b : {0, 7, 255}) {
            const ByteInterval interval = paletteByteInterval(a, b, 0, 0, 0);
            EXPECT_EQ(interval.lo, uint32_t(b) * 65536) << a << " " << b;
            EXPECT_EQ(interval.hi, uint32_t(b + 1) * 65536) << a << " " << b;
        }
    }
}

// With v = 0 a byte already seen at every earlier position takes the whole
// total, so an all-zero palette costs nothing after its first byte.
TEST(PaletteSection, WeightZeroGivesRepeatedBytesTheWholeTotal) {
    for (int i = 1; i < 48; ++i) {
        const ByteInterval interval = paletteByteInterval(0.0, 0, i, 0, uint32_t(i));
        EXPECT_EQ(interval.lo, 0u);
        EXPECT_EQ(interval.hi, predictionTotal);
    }
}

// The intervals of the 256 values follow each other without gap or overlap
// and end at 2^24, for any weight and counts: the decoder's search relies on it.
TEST(PaletteSection, IntervalsOfAllValuesTileTheTotal) {
    uint32_t seen[256] = {};
    seen[0] = 3;
    seen[17] = 1;
    seen[200] = 6;
    seen[255] = 2;
    const int coded = 12;
    for (int v : {0, 1, 77, 128, 255}) {
        const double a = double(v) / 256.0;
        uint32_t below = 0;
        uint32_t end = 0;
        for (int b = 0; b < 256; ++b) {
            const ByteInterval interval = paletteByteInterval(a, b, coded, below, seen[b]);
            EXPECT_EQ(interval.lo, end) << "v " << v << " byte " << b;
            end = interval.hi;
            below += seen[b];
        }
        EXPECT_EQ(end, predictionTotal) << "v " << v;
    }
}

}  // namespace
}  // namespace tesmar
