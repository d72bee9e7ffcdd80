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

// The path is taken relative to TESMAR_TEST_DATA_DIR, a macro the build has to define as a string
// literal.
Bytes sharedFile(const std::string& relative) {
    const std::string text = testing::readFile(std::string(TESMAR_TEST_DATA_DIR) + "/" + relative);
    return Bytes(text.begin(), text.end());
}

std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// One seed drives both pixels and palette, so equal arguments give an equal image. The palette is
// cut to three bytes per colour, 48 for 16 colours and 768 for 256, as the library takes it. The
// alpha table stays empty, meaning no transparency.
Image generatedImage(int width, int height, int colours, uint32_t seed) {
    const PixelPlane plane = testing::generateStructuredImage(width, height, colours, seed);
    const PaletteTable palette = testing::generatePalette(colours, seed);
    return Image{width, height, colours, Bytes(palette.begin(), palette.begin() + 3 * colours), plane.pixels, {}};
}

// The program's report without what only the program prints: the job's
// first line (announcement or file names) and the closing "complete".
std::string reportWithoutFrame(const std::string& programReport, bool dropFirstLine) {
    // Works on a copy, because the closing text is cut by shrinking the string and the first line
    // by erasing from its front.
    std::string report = programReport;
    const std::string complete = "\ncomplete.\n";
    if (report.size() >= complete.size() && report.ends_with(complete)) report.resize(report.size() - complete.size());
    // Without a newline, find gives npos, and npos + 1 wraps to 0, so nothing is erased.
    if (dropFirstLine) report.erase(0, report.find('\n') + 1);
    return report;
}

// One recorded run of the program. folder is the directory under vectors/ and image the base name,
// so "c" with "xshisen_tile" reads vectors/c/xshisen_tile.qvz and corpus/images/xshisen_tile.bmp.
// options must ask for what the recorded run used, or the byte comparison fails.
struct VectorCase {
    const char* folder;
    const char* image;
    CompressionOptions options;
};

// GoogleTest finds this by argument-dependent lookup and names the case by it in failure messages,
// instead of dumping the struct's bytes.
void PrintTo(const VectorCase& c, std::ostream* out) { *out << c.folder << "/" << c.image; }

class ApiVector : public ::testing::TestWithParam<VectorCase> {};

// Takes one corpus image through the whole cycle: read the BMP, compress, compare with the
// recorded stream and report, expand again, and write the BMP back. Comparing bytes, not just a
// round trip, means that a change to the coded format shows up here even when encoder and decoder
// still agree with each other.
TEST_P(ApiVector, CompressesAndExpandsAsTheProgramDoes) {
    const VectorCase& c = GetParam();
    const std::string prefix = std::string("vectors/") + c.folder + "/" + c.image;
    const Bytes bmp = sharedFile(std::string("corpus/images/") + c.image + ".bmp");
    const Bytes expected = sharedFile(prefix + ".qvz");
    // Stops at once on empty input, so that missing data is not mistaken for a fault of the reader
    // or the coder.
    ASSERT_FALSE(bmp.empty());
    ASSERT_FALSE(expected.empty());

    const Image image = readBmp(bmp);
    std::string report;
    // GetParam gives a const reference, so the options are copied before the report callback is
    // added.
    CompressionOptions options = c.options;
    options.report = [&](std::string_view text) { report.append(text); };
    EXPECT_EQ(compress(image, options), expected);
    // The recorded compression report opens with the job's own line, which the library does not
    // print, hence the true.
    EXPECT_EQ(report, reportWithoutFrame(textOf(sharedFile(prefix + ".compress.stderr")), true));

    // The expansion report continues the program's "in => out  :   " line.
    std::string decompressReport;
    const Image decoded = decompress(expected, {.report = [&](std::string_view text) { decompressReport.append(text); }});
    EXPECT_EQ(decoded, image);
    const std::string programExpand = textOf(sharedFile(prefix + ".expand.stderr"));
    // The library's text starts in the middle of a line here, so the cut is made after the marker
    // and not after a newline. The 4 is the marker's length, a colon and three spaces.
    EXPECT_EQ(decompressReport, reportWithoutFrame(programExpand.substr(programExpand.find(":   ") + 4), false));
    // The second expansion keeps to the general decoder, so both decoding paths are held to the
    // same image.
    EXPECT_EQ(decompress(expected, {.generalDecodingOnly = true}), image);

    // Header fields aside (the writer's layout is fixed), the written BMP is the source.
    const Bytes written = writeBmp(decoded);
    // Must be an ASSERT: the std::equal below takes its length from written alone and would read
    // past the end of a shorter bmp. The 54 bytes it skips are the 14-byte file header and the
    // 40-byte info header; palette and pixels follow.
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
        // GoogleTest accepts only letters, digits and underscores here and wants the names unique.
        // Folder and image together are needed, as "c" and "triplea_notfound" both occur twice.
        return std::string(param.param.folder) + "_" + param.param.image;
    });

