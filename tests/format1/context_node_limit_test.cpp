// Where the context store's node limit stops a pass. Every context of lengths
// 2..7 and every (context, colour) pair that has occurred is one node, whether
// the context keeps its colours in a list or in a dense block; the first node
// past the limit fails the update of its pixel with "out of hash space.\n"
// (code 8), in the compressor's model creation pass and in the general decoder
// at the same pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "common/console.h"
#include "format1/statistics.h"
#include "picture/bmp_fixture.h"
#include "stream/compress_image.h"
#include "stream/stream_decoder.h"
#include "support/generated_image.h"
#include "support/reference_nodes.h"

namespace tesmar {
namespace {

using Node = testing::ContextNode;
using testing::failureOf;

// RowProgress of rows 0..rows-1: "%4d " when y % 50 is 0, ".", " " when
// y % 10 is 9, "\n" when y % 50 is 49.
std::string progressMarks(int rows) {
    std::string marks;
    for (int y = 0; y < rows; ++y) {
        if (y % 50 == 0) {
            const std::string number = std::to_string(y);
            marks += std::string(4 - std::min<size_t>(4, number.size()), ' ') + number + " ";
        }
        marks += '.';
        if (y % 10 == 9) marks += ' ';
        if (y % 50 == 49) marks += '\n';
    }
    return marks;
}

struct LimitCase {
    std::string name;
    int colours;
    int width, height, highest;  // noiseImage(width, height, 1, highest, seed)
    uint32_t seed;
    size_t limit;
    Node beyond;  // the node past the limit
    std::string announcement;
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

PixelPlane imageOf(const LimitCase& c) { return testing::noiseImage(c.width, c.height, 1, c.highest, c.seed); }

// Contexts keep up to 16 colours (256-colour images) or 4 (16-colour) in a
// list; the next colour moves them to a dense block. The dense cases need the
// node of a colour that arrives after that move: a count that missed such
// colours would fail a dozen or more pixels later.
const LimitCase limitCases[] = {
    {"ListContext256", 256, 40, 60, 40, 1, 12299, {1183, 3, 1}, "40 x 60   256 color (1.1-format)\n"},
    {"DenseContext256", 256, 40, 60, 40, 1, 12308, {1184, 2, 17}, "40 x 60   256 color (1.1-format)\n"},
    {"ListContext256OnePixelWide", 256, 1, 2400, 60, 2, 11023, {1187, 2, 15}, "1 x 2400   256 color (1.1-format)\n"},
    {"DenseContext256OnePixelWide", 256, 1, 2400, 60, 2, 11003, {1185, 2, 17}, "1 x 2400   256 color (1.1-format)\n"},
    {"ListContext16", 16, 30, 40, 15, 3, 5590, {584, 3, 2}, "30 x 40   16 color (1.1-format)\n"},
    {"DenseContext16", 16, 30, 40, 15, 3, 5641, {590, 3, 6}, "30 x 40   16 color (1.1-format)\n"},
    {"DenseContext16OnePixelWide", 16, 1, 600, 15, 4, 2120, {270, 2, 9}, "1 x 600   16 color (1.1-format)\n"},
};

class ContextNodeLimit : public ::testing::TestWithParam<LimitCase> {};

void expectOutOfHashSpace(const std::optional<Failure>& failure) {
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->message, "out of hash space.\n");
    EXPECT_EQ(failure->exitCode, 8);
}

// The case's numbers are what the reference count gives.
TEST_P(ContextNodeLimit, ReferenceCountFindsTheNodeOfTheCase) {
    const LimitCase& c = GetParam();
    const std::vector<Node> nodes = testing::referenceContextNodes(imageOf(c));
    ASSERT_GT(nodes.size(), c.limit);
    EXPECT_EQ(nodes[c.limit], c.beyond);
}

// Pixel by pixel as a pass runs the model: every update before the pixel's
// succeeds, the pixel's fails with the store holding exactly the limit.
TEST_P(ContextNodeLimit, TheModelFailsInTheUpdateOfThePixel) {
    const LimitCase& c = GetParam();
    const PixelPlane plane = imageOf(c);
    ContextModel model(c.colours, c.limit);
    long pixel = 0;
    const auto failure = failureOf([&] {
        for (; pixel < long(plane.pixels.size()); ++pixel) {
            const int x = int(pixel % plane.width);
            const int y = int(pixel / plane.width);
            const Neighbourhood k = gatherNeighbourhood(plane, x, y);
            model.updateStatistics(model.gatherStatistics(k), k, k[8]);
        }
    });
    expectOutOfHashSpace(failure);
    EXPECT_EQ(pixel, c.beyond.pixel);
    EXPECT_EQ(model.nodesInUse(), c.limit);
}

// The compressor stops in its model creation pass, after the rows before the
// pixel's (for one-pixel-wide images: after exactly the pixels before it).
TEST_P(ContextNodeLimit, TheCompressorFailsInTheModelPassAtThePixel) {
    const LimitCase& c = GetParam();
    CompressOptions options;
    options.contextNodeLimit = c.limit;
    StringConsole console;
    expectOutOfHashSpace(failureOf(
        [&] { compressImage(imageOf(c), testing::generatePalette(c.colours, 1), c.colours, options, console); }));
    const std::string& report = console.text();
    ASSERT_TRUE(report.starts_with("palette  ")) << report;
    EXPECT_EQ(report.substr(report.find('\n') + 1),
              "===== creating Markov model =====\n" + progressMarks(int(c.beyond.pixel / c.width)));
}

// The file the compressor writes without a limit, decoded under the case's
// limit: the general path fails at the same pixel, directly (-n) or after the
// sixteen-colour decoder has run out of its own nodes at once.
TEST_P(ContextNodeLimit, TheGeneralDecoderFailsAtTheSamePixel) {
    const LimitCase& c = GetParam();
    CompressOptions options;
    options.skipVerification = true;
    NullConsole quiet;
    const std::vector<uint8_t> stream =
        compressImage(imageOf(c), testing::generatePalette(c.colours, 1), c.colours, options, quiet);
    std::vector<DecodeOptions> runs = {
        {.dedicatedPathAllowed = false, .limits = {.contextNodes = c.limit}},
    };
    if (c.colours == 16) runs.push_back({.limits = {.sixteenColourNodes = 0, .contextNodes = c.limit}});
    for (const DecodeOptions& decoding : runs) {
        SCOPED_TRACE(decoding.dedicatedPathAllowed ? "after the sixteen-colour decoder" : "general path only");
        StringConsole console;
        expectOutOfHashSpace(failureOf([&] { decodeStream(stream, decoding, console); }));
        EXPECT_EQ(console.text(), c.announcement + progressMarks(int(c.beyond.pixel / c.width)));
    }
}

INSTANTIATE_TEST_SUITE_P(NoiseImages, ContextNodeLimit, ::testing::ValuesIn(limitCases),
                         [](const ::testing::TestParamInfo<LimitCase>& param) { return param.param.name; });

// The limit itself is granted: an image that needs exactly limit nodes
// compresses and decodes; one node fewer fails at the last pixel, which
// brings new contexts.
TEST(ContextNodeLimit, AnImageNeedingExactlyTheLimitCodes) {
    const PixelPlane plane = testing::noiseImage(12, 9, 1, 255, 5);
    const size_t needed = 1267;
    ASSERT_EQ(testing::referenceContextNodes(plane).size(), needed);
    const PaletteTable palette = testing::generatePalette(256, 1);
    NullConsole console;
    CompressOptions options;
    options.contextNodeLimit = needed;
    options.skipVerification = true;
    const std::vector<uint8_t> stream = compressImage(plane, palette, 256, options, console);
    const DecodedStream decoded =
        decodeStream(stream, {.dedicatedPathAllowed = false, .limits = {.contextNodes = needed}}, console);
    EXPECT_EQ(decoded.plane.pixels, plane.pixels);

    options.contextNodeLimit = needed - 1;
    StringConsole report;
    expectOutOfHashSpace(failureOf([&] { compressImage(plane, palette, 256, options, report); }));
    EXPECT_TRUE(report.text().ends_with("===== creating Markov model =====\n   0 ........")) << report.text();
    expectOutOfHashSpace(failureOf([&] {
        decodeStream(stream, {.dedicatedPathAllowed = false, .limits = {.contextNodes = needed - 1}}, console);
    }));
}

}  // namespace
}  // namespace tesmar
