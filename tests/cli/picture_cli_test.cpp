// PNG and GIF files through the binary: the stream of a picture is the
// stream of the same image as BMP (the reference vectors), names and
// existing outputs, refusals and damaged files that leave nothing behind,
// and -d --png.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "picture/picture_fixture.h"
#include "support/cli_case.h"
#include "support/library_file.h"
#include "support/test_data.h"

namespace tesmar::testing {
namespace {

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes bytesOf(const std::string& data) { return Bytes(data.begin(), data.end()); }

// A corpus image as a palette PNG or a one-frame GIF with the BMP file's
// palette (all 16 or 256 entries) and indices, written by libpng and giflib
// directly.
Image corpusImage(const std::string& name) { return readBmp(bytesOf(dataFile("corpus/images/" + name))); }

std::vector<Rgb> rgbPalette(const Image& image) {
    std::vector<Rgb> palette;
    for (int k = 0; k < image.colours; ++k) {
        palette.push_back(
            {image.palette[size_t(3 * k + 2)], image.palette[size_t(3 * k + 1)], image.palette[size_t(3 * k)]});
    }
    return palette;
}

PngSpec pngSpecOf(const std::string& name) {
    const Image image = corpusImage(name);
    PngSpec spec;
    spec.width = image.width;
    spec.height = image.height;
    spec.bitDepth = image.colours == 16 ? 4 : 8;
    spec.palette = rgbPalette(image);
    spec.samples.assign(image.pixels.begin(), image.pixels.end());
    return spec;
}

std::string pngOf(const std::string& name) { return text(makePng(pngSpecOf(name))); }

std::string gifOf(const std::string& name) {
    const Image image = corpusImage(name);
    GifSpec spec;
    spec.screenWidth = image.width;
    spec.screenHeight = image.height;
    spec.globalTable = rgbPalette(image);
    spec.frames = {GifFrame{0, 0, image.width, image.height, false, {}, -1, image.pixels}};
    return text(makeGif(spec));
}

// The reference report of NAME.bmp with the input named NAME.EXTENSION.
std::string reportFor(const std::string& name, const std::string& extension) {
    return name + extension + dataFile("vectors/default/" + name + ".compress.stderr").substr(name.size() + 4);
}

const std::string tilePng = pngOf("xshisen_tile.bmp");
const std::string tileQvz = dataFile("vectors/default/xshisen_tile.qvz");
const std::string barGif = gifOf("frozenbubble_highlight.bmp");
const std::string triplePng = pngOf("triplea_notfound.bmp");
const std::string tripleGif = gifOf("triplea_notfound.bmp");
const std::string tripleQvz = dataFile("vectors/default/triplea_notfound.qvz");
const std::string opaquePng = dataFile("corpus/originals/awstats_at.png");  // 14 x 14, 16 colours
const std::string animatedGif = dataFile("corpus/originals/perl_anim.gif");
const std::string manyColours = dataFile("corpus/originals/warmux_dead.png");  // 371 colours
const std::string alphaPng = dataFile("corpus/originals/apache2_key.png");
const std::string alphaGif = dataFile("corpus/originals/apache2_c.gif");

// Without a version asked for, a picture is written in 2.0: the bytes of
// --format=2.0, which the library writes for the same image.
const std::string tileMarks = "   0 .......... .......... .......... .......... .......... \n  50 ......";
std::string format2Report(const std::string& input) {
    return input + " => xshisen_tile.qvz  :   40 x 56   16 color (2.0-format)\n===== encoding =====\n" + tileMarks +
           "\n===== verifying =====\n" + tileMarks + "\ncomplete.\n";
}
const std::string tileFormat2 = libraryQvz(dataFile("corpus/images/xshisen_tile.bmp"), {.format = FormatVersion::v2_0});

INSTANTIATE_TEST_SUITE_P(PictureDefault, CliTest,
                         ::testing::Values(CliCase{"PngIsWrittenIn2_0",
                                                   {"xshisen_tile.png"},
                                                   {{"xshisen_tile.png", tilePng}},
                                                   format2Report("xshisen_tile.png"),
                                                   0,
                                                   {{"xshisen_tile.png", tilePng}, {"xshisen_tile.qvz", tileFormat2}}},
                                           CliCase{"GifIsWrittenIn2_0",
                                                   {"xshisen_tile.gif"},
                                                   {{"xshisen_tile.gif", gifOf("xshisen_tile.bmp")}},
                                                   format2Report("xshisen_tile.gif"),
                                                   0,
                                                   {{"xshisen_tile.gif", gifOf("xshisen_tile.bmp")},
                                                    {"xshisen_tile.qvz", tileFormat2}}}),
                         cliCaseName);

// Metadata a PNG or GIF file holds and the version written has no place for
// is named after the announcement; --strip asks for that, --quiet silences it.
const std::string taggedPng = text(withChunk(withChunk(bytesOf(tilePng), "IDAT", pngChunk("tEXt", {'T', 0, 'x'})),
                                             "IDAT", pngChunk("gAMA", {0, 0, 0xB1, 0x8F})));
std::string commentedGif(const std::string& name) {
    const Image image = corpusImage(name);
    GifSpec spec;
    spec.screenWidth = image.width;
    spec.screenHeight = image.height;
    spec.globalTable = rgbPalette(image);
    spec.frames = {GifFrame{0, 0, image.width, image.height, false, {}, -1, image.pixels}};
    spec.extensions = {{0, 0xFE, {Bytes{'h', 'i'}}}};
    return text(makeGif(spec));
}
const std::string barComment = commentedGif("frozenbubble_highlight.bmp");
std::string withLineAfterFirst(const std::string& report, const std::string& line) {
    const size_t end = report.find('\n') + 1;
    return report.substr(0, end) + line + report.substr(end);
}

// The tile as a one-frame GIF with a delay (hundredths), a loop extension
// (-1: none), a pixel aspect ratio (the screen descriptor's last byte) and a
// comment if asked.
std::string timedTileGif(int delay, int loop, uint8_t aspect, bool comment) {
    const Image image = corpusImage("xshisen_tile.bmp");
    GifSpec spec;
    spec.screenWidth = image.width;
    spec.screenHeight = image.height;
    spec.globalTable = rgbPalette(image);
    spec.frames = {GifFrame{0, 0, image.width, image.height, false, {}, -1, image.pixels, delay}};
    spec.loop = loop;
    if (comment) spec.extensions = {{0, 0xFE, {Bytes{'h', 'i'}}}};
    Bytes gif = makeGif(spec);
    gif[12] = aspect;
    return text(gif);
}
const std::string timedTile = timedTileGif(10, 0, 49, true);
const std::string loopedTile = timedTileGif(0, 2, 0, true);
// The tile as an APNG of one frame: 1/10 s, three plays.
const std::string oneFrameApng = text(makeApng(pngSpecOf("xshisen_tile.bmp"), {}, 3));

INSTANTIATE_TEST_SUITE_P(
    PictureMetadata, CliTest,
    ::testing::Values(
        CliCase{"LeftOutOf2_0IsNamed",
                {"xshisen_tile.png"},
                {{"xshisen_tile.png", taggedPng}},
                withLineAfterFirst(format2Report("xshisen_tile.png"),
                                   "2 metadata blocks left out: format 2.0 has no place for them (--format=2.1 keeps "
                                   "them)\n"),
                0,
                {{"xshisen_tile.png", taggedPng}, {"xshisen_tile.qvz", tileFormat2}}},
        CliCase{"LeftOutOf1_1IsNamed",
                {"--format=1.1", "frozenbubble_highlight.gif"},
                {{"frozenbubble_highlight.gif", barComment}},
                withLineAfterFirst(reportFor("frozenbubble_highlight", ".gif"),
                                   "1 metadata blocks left out: format 1.1 has no place for them (--format=2.1 keeps "
                                   "them)\n"),
                0,
                {{"frozenbubble_highlight.gif", barComment},
                 {"frozenbubble_highlight.qvz", dataFile("vectors/default/frozenbubble_highlight.qvz")}}},
        // A one-frame GIF's or APNG's timing and aspect are not metadata
        // blocks, and are named with them.
        CliCase{"TimingAndAspectAreNamedWithTheBlocks",
                {"xshisen_tile.gif"},
                {{"xshisen_tile.gif", timedTile}},
                withLineAfterFirst(format2Report("xshisen_tile.gif"),
                                   "1 metadata blocks, the delay, the loop count and the pixel aspect ratio left out: "
                                   "format 2.0 has no place for them (--format=2.1 keeps them)\n"),
                0,
                {{"xshisen_tile.gif", timedTile}, {"xshisen_tile.qvz", tileFormat2}}},
        CliCase{"StripLeavesTheLoopCountNamed",
                {"--strip", "xshisen_tile.gif"},
                {{"xshisen_tile.gif", loopedTile}},
                withLineAfterFirst(format2Report("xshisen_tile.gif"),
                                   "the loop count left out: format 2.0 has no place for it (--format=2.1 keeps it)\n"),
                0,
                {{"xshisen_tile.gif", loopedTile}, {"xshisen_tile.qvz", tileFormat2}}},
        CliCase{"OneFrameApngNamesItsTiming",
                {"xshisen_tile.png"},
                {{"xshisen_tile.png", oneFrameApng}},
                withLineAfterFirst(format2Report("xshisen_tile.png"),
                                   "the delay and the loop count left out: format 2.0 has no place for them "
                                   "(--format=2.1 keeps them)\n"),
                0,
                {{"xshisen_tile.png", oneFrameApng}, {"xshisen_tile.qvz", tileFormat2}}},
        CliCase{"StripAsksForIt",
                {"--strip", "xshisen_tile.png"},
                {{"xshisen_tile.png", taggedPng}},
                format2Report("xshisen_tile.png"),
                0,
                {{"xshisen_tile.png", taggedPng}, {"xshisen_tile.qvz", tileFormat2}}},
        CliCase{"QuietSilencesIt",
                {"--quiet", "xshisen_tile.png"},
                {{"xshisen_tile.png", taggedPng}},
                "",
                0,
                {{"xshisen_tile.png", taggedPng}, {"xshisen_tile.qvz", tileFormat2}}}),
    cliCaseName);

// The pipe job names it too.
TEST(PictureMetadata, LeftOutIsNamedThroughAPipe) {
    TempDirectory dir;
    writeFile(dir.file("x.png"), taggedPng);
    RunOptions piped;
    piped.standardInput = "x.png";
    const BinaryRun run = runBinary(dir.path(), {"--stdin"}, piped);
    EXPECT_TRUE(run.exitedWith(0)) << ::testing::PrintToString(run);
    EXPECT_EQ(run.standardError,
              "(standard input) => (standard output)  :   40 x 56   16 color (2.0-format)\n"
              "2 metadata blocks left out: format 2.0 has no place for them (--format=2.1 keeps them)\n"
              "===== encoding =====\n" +
                  tileMarks + "\n===== verifying =====\n" + tileMarks + "\ncomplete.\n");
    EXPECT_EQ(run.standardOutput, tileFormat2);
}

// What the line says 2.1 keeps comes back: the GIF expanded is the GIF read;
// a PNG has no place for it, and says so.
TEST(PictureMetadata, Format2_1KeepsTheTimingAndAspect) {
    TempDirectory dir;
    writeFile(dir.file("x.gif"), timedTile);
    std::filesystem::create_directory(dir.file("back"));
    const BinaryRun compressed = runBinary(dir.path(), {"--format=2.1", "x.gif"});
    EXPECT_TRUE(compressed.exitedWith(0)) << ::testing::PrintToString(compressed);
    EXPECT_EQ(compressed.standardError.find("left out"), std::string::npos) << compressed.standardError;
    const BinaryRun expanded = runBinary(dir.path(), {"-d", "-o", "back", "x.qvz"});
    EXPECT_TRUE(expanded.exitedWith(0)) << ::testing::PrintToString(expanded);
    const Picture back = readPicture(bytesOf(readFile(dir.file("back/x.gif"))));
    EXPECT_EQ(back, readPicture(bytesOf(timedTile)));
    EXPECT_EQ(back.frames.front().delayNumerator, 10);
    EXPECT_EQ(back.loop, 0);
    EXPECT_EQ(back.aspect, 49);

    const BinaryRun png = runBinary(dir.path(), {"-d", "--png", "-o", "back", "x.qvz"});
    EXPECT_TRUE(png.exitedWith(0)) << ::testing::PrintToString(png);
    EXPECT_EQ(png.standardError,
              "x.qvz => back/x.png  :   40 x 56   16 color (2.1-format)\n"
              "1 metadata blocks, the delay, the loop count and the pixel aspect ratio left out: the output kind has "
              "no place for them\n\ncomplete.\n");
}

INSTANTIATE_TEST_SUITE_P(
    PictureJobs, CliTest,
    ::testing::Values(
        // A picture holding a BMP file's palette and indices compresses to
        // that file's stream, byte for byte, with the same report.
        CliCase{"PngGivesTheStreamOfItsBmp",
                {"--format=1.1", "xshisen_tile.png"},
                {{"xshisen_tile.png", tilePng}},
                reportFor("xshisen_tile", ".png"),
                0,
                {{"xshisen_tile.png", tilePng}, {"xshisen_tile.qvz", tileQvz}}},
        CliCase{"GifGivesTheStreamOfItsBmp",
                {"--format=1.1", "frozenbubble_highlight.gif"},
                {{"frozenbubble_highlight.gif", barGif}},
                reportFor("frozenbubble_highlight", ".gif"),
                0,
                {{"frozenbubble_highlight.gif", barGif},
                 {"frozenbubble_highlight.qvz", dataFile("vectors/default/frozenbubble_highlight.qvz")}}},
        CliCase{"TwoHundredFiftySixColourPngAndGif",
                {"--format=1.1", "triplea_notfound.png", "-o", "gif/", "triplea_notfound.gif"},
                {{"triplea_notfound.png", triplePng}, {"gif/triplea_notfound.gif", tripleGif}},
                // Options end at the first file: "-o" and "gif/" are names too.
                reportFor("triplea_notfound", ".png") + "BMP file -o.bmp cannot open.\nBMP file gif/.bmp cannot open.\n"
                                                        "GIF file triplea_notfound.gif cannot open.\n",
                9,
                {{"triplea_notfound.png", triplePng},
                 {"triplea_notfound.qvz", tripleQvz},
                 {"gif/triplea_notfound.gif", tripleGif}}},
        // Names: a ".png" or ".gif" name in any case is taken as given and
        // loses its last four characters; any other name still gets ".bmp".
        CliCase{"UpperCaseNameLosesItsExtension",
                {"-v", "TILE.PNG"},
                {{"TILE.PNG", tilePng}, {"TILE.qvz", "old"}},
                "TILE.PNG => TILE.qvz  :   40 x 56   16 color (2.0-format)\nQVZ file TILE.qvz already exist.\n",
                9,
                {{"TILE.PNG", tilePng}, {"TILE.qvz", "old"}}},
        CliCase{"BareNameLooksForABmpOnly",
                {"tile"},
                {{"tile.png", tilePng}, {"tile.gif", barGif}},
                "input BMP file not found.\n",
                9,
                {{"tile.png", tilePng}, {"tile.gif", barGif}}},
        CliCase{"ExistingOutputIsKept",
                {"-o", "out", "x.png"},
                {{"x.png", opaquePng}, {"out/x.qvz", "old"}},
                "x.png => out/x.qvz  :   14 x 14   16 color (2.0-format)\nQVZ file out/x.qvz already exist.\n",
                9,
                {{"x.png", opaquePng}, {"out/x.qvz", "old"}}},
        CliCase{"PngNameThatIsADirectory",
                {"x.png"},
                {{"x.png", "<dir>"}},
                "PNG file x.png cannot open.\n",
                9,
                {{"x.png", "<dir>"}}},
        CliCase{"GifNameThatIsADirectory",
                {"x.GIF"},
                {{"x.GIF", "<dir>"}},
                "GIF file x.GIF cannot open.\n",
                9,
                {{"x.GIF", "<dir>"}}},
        // Refusals come before the announcement and before the output is
        // touched: an existing one stays even with -f.
        // Several frames are written in 2.1 whatever the options ask for,
        // with the frame count after the announcement.
        CliCase{
            "SeveralFramesAreAnnouncedIn21",
            {"-c", "anim.gif"},
            {{"anim.gif", animatedGif}, {"anim.qvz", "old"}},
            "anim.gif => anim.qvz  :   88 x 31   256 color (2.1-format)\n4 frames\nQVZ file anim.qvz already exist.\n",
            9,
            {{"anim.gif", animatedGif}, {"anim.qvz", "old"}}},
        CliCase{
            "TooManyColoursAreRefused",
            {"dead.png"},
            {{"dead.png", manyColours}},
            "dead.png: too many colours in PNG file: 371 (at most 256); reduce them with a palette quantiser, or keep the picture in a lossless truecolour format.\n",
            9,
            {{"dead.png", manyColours}}},
        // Transparency is written in 2.0 whatever version is asked for; the
        // announcement says so (the round trips below check the files).
        CliCase{"TransparentPngIsAnnouncedIn2_0",
                {"key.png"},
                {{"key.png", alphaPng}, {"key.qvz", "old"}},
                "key.png => key.qvz  :   16 x 16   16 color (2.0-format)\nQVZ file key.qvz already exist.\n",
                9,
                {{"key.png", alphaPng}, {"key.qvz", "old"}}},
        CliCase{"TransparentGifIsAnnouncedIn2_0DespiteC",
                {"-c", "c.gif"},
                {{"c.gif", alphaGif}, {"c.qvz", "old"}},
                "c.gif => c.qvz  :   20 x 22   16 color (2.0-format)\nQVZ file c.qvz already exist.\n",
                9,
                {{"c.gif", alphaGif}, {"c.qvz", "old"}}},
        CliCase{"TransparentPngIsAnnouncedIn2_0DespiteFormat1_1",
                {"--format=1.1", "key.png"},
                {{"key.png", alphaPng}, {"key.qvz", "old"}},
                "key.png => key.qvz  :   16 x 16   16 color (2.0-format)\nQVZ file key.qvz already exist.\n",
                9,
                {{"key.png", alphaPng}, {"key.qvz", "old"}}},
        CliCase{"OpaquePngKeepsTheAskedFormat",
                {"--format=1.0", "x.png"},
                {{"x.png", opaquePng}, {"x.qvz", "old"}},
                "x.png => x.qvz  :   14 x 14   16 color (1.0-format)\nQVZ file x.qvz already exist.\n",
                9,
                {{"x.png", opaquePng}, {"x.qvz", "old"}}},
        // Expansion into PNG files: the BMP naming with ".png", and the
        // BMP job's existing-output rules naming the PNG file.
        CliCase{"ExpansionKeepsAnExistingPng",
                {"-d", "--png", "x"},
                {{"x.qvz", tileQvz}, {"x.png", "old"}},
                "PNG file x.png already exist.\n",
                9,
                {{"x.qvz", tileQvz}, {"x.png", "old"}}},
        CliCase{"ExpansionIntoADirectoryWithPng",
                {"--png", "-d", "-o", "out", "x.qvz"},
                {{"x.qvz", tileQvz}, {"out/x.png", "old"}},
                "PNG file out/x.png already exist.\n",
                9,
                {{"x.qvz", tileQvz}, {"out/x.png", "old"}}},
        CliCase{"ExpansionCannotOverwriteAPngDirectory",
                {"-d", "-f", "--png", "x"},
                {{"x.qvz", tileQvz}, {"x.png", "<dir>"}},
                "PNG file x.png cannot open.\n",
                9,
                {{"x.qvz", tileQvz}, {"x.png", "<dir>"}}},
        CliCase{"ExpansionOfADamagedStreamLeavesNoPng",
                {"-d", "--png", "x"},
                {{"x.qvz", "no magic here"}},
                "x.qvz => x.png  :   invalid QVZ file.\n",
                2,
                {{"x.qvz", "no magic here"}}},
        CliCase{"PngIsNoCompressionOption",
                {"--png", "x.png"},
                {{"x.png", opaquePng}},
                "option --png is for expansion (-d) only.\n",
                9,
                {{"x.png", opaquePng}}}),
    cliCaseName);

// Bad input: a clean failure with code 9 before the output is touched: an
// existing one stays, even with -f, and nothing is added.
std::vector<CliCase> badInputCases() {
    struct Bad {
        std::string name;
        std::string file;  // named x.png or x.gif by its kind
        std::string message;
    };
    const std::string png = opaquePng;
    const std::string gif = dataFile("corpus/originals/powermanga_image001.gif");
    std::vector<Bad> bad;
    for (size_t length :
         {size_t(4), size_t(8), size_t(33), size_t(60), png.size() / 2, png.size() - 13, png.size() - 1}) {
        bad.push_back({"PngCutAt" + std::to_string(length), png.substr(0, length), "invalid PNG file.\n"});
    }
    // The last byte is the trailer, which the reader does without.
    for (size_t length : {size_t(3), size_t(6), size_t(13), size_t(100), gif.size() / 2, gif.size() - 2}) {
        bad.push_back({"GifCutAt" + std::to_string(length), gif.substr(0, length), "invalid GIF file.\n"});
    }
    // Flipped bytes: a PNG file's CRCs catch every one; in a GIF file the
    // version and a pixel code.
    for (size_t at : {size_t(5), size_t(12), size_t(40), png.size() - 20}) {
        std::string flipped = png;
        flipped[at] = char(flipped[at] ^ 0x20);
        bad.push_back({"PngFlippedAt" + std::to_string(at), flipped, "invalid PNG file.\n"});
    }
    std::string version = gif;
    version[4] = '8';
    bad.push_back({"GifOfAnUnknownVersion", version, "no support GIF format.\n"});
    bad.push_back({"GifWithAnUndefinedCode", text(tinyGif({0x3C, 0x01})), "invalid GIF file.\n"});
    bad.push_back({"GifIndexBeyondTheTable", text(tinyGif({0x54, 0x01})), "invalid GIF file.\n"});
    // Bombs: a few bytes claiming 4095 x 4095 pixels, and sides beyond 4095.
    bad.push_back(
        {"PngBomb", text(withHeader(bytesOf(png), 4095, 4095, PNG_COLOR_TYPE_RGB_ALPHA, 16)), "invalid PNG file.\n"});
    bad.push_back({"GifBomb", text(tinyGif({0x44, 0x01}, 4095, 4095)), "invalid GIF file.\n"});
    bad.push_back({"PngTooWide", text(withHeader(bytesOf(png), 4096, 14, PNG_COLOR_TYPE_PALETTE, 4)),
                   "too large PNG file (at most 4095 x 4095 pixels, 256 MiB).\n"});
    bad.push_back({"GifTooTall", text(tinyGif({0x44, 0x01}, 1, 4096)),
                   "too large GIF file (at most 4095 x 4095 pixels, 256 MiB).\n"});

    std::vector<CliCase> cases;
    for (const Bad& b : bad) {
        const std::string name = b.file.starts_with("GIF") || b.name.starts_with("Gif") ? "x.gif" : "x.png";
        // Three bytes or fewer have no signature: the BMP reader answers.
        const std::string message =
            b.file.size() < 4 && !b.file.starts_with("GIF") ? "invalid BMP file.\n" : name + ": " + b.message;
        cases.push_back(CliCase{
            b.name, {"-f", name}, {{name, b.file}, {"x.qvz", "old"}}, message, 9, {{name, b.file}, {"x.qvz", "old"}}});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(BadPictures, CliTest, ::testing::ValuesIn(badInputCases()), cliCaseName);

// Refused before a byte is read: a file larger than any picture the program
// takes (sparse, so the test costs no disk).
TEST(PictureFileLimit, HugeFileIsRefusedUnread) {
    TempDirectory dir;
    const std::string name = dir.file("huge.png");
    writeFile(name, opaquePng);
    std::filesystem::resize_file(name, (uintmax_t(1) << 28) + 1);
    const BinaryRun run = runBinary(dir.path(), {"huge.png"});
    EXPECT_EQ(run.exitCode(), 9);
    EXPECT_EQ(run.standardError, "huge.png: too large PNG file (at most 4095 x 4095 pixels, 256 MiB).\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("huge.qvz")));
}

}  // namespace
}  // namespace tesmar::testing
