// The public library API: the program's bytes and reports from memory, round
// trips, progress per pass, and failures as the program's message and code.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "driver/temp_directory.h"
#include "support/generated_image.h"
#include "tesmar/tesmar.h"

namespace tesmar {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes sharedFile(const std::string& relative) {
    const std::string text = testing::readFile(std::string(TESMAR_TEST_DATA_DIR) + "/" + relative);
    return Bytes(text.begin(), text.end());
}

std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Image generatedImage(int width, int height, int colours, uint32_t seed) {
    const PixelPlane plane = testing::generateStructuredImage(width, height, colours, seed);
    const PaletteTable palette = testing::generatePalette(colours, seed);
    return Image{width, height, colours, Bytes(palette.begin(), palette.begin() + 3 * colours), plane.pixels, {}};
}

// The program's report without what only the program prints: the job's
// first line (announcement or file names) and the closing "complete".
std::string reportWithoutFrame(const std::string& programReport, bool dropFirstLine) {
    std::string report = programReport;
    const std::string complete = "\ncomplete.\n";
    if (report.size() >= complete.size() && report.ends_with(complete)) report.resize(report.size() - complete.size());
    if (dropFirstLine) report.erase(0, report.find('\n') + 1);
    return report;
}

struct VectorCase {
    const char* folder;
    const char* image;
    CompressionOptions options;
};

void PrintTo(const VectorCase& c, std::ostream* out) { *out << c.folder << "/" << c.image; }

class ApiVector : public ::testing::TestWithParam<VectorCase> {};

TEST_P(ApiVector, CompressesAndExpandsAsTheProgramDoes) {
    const VectorCase& c = GetParam();
    const std::string prefix = std::string("vectors/") + c.folder + "/" + c.image;
    const Bytes bmp = sharedFile(std::string("corpus/images/") + c.image + ".bmp");
    const Bytes expected = sharedFile(prefix + ".qvz");
    ASSERT_FALSE(bmp.empty());
    ASSERT_FALSE(expected.empty());

    const Image image = readBmp(bmp);
    std::string report;
    CompressionOptions options = c.options;
    options.report = [&](std::string_view text) { report.append(text); };
    EXPECT_EQ(compress(image, options), expected);
    EXPECT_EQ(report, reportWithoutFrame(textOf(sharedFile(prefix + ".compress.stderr")), true));

    // The expansion report continues the program's "in => out  :   " line.
    std::string expandReport;
    const Image decoded = decompress(expected, {.report = [&](std::string_view text) { expandReport.append(text); }});
    EXPECT_EQ(decoded, image);
    const std::string programExpand = textOf(sharedFile(prefix + ".expand.stderr"));
    EXPECT_EQ(expandReport, reportWithoutFrame(programExpand.substr(programExpand.find(":   ") + 4), false));
    EXPECT_EQ(decompress(expected, {.generalDecodingOnly = true}), image);

    // Header fields aside (the writer's layout is fixed), the written BMP is the source.
    const Bytes written = writeBmp(decoded);
    ASSERT_EQ(written.size(), bmp.size());
    EXPECT_TRUE(std::equal(written.begin() + 54, written.end(), bmp.begin() + 54));
}

// Sixteen and 256 colours in both versions, and every option of the table.
INSTANTIATE_TEST_SUITE_P(
    Corpus, ApiVector,
    ::testing::Values(VectorCase{"default", "xshisen_tile", {}},
                      VectorCase{"c", "xshisen_tile", {.format = FormatVersion::v1_0}},
                      VectorCase{"c", "triplea_notfound", {.format = FormatVersion::v1_0}},
                      VectorCase{"p", "freeciv_chiefs", {.storeRawPalette = true}},
                      VectorCase{"l1", "frozenbubble_hover", {.iterationLimit = 1}},
                      VectorCase{"l3t", "triplea_notfound", {.iterationLimit = 3, .convergenceThreshold = 0.5}}),
    [](const ::testing::TestParamInfo<VectorCase>& param) {
        return std::string(param.param.folder) + "_" + param.param.image;
    });

TEST(Api, RoundTripsGeneratedImagesInBothVersions) {
    struct Case { int width, height, colours; bool legacy, rawPalette; };
    const Case cases[] = {{37, 23, 16, false, false}, {37, 23, 16, true, false}, {1, 9, 16, false, true},
                          {40, 30, 256, false, false}, {40, 30, 256, true, true}, {9, 1, 256, false, false}};
    uint32_t seed = 11;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " " << c.colours << " legacy " << c.legacy);
        const Image image = generatedImage(c.width, c.height, c.colours, seed++);
        const Bytes qvz = compress(image, {.format = c.legacy ? FormatVersion::v1_0 : FormatVersion::v1_1, .storeRawPalette = c.rawPalette});
        EXPECT_EQ(decompress(qvz), image);
        EXPECT_EQ(decompress(qvz, {.generalDecodingOnly = true}), image);
        EXPECT_EQ(compress(image, {.format = c.legacy ? FormatVersion::v1_0 : FormatVersion::v1_1, .storeRawPalette = c.rawPalette,
                                   .skipVerification = true}),
                  qvz);
        EXPECT_EQ(readBmp(writeBmp(image)), image);
    }
}

