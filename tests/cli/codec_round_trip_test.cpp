// Round trips through the binary: compress (with its verification), expand,
// and compare the palette and pixels of the result with the source, read
// both through the BMP reader. Corpus images with the options the reference
// vectors leave out, and every BMP-suite file the reader accepts, in both
// format versions.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/temp_directory.h"
#include "jobs/file_source.h"
#include "picture/bmp_fixture.h"
#include "support/run_binary.h"

namespace tesmar {
namespace {

using testing::readFile;
using testing::runBinary;
using testing::TempDirectory;
using testing::writeFile;

// One parameterised test carries a bitmap through both directions of the binary, working on a copy
// in a temporary directory. It compresses the copy, deletes it, expands the result under the same
// base name, and decodes the untouched original and the expanded file for comparison. Comparing
// decoded palettes and pixels rather than bytes means headers and file layout may differ. Two
// instantiations supply the cases: a hand-written table of option combinations, and a list of
// files run once without options and once with -c.
struct RoundTrip {
    std::string name;
    std::string source;  // relative to tests/data/corpus
    std::vector<std::string> compressOptions;
    std::vector<std::string> decompressOptions;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the same
// namespace as RoundTrip. It makes failure output show the case name.
void PrintTo(const RoundTrip& c, std::ostream* out) { *out << c.name; }

class CodecRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(CodecRoundTrip, ExpandsToTheSourcePaletteAndPixels) {
    const RoundTrip& c = GetParam();
    const std::string sourcePath = TESMAR_TEST_DATA_DIR "/corpus/" + c.source;
    TempDirectory dir;
    // The fixed name image.bmp fixes the later names too: image.qvz, then image.bmp again.
    writeFile(dir.file("image.bmp"), readFile(sourcePath));

    std::vector<std::string> args = c.compressOptions;
    args.push_back("image.bmp");
    const testing::BinaryRun compressed = runBinary(dir.path().string(), args);
    // Fatal, because without a compressed file the steps below have nothing to expand.
    ASSERT_EQ(compressed.exitCode(), 0) << compressed.standardError;
    // Exit code 0 alone would not show that verification ran, so its banner is required as well.
    EXPECT_NE(compressed.standardError.find("\n===== verifying =====\n"), std::string::npos);
    EXPECT_TRUE(compressed.standardError.ends_with("\ncomplete.\n"));

    // With the copy gone, the image.bmp read below can only come from the expansion.
    std::filesystem::remove(dir.file("image.bmp"));
    args = c.decompressOptions;
    // The mode goes first and the file name last: {"-n"} becomes -d -n image.qvz.
    args.insert(args.begin(), "-d");
    args.push_back("image.qvz");
    const testing::BinaryRun expanded = runBinary(dir.path().string(), args);
    ASSERT_EQ(expanded.exitCode(), 0) << expanded.standardError;

    // The original is opened at its corpus path, since the copy has been deleted.
    FileSource sourceFile;
    ASSERT_TRUE(sourceFile.open(sourcePath));
    FileSource outputFile;
    ASSERT_TRUE(outputFile.open(dir.file("image.bmp")));
    const testing::DecodedBmp source = testing::readWholeBmp(sourceFile);
    const testing::DecodedBmp output = testing::readWholeBmp(outputFile);
    EXPECT_EQ(output.info.colours, source.info.colours);
    // Only the colours in use are compared, three values each: 48 for 16 colours, 768 for 256.
    EXPECT_TRUE(
        std::equal(source.palette.begin(), source.palette.begin() + 3 * source.info.colours, output.palette.begin()))
        << "palette differs";
    EXPECT_EQ(output.plane.width, source.plane.width);
    EXPECT_EQ(output.plane.height, source.plane.height);
    // Comparing inside EXPECT_TRUE keeps a failure to this short message instead of printing pixel
    // values.
    EXPECT_TRUE(output.plane.pixels == source.plane.pixels) << "pixels differ";
}

// The names become test names, so each must be unique here and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Corpus, CodecRoundTrip,
    ::testing::Values(RoundTrip{"RawPalette256", "images/triplea_notfound.bmp", {"-p"}, {}},
                      RoundTrip{"RawPalette16Legacy", "images/freeciv_chiefs.bmp", {"-c", "-p"}, {}},
                      RoundTrip{"OnePass16", "images/xshisen_tile.bmp", {"-1"}, {}},
                      RoundTrip{"OnePass16Legacy", "images/frozenbubble_highlight.bmp", {"-c", "-1"}, {}},
                      RoundTrip{"ThreePasses16", "images/frozenbubble_highlight.bmp", {"-l", "3"}, {}},
                      RoundTrip{"ThreePasses256Legacy", "images/triplea_notfound.bmp", {"-c", "-l", "3"}, {}},
                      RoundTrip{"Threshold16Legacy", "images/xshisen_tile.bmp", {"-c", "-t", "0.5"}, {}},
                      RoundTrip{"Threshold256", "images/freedoom1_help1.bmp", {"-t", "0.5"}, {}},
                      RoundTrip{"GeneralPathExpansion16", "images/freeciv_chiefs.bmp", {}, {"-n"}},
                      RoundTrip{"GeneralPathExpansion16Legacy", "images/freeciv_chiefs.bmp", {"-c"}, {"-n"}}),
    [](const ::testing::TestParamInfo<RoundTrip>& run) { return run.param.name; });

// The suite files the reader accepts (see the bitmap tests), in both versions.
std::vector<RoundTrip> suiteRoundTrips() {
    const char* accepted[] = {"g/pal4.bmp",
                              "g/pal4gs.bmp",
                              "g/pal8.bmp",
                              "g/pal8-0.bmp",
                              "g/pal8gs.bmp",
                              "g/pal8w124.bmp",
                              "g/pal8w125.bmp",
                              "g/pal8w126.bmp",
                              "g/pal8nonsquare.bmp",
                              "g/pal8v4.bmp",
                              "g/pal8v5.bmp",
                              "q/pal8offs.bmp",
                              "q/pal8oversizepal.bmp",
                              "q/pal8os2v2.bmp",
                              "q/pal8os2v2-16.bmp",
                              "q/pal8os2v2-sz.bmp",
                              "q/pal8os2v2-40sz.bmp",
                              "b/badpalettesize.bmp",
                              "b/pal8badindex.bmp"};
    std::vector<RoundTrip> cases;
    for (const char* file : accepted) {
        std::string name = file;
        for (char& ch : name) {
            // GoogleTest rejects punctuation in test names, so g/pal8-0.bmp becomes g_pal8_0_bmp.
            // Paths that differ only in punctuation would collide. The cast matters because
            // isalnum is undefined for negative char values.
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        cases.push_back({name, std::string("bmpsuite/") + file, {}, {}});
        // The suffix keeps the two names for one file distinct.
        cases.push_back({name + "_Legacy", std::string("bmpsuite/") + file, {"-c"}, {}});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(BmpSuite, CodecRoundTrip, ::testing::ValuesIn(suiteRoundTrips()),
                         [](const ::testing::TestParamInfo<RoundTrip>& run) { return run.param.name; });

}  // namespace
}  // namespace tesmar