// Checks properties that need no recorded files: both decoding paths give the image back, skipping
// the verification leaves the bytes alone, and BMP writing is reversible.
TEST(Api, RoundTripsGeneratedImagesInEveryVersion) {
    using enum FormatVersion;
    struct Case {
        int width, height, colours;
        FormatVersion format;
        bool rawPalette;
    };
    // The sizes include a single column and a single row, where a pixel lacks neighbours on two
    // sides, and an odd width: 37 pixels of 4 bits take 19 bytes, which a BMP row pads to 20. Raw
    // palettes are asked for with 1.x formats alone, as 2.0 ignores that option.
    const Case cases[] = {{37, 23, 16, v1_1, false},  {37, 23, 16, v1_0, false}, {1, 9, 16, v1_1, true},
                          {40, 30, 256, v1_1, false}, {40, 30, 256, v1_0, true}, {9, 1, 256, v1_1, false},
                          {37, 23, 16, v2_0, false},  {1, 9, 16, v2_0, false},   {40, 30, 256, v2_0, false},
                          {9, 1, 256, v2_0, false}};
    // Raised after each case, so that cases of the same size still get different images.
    uint32_t seed = 11;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.width << "x" << c.height << " " << c.colours << " version " << int(c.format));
        const Image image = generatedImage(c.width, c.height, c.colours, seed++);
        const Bytes qvz = compress(image, {.format = c.format, .storeRawPalette = c.rawPalette});
        EXPECT_EQ(decompress(qvz), image);
        EXPECT_EQ(decompress(qvz, {.generalDecodingOnly = true}), image);
        // The verification may reject a stream but must not influence what is written.
        EXPECT_EQ(compress(image, {.format = c.format, .storeRawPalette = c.rawPalette, .skipVerification = true}),
                  qvz);
        EXPECT_EQ(readBmp(writeBmp(image)), image);
    }
}

// The public picture calls: a PNG written from an image, read back by kind.
TEST(Api, WritesPngAndReadsItBackByItsKind) {
    // The alpha table holds one value per palette entry, not per pixel, hence 256 values. Entry 2
    // is fully transparent and entry 7 partly, so a reader that kept just on or off would fail.
    Image image = generatedImage(9, 7, 256, 5);
    image.alpha.assign(256, 255);
    image.alpha[2] = 0;
    image.alpha[7] = 99;
    const Bytes png = writePng(image);
    EXPECT_EQ(readPng(png), image);
    // readImage is given no kind and has to recognise the PNG from its bytes.
    EXPECT_EQ(readImage(png), image);
    const Bytes bmp = writeBmp(image);  // no place for alpha
    image.alpha.clear();
    EXPECT_EQ(readImage(bmp), image);
}

// The version of a stream as the expansion report names it.
std::string versionOf(const Bytes& qvz) {
    std::string report;
    decompress(qvz, {.report = [&](std::string_view text) { report.append(text); }});
    const size_t open = report.find(" (");
    return open == std::string::npos ? report : report.substr(open + 2, 3);
}

// An image with transparency is written in 2.0 whatever version is asked
// for; an alpha table of 255 only is no transparency and comes back empty.
TEST(Api, AlphaTableChoosesFormat2AndComesBack) {
    using enum FormatVersion;
    // Three images that differ in their alpha table alone: translucent has entries below 255,
    // opaque has 255 throughout, and plain has no table. plain is what opaque must come back as,
    // since the stream does not keep such a table.
    Image translucent = generatedImage(21, 13, 16, 7);
    translucent.alpha.assign(16, 255);
    translucent.alpha[3] = 0;
    translucent.alpha[9] = 128;
    Image opaque = translucent;
    opaque.alpha.assign(16, 255);
    Image plain = opaque;
    plain.alpha.clear();
    struct Case {
        const Image* image;
        FormatVersion asked;
        const char* written;
        const Image* back;
    };
    // The translucent rows ask for three different versions and expect 2.0 from each. The opaque
    // rows show that a table of 255 does not force the change: asked for 1.1, the stream stays
    // 1.1.
    const Case cases[] = {{&translucent, v1_1, "2.0", &translucent},
                          {&translucent, v1_0, "2.0", &translucent},
                          {&translucent, v2_0, "2.0", &translucent},
                          {&opaque, v1_1, "1.1", &plain},
                          {&opaque, v2_0, "2.0", &plain}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "asked " << int(c.asked) << ", written " << c.written);
        const Bytes qvz = compress(*c.image, {.format = c.asked});
        EXPECT_EQ(versionOf(qvz), c.written);
        EXPECT_EQ(decompress(qvz), *c.back);
    }
    // 256 colours, every entry its own alpha.
    Image graded = generatedImage(30, 20, 256, 8);
    // Runs from 255 at entry 0 down to 0 at entry 255, so each byte value occurs once and a
    // shifted or reversed table cannot pass.
    for (int k = 0; k < 256; ++k) graded.alpha.push_back(uint8_t(255 - k));
    EXPECT_EQ(decompress(compress(graded)), graded);
}