TEST(Api, ReportsEveryRowOfEveryPassInOrder) {
    const Image image = generatedImage(13, 4, 16, 5);
    using Event = std::pair<Stage, int>;
    auto rowsOf = [](std::initializer_list<Stage> stages) {
        std::vector<Event> events;
        for (Stage stage : stages)
            for (int row = 0; row < 4; ++row) events.emplace_back(stage, row);
        return events;
    };
    std::vector<Event> events;
    const ProgressCallback record = [&](Stage stage, int row) { events.emplace_back(stage, row); };

    const Bytes qvz = compress(image, {.progress = record});
    EXPECT_EQ(events, rowsOf({Stage::modelCreation, Stage::encoding, Stage::verification}));
    events.clear();
    compress(image, {.skipVerification = true, .progress = record});
    EXPECT_EQ(events, rowsOf({Stage::modelCreation, Stage::encoding}));
    events.clear();
    decompress(qvz, {.progress = record});
    EXPECT_EQ(events, rowsOf({Stage::decoding}));
}

TEST(Api, ExceptionFromTheProgressCallbackEndsTheCall) {
    const Image image = generatedImage(13, 4, 256, 6);
    const ProgressCallback stopAtEncoding = [](Stage stage, int) {
        if (stage == Stage::encoding) throw std::runtime_error("stop");
    };
    EXPECT_THROW(compress(image, {.progress = stopAtEncoding}), std::runtime_error);
}

struct FailureCase {
    const char* name;
    std::function<void()> call;
    std::string message;
    int exitCode;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class ApiFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ApiFailure, CarriesTheProgramsMessageAndCode) {
    const FailureCase& c = GetParam();
    try {
        c.call();
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message, c.message);
        EXPECT_EQ(failure.exitCode, c.exitCode);
        EXPECT_STREQ(failure.what(), c.message.c_str());
    }
}

Image editedImage(const std::function<void(Image&)>& edit) {
    Image image = generatedImage(8, 6, 16, 3);
    edit(image);
    return image;
}

FailureCase compressing(const char* name, const std::function<void(Image&)>& edit, const char* message) {
    return {name, [edit] { compress(editedImage(edit)); }, message, 9};
}

FailureCase decoding(const char* name, Bytes qvz, const char* message, int code) {
    return {name, [qvz] { decompress(qvz); }, message, code};
}

const char* const tooLarge = "too large BMP file.\n";
const char* const unsupported = "no support BMP format.\n";
const char* const invalidBmp = "invalid BMP file.\n";
const char* const invalidQvz = "invalid QVZ file.\n";

INSTANTIATE_TEST_SUITE_P(
    Errors, ApiFailure,
    ::testing::Values(
        FailureCase{"LimitBelowOne", [] { compress(editedImage([](Image&) {}), {.iterationLimit = 0}); },
                    "invalid -l value.\n", 9},
        FailureCase{"ThresholdZero", [] { compress(editedImage([](Image&) {}), {.convergenceThreshold = 0.0}); },
                    "invalid -t value.\n", 9},
        FailureCase{"ThresholdNan", [] { compress(editedImage([](Image&) {}), {.convergenceThreshold = NAN}); },
                    "invalid -t value.\n", 9},
        // The size limit is checked before the lower bound, as in the BMP reader.
        compressing("WidthAbove4095", [](Image& i) { i.width = 4096; }, tooLarge),
        compressing("HeightAbove4095AndWidthZero", [](Image& i) { i.height = 4096; i.width = 0; }, tooLarge),
        compressing("HeightZero", [](Image& i) { i.height = 0; }, unsupported),
        compressing("SeventeenColours", [](Image& i) { i.colours = 17; }, unsupported),
        compressing("PaletteShort", [](Image& i) { i.palette.pop_back(); }, invalidBmp),
        compressing("PixelsLong", [](Image& i) { i.pixels.push_back(0); }, invalidBmp),
        compressing("PixelAboveColours", [](Image& i) { i.pixels[47] = 16; }, invalidBmp),
        FailureCase{"WriteBmpOfBadImage", [] { writeBmp(editedImage([](Image& i) { i.pixels[0] = 200; })); },
                    invalidBmp, 9},
        FailureCase{"ReadBmpEmpty", [] { readBmp({}); }, invalidBmp, 9},
        FailureCase{"ReadBmpCompressed", [] {
                        Bytes bmp = writeBmp(generatedImage(8, 6, 16, 3));
                        bmp[30] = 2;  // RLE4
                        readBmp(bmp);
                    }, unsupported, 9},
        decoding("QvzEmpty", {}, invalidQvz, 2),
        decoding("QvzWrongMagic", {'Q', 'V', 0, 0}, invalidQvz, 2),
        FailureCase{"QvzCutShort", [] {
                        Bytes qvz = compress(generatedImage(8, 6, 16, 3));
                        qvz.resize(8);
                        decompress(qvz);
                    }, invalidQvz, 3}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tesmar
