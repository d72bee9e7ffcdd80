// Whole streams through the dedicated sixteen-colour decoders: the same BMP
// and the same report as the general path (-n) for corpus images and images
// made to reach every search zone, and the fall-back when the store is full.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "jobs/decompress_file.h"
#include "picture/bmp_fixture.h"
#include "stream/compress_image.h"
#include "stream/stream_decoder.h"
#include "support/generated_image.h"
#include "support/reference_nodes.h"

namespace tesmar {
namespace {

std::vector<uint8_t> compressed(const PixelPlane& plane, const PaletteTable& palette, FormatVersion version) {
    CompressOptions options;
    options.version = version;
    options.skipVerification = true;
    NullConsole console;
    return compressImage(plane, palette, 16, options, console);
}

struct Expansion {
    BmpImage image;
    std::string report;
};

Expansion expand(const std::vector<uint8_t>& stream, const DecodeOptions& mode) {
    StringConsole console;
    BmpImage image = decompressToBmp(stream, mode, console);
    return {std::move(image), console.text()};
}

// The dedicated decoder took the stream and gave the general path's output.
void expectDedicatedMatchesGeneral(const std::vector<uint8_t>& stream) {
    NullConsole console;
    EXPECT_EQ(decodeStream(stream, DecodeOptions{}, console).pixelPath, PixelPath::sixteenColour);
    const Expansion dedicated = expand(stream, DecodeOptions{});
    const Expansion general = expand(stream, DecodeOptions{.dedicatedPathAllowed = false});
    EXPECT_TRUE(dedicated.image.bytes == general.image.bytes) << "the BMP files differ";
    EXPECT_EQ(dedicated.report, general.report);
}

const char* versionName(FormatVersion version) { return version == FormatVersion::v1_0 ? "1.0" : "1.1"; }

TEST(SixteenColourDecoder, CorpusImagesMatchTheGeneralPath) {
    int images = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TESMAR_TEST_DATA_DIR "/corpus/images")) {
        const testing::DecodedBmp bmp = testing::readWholeBmp(testing::loadFile(entry.path().string()));
        if (bmp.info.colours != 16) continue;
        ++images;
        for (FormatVersion version : {FormatVersion::v1_0, FormatVersion::v1_1}) {
            SCOPED_TRACE(entry.path().filename().string() + " in format " + versionName(version));
            expectDedicatedMatchesGeneral(compressed(bmp.plane, bmp.palette, version));
        }
    }
    EXPECT_EQ(images, 3);
}

// Mostly colour p, the rest any colour: pixels whose contexts favour p, with
// colours decoded below, at and above it.
PixelPlane mostlyColour(int p, uint32_t seed) {
    PixelPlane plane(72, 40);
    testing::Lcg random(seed);
    for (uint8_t& pixel : plane.pixels) pixel = uint8_t(random.below(100) < 65 ? p : random.below(16));
    return plane;
}

// Sixteen vertical bands, each mostly one colour, with noise of every colour:
// whatever numbers format 1.1 gives the colours, each coded number is the
// most frequent one in some band, and in the band of coded number 1 the noise
// pixels of coded number 0 end the downward walk at position 1.
PixelPlane sixteenBands() {
    PixelPlane plane(16 * 12, 48);
    testing::Lcg random(21);
    for (int y = 0; y < plane.height; ++y) {
        for (int x = 0; x < plane.width; ++x) {
            plane.at(x, y) = uint8_t(random.below(100) < 60 ? x / 12 : random.below(16));
        }
    }
    return plane;
}

// Blocks of colours 0 and 15 with a little of everything else: both ends of
// the rows frequent at once.
PixelPlane zeroAndFifteen() {
    PixelPlane plane(80, 48);
    testing::Lcg random(5);
    for (int y = 0; y < plane.height; ++y) {
        for (int x = 0; x < plane.width; ++x) {
            const int dominant = ((x / 6) + (y / 4)) % 2 == 0 ? 0 : 15;
            plane.at(x, y) = uint8_t(random.below(100) < 85 ? dominant : random.below(16));
        }
    }
    return plane;
}

// Tiny images: the first pixel (colour 9 or 0) counted under its own
// context after the re-gather, a one-pixel-wide column, a single pixel.
PixelPlane tiny(int width, int height, int firstColour) {
    PixelPlane plane(width, height);
    testing::Lcg random(uint32_t(width * 31 + height));
    for (uint8_t& pixel : plane.pixels) pixel = uint8_t(random.below(3) == 0 ? 9 : random.below(16));
    plane.pixels[0] = uint8_t(firstColour);
    return plane;
}

struct StressCase {
    std::string name;
    FormatVersion version;
    PixelPlane plane;
};

