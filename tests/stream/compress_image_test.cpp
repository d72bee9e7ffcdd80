// In-memory compression: what the stream holds for the first pixel and for
// rows without pixels, the store limit, and the verification's comparison.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "common/console.h"
#include "format1/format1_sections.h"
#include "format1/mixture.h"
#include "format1/palette_coding.h"
#include "picture/bmp_fixture.h"
#include "stream/compress_image.h"
#include "stream/stream_encoder.h"
#include "stream/verification.h"
#include "support/coded_stream.h"
#include "support/generated_image.h"

namespace tesmar {
namespace {

using testing::failureOf;
using testing::StreamReader;

struct ReadSections {
    StreamHeader header;
    LambdaTable weights;
    ColourOrder order{};
};

// Reads a compressed stream up to its pixel section, leaving the reader at
// the first pixel.
ReadSections readUpToPixels(StreamReader& reader) {
    ReadSections sections;
    sections.header = readStreamHeader(reader.decoder);
    readPaletteSection(reader.decoder, sections.header.colours);
    sections.weights = readWeights(reader.decoder);
    if (sections.header.version == FormatVersion::v1_1 && sections.header.colours == 16) {
        sections.order = readColourOrder(reader.decoder);
    }
    return sections;
}

// The first pixel has no statistics: it is coded in its uniform share,
// 2^24 / C wide, at its coded colour number (the renumbered one in a 1.1
// sixteen-colour file).
TEST(CompressImage, FirstPixelIsCodedInItsUniformShare) {
    struct Case {
        int colours;
        bool legacy;
        uint8_t first;
    };
    const Case cases[] = {{16, false, 11}, {16, true, 11}, {256, false, 200}, {256, true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.colours << " colours, legacy " << c.legacy);
        PixelPlane plane = testing::generateStructuredImage(9, 4, c.colours, 5);
        plane.pixels[0] = c.first;
        CompressOptions options;
        options.version = c.legacy ? FormatVersion::v1_0 : FormatVersion::v1_1;
        NullConsole console;
        const std::vector<uint8_t> bytes = compressImage(plane, PaletteTable{}, c.colours, options, console);
        StreamReader reader(bytes);
        const ReadSections sections = readUpToPixels(reader);
        int coded = c.first;
        if (c.colours == 16 && !c.legacy) {
            for (int k = 0; k < 16; ++k) {
                if (sections.order[size_t(k)] == c.first) coded = k;
            }
        }
        const uint32_t unit = predictionTotal / uint32_t(c.colours);
        EXPECT_EQ(reader.decoder.decodeTarget(predictionTotal) / unit, uint32_t(coded));
    }
}

// Two pixels of different colours: the second has depth 7 and a colour never
// seen, so depth 7 ends with weight 1.0 on the uniform part, stored as
// q_0 = 65535; depths 1 to 6 have no pixels and all-zero rows, stored as
// q_0 = 1 with a last weight of 65535/65536.
TEST(CompressImage, TwoPixelImageClampsTheUniformWeight) {
    PixelPlane plane(2, 1);
    plane.pixels = {0, 5};
    StringConsole console;
    const std::vector<uint8_t> bytes = compressImage(plane, PaletteTable{}, 16, CompressOptions{}, console);
    EXPECT_NE(console.text().find("7-gram : 1 dot\n"
                                  "\x83\xC9=(1.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000) size:  1.38\n"
                                  "\x83\xC9=(1.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000) size:  1.00\n"),
              std::string::npos)
        << console.text();
    StreamReader reader(bytes);
    const LambdaTable weights = readUpToPixels(reader).weights;
    EXPECT_EQ(weights[7][0], 65535.0 / 65536);
    EXPECT_EQ(weights[7][7], 1.0 / 65536);
    for (int r = 1; r <= 6; ++r) {
        EXPECT_EQ(weights[size_t(r)][0], 1.0 / 65536) << "row " << r;
        EXPECT_EQ(weights[size_t(r)][size_t(r)], 65535.0 / 65536) << "row " << r;
    }
}

TEST(CompressImage, FailsWhenTheContextStoreIsFull) {
    CompressOptions options;
    options.contextNodeLimit = 100;
    NullConsole console;
    auto failure = failureOf(
        [&] { compressImage(testing::generateStructuredImage(24, 10, 16, 3), PaletteTable{}, 16, options, console); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, "out of hash space.\n");
    EXPECT_EQ(failure->exitCode, 8);
}

// An allocation that fails in the compressor's passes where no handler of
// its own takes it (here: storing the records) is "out of memory.\n" with
// the compressor's code 9, not an escaping std::bad_alloc.
TEST(CompressImage, AnEscapingAllocationFailureIsTheCompressorsOutOfMemory) {
    class FailingRecords final : public RecordSink {
    public:
        void append(const PixelRecord*, size_t) override { throw std::bad_alloc(); }
        DepthGroups collect() override { return {}; }
    };
    const PixelPlane plane = testing::generateStructuredImage(9, 5, 256, 2);
    const PaletteTable palette = testing::generatePalette(256, 2);
    MemorySink sink;
    FailingRecords records;
    NullConsole console;
    auto failure = failureOf([&] {
        encodeStream(sink, SourceImage{plane, palette, 256}, CompressOptions{}, records, console);
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, "out of memory.\n");
    EXPECT_EQ(failure->exitCode, 9);
}

// A stream proves only the palette and pixels it was made from: one changed
// component or pixel is "verify error.".
TEST(Verification, RejectsAnySingleDifference) {
    const PixelPlane plane = testing::generateStructuredImage(12, 5, 256, 8);
    const PaletteTable palette = testing::generatePalette(256, 8);
    CompressOptions options;
    options.skipVerification = true;
    NullConsole console;
    const std::vector<uint8_t> bytes = compressImage(plane, palette, 256, options, console);
    verifyStream(bytes, SourceImage{plane, palette, 256}, console);

    for (size_t component : {size_t(0), size_t(767)}) {
        PaletteTable changed = palette;
        changed[component] ^= 1;
        auto failure = failureOf([&] { verifyStream(bytes, SourceImage{plane, changed, 256}, console); });
        ASSERT_TRUE(failure) << "component " << component;
        EXPECT_EQ(failure->message, "verify error.\n");
        EXPECT_EQ(failure->exitCode, 9);
    }
    for (size_t pixel : {size_t(0), plane.pixels.size() - 1}) {
        PixelPlane changed = plane;
        changed.pixels[pixel] ^= 1;
        auto failure = failureOf([&] { verifyStream(bytes, SourceImage{changed, palette, 256}, console); });
        ASSERT_TRUE(failure) << "pixel " << pixel;
        EXPECT_EQ(failure->message, "verify error.\n");
    }
}

// A 2.0 stream proves its alpha table too; an opaque table (255 only) is the
// same as none, in both directions.
TEST(Verification, RejectsAnotherAlphaTable) {
    const PixelPlane plane = testing::generateStructuredImage(12, 5, 16, 8);
    const PaletteTable palette = testing::generatePalette(16, 8);
    std::vector<uint8_t> alpha(16, 255);
    alpha[5] = 7;
    const std::vector<uint8_t> opaque(16, 255);
    CompressOptions options;
    options.version = FormatVersion::v2_0;
    options.skipVerification = true;
    NullConsole console;
    const std::vector<uint8_t> translucent = compressImage(SourceImage{plane, palette, 16, alpha}, options, console);
    const std::vector<uint8_t> plain = compressImage(SourceImage{plane, palette, 16, opaque}, options, console);
    verifyStream(translucent, SourceImage{plane, palette, 16, alpha}, console);
    verifyStream(plain, SourceImage{plane, palette, 16}, console);
    verifyStream(plain, SourceImage{plane, palette, 16, opaque}, console);

    std::vector<uint8_t> changed = alpha;
    changed[5] = 8;
    for (const std::vector<uint8_t>* other : {&std::as_const(changed), &opaque}) {
        auto failure = failureOf([&] { verifyStream(translucent, SourceImage{plane, palette, 16, *other}, console); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message, "verify error.\n");
    }
    EXPECT_TRUE(failureOf([&] { verifyStream(plain, SourceImage{plane, palette, 16, alpha}, console); }));
}

}  // namespace
}  // namespace tesmar
