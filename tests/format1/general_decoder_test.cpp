// Decoding whole streams: the decoded stream and the BMP made of it, the map
// from coded numbers to palette indices, odd image shapes, trailing bytes,
// and damaged files.
#include <gtest/gtest.h>

#include <new>
#include <set>
#include <string>
#include <vector>

#include "common/console.h"
#include "jobs/decompress_file.h"
#include "picture/bmp_fixture.h"
#include "stream/compress_image.h"
#include "stream/stream_decoder.h"
#include "support/coded_stream.h"
#include "support/generated_image.h"

namespace tesmar {
namespace {

using testing::codedStream;
using testing::failureOf;

std::vector<uint8_t> compressed(const PixelPlane& plane, const PaletteTable& palette, int colours, bool legacy) {
    CompressOptions options;
    options.version = legacy ? FormatVersion::v1_0 : FormatVersion::v1_1;
    NullConsole console;
    return compressImage(plane, palette, colours, options, console);
}

// A 1.1 sixteen-colour file: the decoded stream holds the palette and the
// coded numbers, the BMP the palette indices, through either path.
TEST(GeneralDecoder, DecodedStreamKeepsCodedNumbersAndTheBmpHoldsPaletteIndices) {
    const PixelPlane plane = testing::generateStructuredImage(13, 6, 16, 21);
    const PaletteTable palette = testing::generatePalette(16, 21);
    const std::vector<uint8_t> bytes = compressed(plane, palette, 16, false);
    StringConsole console;
    const DecodedStream stream =
        decodeStream(bytes, DecodeOptions{.dedicatedPathAllowed = false, .announce = false}, console);
    EXPECT_EQ(console.text(), "   0 ......");  // verification prints progress only
    ASSERT_TRUE(hasColourOrder(stream.header.version, stream.header.colours));
    for (size_t i = 0; i < plane.pixels.size(); ++i) {
        ASSERT_EQ(stream.order[stream.plane.pixels[i]], plane.pixels[i]) << "pixel " << i;
    }
    EXPECT_TRUE(std::equal(palette.begin(), palette.begin() + 48, stream.palette.begin()));
    DecodedStream taken = stream;
    EXPECT_EQ(takePaletteIndexPlane(taken).pixels, plane.pixels);

    for (const DecodeOptions& mode : {DecodeOptions{}, DecodeOptions{.dedicatedPathAllowed = false}}) {
        StringConsole report;
        const BmpImage image = decompressToBmp(bytes, mode, report);
        EXPECT_EQ(report.text(), "13 x 6   16 color (1.1-format)\n   0 ......");
        const testing::DecodedBmp bmp = testing::readWholeBmp(image.bytes);
        EXPECT_EQ(bmp.plane.pixels, plane.pixels);
        EXPECT_EQ(bmp.palette, palette);
    }
}

// Only a stream with a colour order is renumbered: a 1.1 sixteen-colour
// stream maps each coded number through its order, the others keep theirs.
TEST(DecodedStream, ColourOrderMapsCodedNumbersToPaletteIndices) {
    struct Case {
        FormatVersion version;
        int colours;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {{FormatVersion::v1_1, 16, {15, 14, 1, 0}},
                          {FormatVersion::v1_0, 16, {0, 1, 14, 15}},
                          {FormatVersion::v1_1, 256, {0, 1, 14, 15}}};
    for (const Case& c : cases) {
        DecodedStream stream;
        stream.header = StreamHeader{4, 1, c.version, c.colours};
        for (int i = 0; i < 16; ++i) stream.order[size_t(i)] = uint8_t(15 - i);
        stream.plane = PixelPlane(4, 1);
        stream.plane.pixels = {0, 1, 14, 15};
        EXPECT_EQ(takePaletteIndexPlane(stream).pixels, c.expected) << c.colours << " colours";
    }
}

// An allocation that fails inside a pixel pass, where no handler of its own
// takes it (here: in the progress report), is the decoder's "out of
// memory.\n" with code 4 on both paths, not an escaping std::bad_alloc.
TEST(GeneralDecoder, AnEscapingAllocationFailureIsTheDecodersOutOfMemory) {
    class FailingConsole final : public Console {
    public:
        void write(std::string_view) override {}
        void rowCompleted(int y) override {
            if (y == 2) throw std::bad_alloc();
        }
    };
    const std::vector<uint8_t> bytes =
        compressed(testing::generateStructuredImage(9, 5, 16, 2), testing::generatePalette(16, 2), 16, false);
    for (const bool dedicated : {true, false}) {
        FailingConsole console;
        auto failure =
            failureOf([&] { decodeStream(bytes, DecodeOptions{.dedicatedPathAllowed = dedicated}, console); });
        ASSERT_TRUE(failure) << "dedicated " << dedicated;
        EXPECT_EQ(failure->message, "out of memory.\n");
        EXPECT_EQ(failure->exitCode, 4);
    }
}

// Shapes where the neighbourhood wraps over whole rows or reads pixel (0, 0)
// everywhere, through compression (with its verification) and each decoding
// path, in both versions and both colour counts.
TEST(GeneralDecoder, NarrowAndFlatImagesRoundTrip) {
    const int shapes[][2] = {{1, 1}, {1, 9}, {2, 6}, {3, 3}, {9, 1}, {5, 2}};
    for (int colours : {16, 256}) {
        for (bool legacy : {false, true}) {
            for (const auto& shape : shapes) {
                SCOPED_TRACE(::testing::Message()
                             << shape[0] << " x " << shape[1] << ", " << colours << " colours, legacy " << legacy);
                PixelPlane plane(shape[0], shape[1]);
                testing::Lcg random(uint32_t(shape[0] * 31 + shape[1]));
                for (uint8_t& pixel : plane.pixels) pixel = uint8_t(random.below(3) * 5 + 1);
                const PaletteTable palette = testing::generatePalette(colours, 2);
                const std::vector<uint8_t> bytes = compressed(plane, palette, colours, legacy);
                NullConsole console;
                for (const DecodeOptions& mode : {DecodeOptions{}, DecodeOptions{.dedicatedPathAllowed = false}}) {
                    const testing::DecodedBmp bmp = testing::readWholeBmp(decompressToBmp(bytes, mode, console).bytes);
                    EXPECT_EQ(bmp.plane.pixels, plane.pixels);
                }
            }
        }
    }
}

TEST(GeneralDecoder, IgnoresBytesAfterTheStream) {
    const PixelPlane plane = testing::generateStructuredImage(10, 7, 256, 4);
    std::vector<uint8_t> bytes = compressed(plane, testing::generatePalette(256, 4), 256, false);
    NullConsole console;
    const BmpImage plain = decompressToBmp(bytes, DecodeOptions{}, console);
    bytes.insert(bytes.end(), {0xFF, 0x00, 0xA5, 0x5A, 0xFF, 0xFF, 0xFF, 0xFF, 0x12});
    EXPECT_EQ(decompressToBmp(bytes, DecodeOptions{}, console).bytes, plain.bytes);
}

// A weight row whose coded values exceed 65536 is refused as soon as the
// weight section has been read: nothing after the size line is printed.
TEST(GeneralDecoder, RejectsAnOverfullWeightRowBeforeAnyPixel) {
    const std::vector<uint8_t> bytes = codedStream([](ArithmeticEncoder& e) {
        writeStreamHeader(e, StreamHeader{4, 3, FormatVersion::v1_1, 16});
        e.encodeUniform(1, 2);  // plain palette
        for (int i = 0; i < 48; ++i) e.encodeUniform(0, 256);
        for (int r = 1; r < 8; ++r) {
            for (int k = 0; k < r; ++k) e.encodeUniform(r == 5 ? 20000 : 1, 65536);
        }
        for (int i = 0; i < 15; ++i) e.encodeUniform(0, uint32_t(16 - i));
        for (int i = 0; i < 12; ++i) e.encodeInterval(0, 1 << 20, 1 << 24);
    });
    StringConsole console;
    auto failure = failureOf([&] { decompressToBmp(bytes, DecodeOptions{}, console); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, "invalid QVZ file.\n");
    EXPECT_EQ(failure->exitCode, 9);
    EXPECT_EQ(console.text(), "4 x 3   16 color (1.1-format)\n");
}

// A damaged file decodes to some image or fails with a message and a code;
// it never crashes, reads out of bounds or runs without end. Every byte of
// small files is flipped in turn, and every shorter prefix is tried.
TEST(GeneralDecoder, DamagedFilesFailCleanlyOrDecode) {
    struct Sample {
        const char* what;
        int colours;
        bool legacy;
    };
    const Sample samples[] = {
        {"16 colours, 1.1", 16, false}, {"16 colours, 1.0", 16, true}, {"256 colours, 1.1", 256, false}};
    const std::set<int> codes = {2, 3, 4, 8, 9};
    NullConsole console;
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.what);
        const PixelPlane plane = testing::generateStructuredImage(24, 10, sample.colours, 17);
        const std::vector<uint8_t> good =
            compressed(plane, testing::generatePalette(sample.colours, 17), sample.colours, sample.legacy);
        auto attempt = [&](const std::vector<uint8_t>& bytes, const std::string& change) {
            for (const DecodeOptions& mode : {DecodeOptions{}, DecodeOptions{.dedicatedPathAllowed = false}}) {
                auto failure = failureOf([&] { decompressToBmp(bytes, mode, console); });
                if (failure) {
                    EXPECT_FALSE(failure->message.empty()) << change;
                    EXPECT_TRUE(codes.count(failure->exitCode)) << change << ": code " << failure->exitCode;
                }
            }
        };
        for (size_t offset = 0; offset < good.size(); ++offset) {
            for (uint8_t mask : {uint8_t(0xFF), uint8_t(0x01), uint8_t(0x80)}) {
                std::vector<uint8_t> damaged = good;
                damaged[offset] ^= mask;
                attempt(damaged, "byte " + std::to_string(offset) + " ^ " + std::to_string(mask));
            }
        }
        for (size_t length = 0; length < good.size(); ++length) {
            attempt(std::vector<uint8_t>(good.begin(), good.begin() + long(length)),
                    "cut to " + std::to_string(length));
        }
    }
}

}  // namespace
}  // namespace tesmar