void PrintTo(const StressCase& c, std::ostream* out) { *out << c.name << " (" << versionName(c.version) << ")"; }

std::vector<StressCase> stressCases() {
    std::vector<StressCase> cases;
    for (int p = 0; p < 16; ++p) {
        cases.push_back({"mostly colour " + std::to_string(p), FormatVersion::v1_0, mostlyColour(p, uint32_t(p))});
    }
    for (FormatVersion version : {FormatVersion::v1_0, FormatVersion::v1_1}) {
        cases.push_back({"sixteen bands", version, sixteenBands()});
        cases.push_back({"colours 0 and 15", version, zeroAndFifteen()});
        cases.push_back({"structured picture", version, testing::generateStructuredImage(160, 100, 16, 9)});
        cases.push_back({"first pixel 9", version, tiny(7, 5, 9)});
        cases.push_back({"first pixel 0", version, tiny(7, 5, 0)});
        cases.push_back({"one pixel wide", version, tiny(1, 30, 4)});
        cases.push_back({"one pixel", version, tiny(1, 1, 12)});
    }
    return cases;
}

class SixteenColourStress : public ::testing::TestWithParam<StressCase> {};

TEST_P(SixteenColourStress, MatchesTheGeneralPath) {
    const StressCase& c = GetParam();
    expectDedicatedMatchesGeneral(compressed(c.plane, testing::generatePalette(16, 1), c.version));
}

INSTANTIATE_TEST_SUITE_P(GeneratedImages, SixteenColourStress, ::testing::ValuesIn(stressCases()),
                         [](const ::testing::TestParamInfo<StressCase>& param) {
                             std::string name =
                                 std::string("v") + versionName(param.param.version) + "_" + param.param.name;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

// A store limit too small for the image: the general path decodes the file
// again from its first pixel and gives the same pixels, while the report
// shows every row's progress once, in order. Limit 0 fails at the first
// pixel; 2000 nodes last beyond the first row (at most six nodes a pixel).
TEST(SixteenColourDecoder, FallsBackToTheGeneralPathWhenTheStoreIsFull) {
    const PixelPlane plane = testing::generateStructuredImage(100, 120, 16, 5, 40);
    for (FormatVersion version : {FormatVersion::v1_0, FormatVersion::v1_1}) {
        const std::vector<uint8_t> stream = compressed(plane, testing::generatePalette(16, 2), version);
        StringConsole generalReport;
        const DecodedStream general = decodeStream(stream, DecodeOptions{.dedicatedPathAllowed = false}, generalReport);
        for (size_t limit : {size_t(0), size_t(2000)}) {
            SCOPED_TRACE(std::string("format ") + versionName(version) + ", limit " + std::to_string(limit));
            StringConsole report;
            const DecodedStream decoded = decodeStream(stream, DecodeOptions{.limits = DecoderLimits{limit}}, report);
            EXPECT_EQ(decoded.pixelPath, PixelPath::generalAfterSixteenColour);
            EXPECT_TRUE(decoded.plane.pixels == general.plane.pixels);
            EXPECT_EQ(report.text(), generalReport.text());
        }
    }
}

// The store's limit is exact: a file whose decoding needs N nodes (by the
// reference count over the coded numbers) stays on the dedicated path under
// a limit of N and falls back under N - 1. In format 1.1 the first pixel's
// coded number here is 0, so the two gathers of that pixel find the same
// contexts and the file needs three nodes fewer than in format 1.0.
TEST(SixteenColourDecoder, StoreLimitIsExact) {
    const PixelPlane plane = testing::noiseImage(30, 40, 0, 15, 5);
    struct Case {
        FormatVersion version;
        size_t needed;
    };
    for (const Case& c : {Case{FormatVersion::v1_0, 4910}, Case{FormatVersion::v1_1, 4907}}) {
        SCOPED_TRACE(std::string("format ") + versionName(c.version));
        const std::vector<uint8_t> stream = compressed(plane, testing::generatePalette(16, 3), c.version);
        NullConsole console;
        const DecodedStream general = decodeStream(stream, {.dedicatedPathAllowed = false}, console);
        ASSERT_EQ(testing::referenceSixteenNodes(general.plane).size(), c.needed);
        for (const auto& [limit, path] : {std::pair{c.needed, PixelPath::sixteenColour},
                                          std::pair{c.needed - 1, PixelPath::generalAfterSixteenColour}}) {
            const DecodedStream decoded = decodeStream(stream, {.limits = {.sixteenColourNodes = limit}}, console);
            EXPECT_EQ(decoded.pixelPath, path) << "limit " << limit;
            EXPECT_TRUE(decoded.plane.pixels == general.plane.pixels) << "limit " << limit;
        }
    }
}

}  // namespace
}  // namespace tesmar