// -p, -l and -t (and the levels that set them) concern 1.x only.
TEST(Api, Format2IgnoresTheOneXOptions) {
    const Image image = generatedImage(33, 17, 256, 9);
    const Bytes qvz = compress(image, {.format = FormatVersion::v2_0});
    // Compares the streams and not the decoded images, because a 1.x option that leaked into 2.0
    // coding could still decode correctly.
    EXPECT_EQ(compress(image, {.format = FormatVersion::v2_0,
                               .storeRawPalette = true,
                               .iterationLimit = 1,
                               .convergenceThreshold = 50.0}),
              qvz);
}

// The whole event list is compared, so a missing, repeated or misplaced row fails. Compressing the
// four-row image in the default format must give twelve events, from model creation row 0 to
// verification row 3.
TEST(Api, ReportsEveryRowOfEveryPassInOrder) {
    const Image image = generatedImage(13, 4, 16, 5);
    using Event = std::pair<Stage, int>;
    // The 4 is the height of the image above and must change with it.
    auto rowsOf = [](std::initializer_list<Stage> stages) {
        std::vector<Event> events;
        for (Stage stage : stages)
            for (int row = 0; row < 4; ++row) events.emplace_back(stage, row);
        return events;
    };
    std::vector<Event> events;
    // Appends to the one events list by reference, which is why the list is cleared between calls.
    const ProgressCallback record = [&](Stage stage, int row) { events.emplace_back(stage, row); };

    const Bytes qvz = compress(image, {.progress = record});
    EXPECT_EQ(events, rowsOf({Stage::modelCreation, Stage::encoding, Stage::verification}));
    events.clear();
    // Without verification the list ends after the encoding, eight events in all.
    compress(image, {.skipVerification = true, .progress = record});
    EXPECT_EQ(events, rowsOf({Stage::modelCreation, Stage::encoding}));
    events.clear();
    decompress(qvz, {.progress = record});
    EXPECT_EQ(events, rowsOf({Stage::decoding}));

    // 2.0 has no model creation pass.
    events.clear();
    const Bytes format2 = compress(image, {.format = FormatVersion::v2_0, .progress = record});
    EXPECT_EQ(events, rowsOf({Stage::encoding, Stage::verification}));
    events.clear();
    decompress(format2, {.progress = record});
    EXPECT_EQ(events, rowsOf({Stage::decoding}));
}

TEST(Api, ExceptionFromTheProgressCallbackEndsTheCall) {
    // The callback lets the model creation rows pass and throws at the first encoding row, so the
    // exception has to travel out of a compression that is already under way.
    const Image image = generatedImage(13, 4, 256, 6);
    const ProgressCallback stopAtEncoding = [](Stage stage, int) {
        if (stage == Stage::encoding) throw std::runtime_error("stop");
    };
    EXPECT_THROW(compress(image, {.progress = stopAtEncoding}), std::runtime_error);
}

// call is run inside the test and must throw Failure. message is compared whole, including its
// final newline, and exitCode is the code the program would end with.
struct FailureCase {
    const char* name;
    std::function<void()> call;
    std::string message;
    int exitCode;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class ApiFailure : public ::testing::TestWithParam<FailureCase> {};

// An exception of another type is not caught here, and GoogleTest then reports it as a failure of
// the case.
TEST_P(ApiFailure, CarriesTheProgramsMessageAndCode) {
    const FailureCase& c = GetParam();
    try {
        c.call();
        // Reached when the call returns normally; without it, a call that wrongly succeeds would
        // pass.
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message, c.message);
        EXPECT_EQ(failure.exitCode, c.exitCode);
        EXPECT_STREQ(failure.what(), c.message.c_str());
    }
}

// Starts from a valid image of 8 by 6 pixels and 16 colours, so that the edit is the one thing
// wrong with it. Its pixels have indices 0 to 47 and its palette 48 bytes; the case that sets
// pixels[47] to 16 therefore puts the first invalid colour number in the last pixel.
Image editedImage(const std::function<void(Image&)>& edit) {
    Image image = generatedImage(8, 6, 16, 3);
    edit(image);
    return image;
}

// The work is put into a lambda, because the cases are built before the tests run and a throw at
// that point would belong to no test. edit is captured by value since the parameter is gone by
// then. These failures share exit code 9.
FailureCase compressing(const char* name, const std::function<void(Image&)>& edit, const char* message) {
    return {name, [edit] { compress(editedImage(edit)); }, message, 9};
}

// The code is a parameter because it varies with the damage: 2 when the magic is missing or wrong,
// 3 when the data ends too early.
FailureCase decoding(const char* name, Bytes qvz, const char* message, int code) {
    return {name, [qvz] { decompress(qvz); }, message, code};
}

// Constants initialised at compile time, so they are ready whenever the cases below are built.
const char* const tooLarge = "too large BMP file.\n";
const char* const unsupported = "no support BMP format.\n";
const char* const invalidBmp = "invalid BMP file.\n";
const char* const invalidQvz = "invalid QVZ file.\n";

// The name in each case becomes part of the test's name, so a new case needs a unique one made of
// letters and digits.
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
        compressing(
            "WidthAbove4095", [](Image& i) { i.width = 4096; }, tooLarge),
        compressing(
            "HeightAbove4095AndWidthZero",
            [](Image& i) {
                i.height = 4096;
                i.width = 0;
            },
            tooLarge),
        compressing(
            "HeightZero", [](Image& i) { i.height = 0; }, unsupported),
        compressing(
            "SeventeenColours", [](Image& i) { i.colours = 17; }, unsupported),
        compressing(
            "PaletteShort", [](Image& i) { i.palette.pop_back(); }, invalidBmp),
        compressing(
            "PixelsLong", [](Image& i) { i.pixels.push_back(0); }, invalidBmp),
        compressing(
            "PixelAboveColours", [](Image& i) { i.pixels[47] = 16; }, invalidBmp),
        compressing(
            "AlphaShort", [](Image& i) { i.alpha.assign(15, 0); }, invalidBmp),
        compressing(
            "AlphaLong", [](Image& i) { i.alpha.assign(17, 255); }, invalidBmp),
        FailureCase{"WritePngOfBadImage", [] { writePng(editedImage([](Image& i) { i.alpha.assign(17, 0); })); },
                    invalidBmp, 9},
        FailureCase{"ReadImageOfNoKnownKind",
                    [] {
                        // The start of a ZIP archive. An unknown kind is reported with the BMP
                        // message.
                        readImage(Bytes{'P', 'K', 3, 4});
                    },
                    invalidBmp, 9},
        FailureCase{"ReadPngOfAGif",
                    [] {
                        // A correct GIF signature, which readPng must refuse without switching to
                        // the GIF reader.
                        readPng(Bytes{'G', 'I', 'F', '8', '9', 'a'});
                    },
                    "invalid PNG file.\n", 9},
        FailureCase{"ReadGifCutShort",
                    [] {
                        // The signature is right but nothing follows it, so the failure has to
                        // come from the missing rest.
                        readGif(Bytes{'G', 'I', 'F', '8', '9', 'a'});
                    },
                    "invalid GIF file.\n", 9},
        FailureCase{"WriteBmpOfBadImage", [] { writeBmp(editedImage([](Image& i) { i.pixels[0] = 200; })); },
                    invalidBmp, 9},
        FailureCase{"ReadBmpEmpty", [] { readBmp({}); }, invalidBmp, 9},
        FailureCase{"ReadBmpCompressed",
                    [] {
                        // Starts from a file the library wrote itself, so that the one changed
                        // byte is the cause of the failure.
                        Bytes bmp = writeBmp(generatedImage(8, 6, 16, 3));
                        // Offset 30 is the low byte of the compression field: 14 bytes of file
                        // header plus 16 into the info header.
                        bmp[30] = 2;  // RLE4
                        readBmp(bmp);
                    },
                    unsupported, 9},
        decoding("QvzEmpty", {}, invalidQvz, 2), decoding("QvzWrongMagic", {'Q', 'V', 0, 0}, invalidQvz, 2),
        FailureCase{"QvzCutShort",
                    [] {
                        Bytes qvz = compress(generatedImage(8, 6, 16, 3));
                        // Eight bytes keep the two-byte magic intact, so the failure is the end of
                        // the data with code 3, not the wrong magic with code 2.
                        qvz.resize(8);
                        decompress(qvz);
                    },
                    invalidQvz, 3},
        FailureCase{"Format2CutShort",
                    [] {
                        // The same cut on a 2.0 stream, whose body goes through a different
                        // decoder but must fail with the same message and code.
                        Bytes qvz = compress(generatedImage(8, 6, 16, 3), {.format = FormatVersion::v2_0});
                        qvz.resize(8);
                        decompress(qvz);
                    },
                    invalidQvz, 3}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tesmar
