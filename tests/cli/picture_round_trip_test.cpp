// PNG and GIF round trips through the binary: `tesmar` then `tesmar -d
// --png`, the result read back and compared with the source as images
// (pixels, palette, alpha), not as bytes. The real files of
// tests/data/corpus/originals each with its announcement or its refusal, and
// the generated files of every colour type, depth, interlacing and
// transparency kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "picture/gif_viewer.h"
#include "picture/picture_fixture.h"
#include "support/run_binary.h"
#include "support/test_data.h"

namespace tesmar::testing {
namespace {

Bytes fileBytes(const std::string& path) {
    const std::string text = readFile(path);
    return Bytes(text.begin(), text.end());
}

struct Outcome {
    std::string announcement;  // of the compression; empty when refused
    std::string refusal;       // the whole standard error of a refused file
};

// Writes file as name in a fresh directory, compresses it into qvz/ (with
// args before the program's own),
// expands that into png/ and checks the image; a refused file must leave qvz/
// empty. Returns the compression's first line.
std::string roundTrip(const std::string& name, const std::string& file, const Outcome& expected,
                      std::vector<std::string> args = {}) {
    TempDirectory dir;
    writeFile(dir.file(name), file);
    std::filesystem::create_directories(dir.file("qvz"));
    std::filesystem::create_directories(dir.file("png"));
    const std::string stem = name.substr(0, name.size() - 4);
    args.insert(args.end(), {"-1", "-o", "qvz", name});
    const BinaryRun compressed = runBinary(dir.path(), args);
    if (!expected.refusal.empty()) {
        EXPECT_EQ(compressed.exitCode(), 9);
        EXPECT_EQ(compressed.standardError, expected.refusal);
        EXPECT_TRUE(std::filesystem::is_empty(dir.file("qvz")));
        return compressed.standardError;
    }
    EXPECT_EQ(compressed.exitCode(), 0) << compressed.standardError;
    EXPECT_TRUE(compressed.standardError.starts_with(expected.announcement)) << compressed.standardError;
    EXPECT_TRUE(compressed.standardError.ends_with("\ncomplete.\n"));

    if (expected.announcement.ends_with("(2.1-format)\n")) {
        // Several frames: --png writes an APNG a viewer shows as the GIF;
        // plain -d gives the GIF back.
        const BinaryRun animated = runBinary(dir.path(), {"-d", "--png", "-o", "png", "qvz/" + stem});
        EXPECT_EQ(animated.exitCode(), 0) << animated.standardError;
        const Picture apng = readPicture(fileBytes(dir.file("png/" + stem + ".png")));
        EXPECT_EQ(viewGif(writePicture(apng, FileKind::gif)).shown, viewGif(fileBytes(dir.file(name))).shown);
        const BinaryRun expanded = runBinary(dir.path(), {"-d", "-o", "png", "qvz/" + stem});
        EXPECT_EQ(expanded.exitCode(), 0) << expanded.standardError;
        EXPECT_EQ(readPicture(fileBytes(dir.file("png/" + stem + ".gif"))), readPicture(fileBytes(dir.file(name))));
        return compressed.standardError;
    }
    const BinaryRun expanded = runBinary(dir.path(), {"-d", "--png", "-o", "png", "qvz/" + stem});
    EXPECT_EQ(expanded.exitCode(), 0) << expanded.standardError;
    EXPECT_TRUE(expanded.standardError.starts_with("qvz/" + stem + ".qvz => png/" + stem + ".png  :   "))
        << expanded.standardError;
    EXPECT_TRUE(expanded.standardError.ends_with("\ncomplete.\n"));
    try {
        EXPECT_EQ(readImage(fileBytes(dir.file("png/" + stem + ".png"))), readImage(fileBytes(dir.file(name))));
    } catch (const Failure& failure) {
        ADD_FAILURE() << failure.message;
    }
    return compressed.standardError.substr(0, compressed.standardError.find('\n') + 1);
}

// All originals in one run with --keep-going: every refusal is named and the
// run goes on, so each accepted file is written, and the run ends with the
// refusals' code; expanded again in one run, each comes back as it was.
TEST(PictureRoundTrip, OneRunKeepsGoingPastTheRefusals) {
    const std::vector<std::string> refused = {"lbreakout2_menuback.png", "warmux_arrow-down.png", "warmux_dead.png"};
    // Animations are written whole and expand into APNG files.
    const std::vector<std::string> animated = {"perl_anim.gif", "xmahjongg_thin.gif"};
    TempDirectory dir;
    std::filesystem::create_directories(dir.file("in"));
    std::vector<std::string> compressArgs = {"--keep-going", "-1", "-o", "qvz"};
    std::vector<std::string> accepted;
    for (const auto& entry : std::filesystem::directory_iterator(dataPath("corpus/originals"))) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".md") continue;
        std::filesystem::copy_file(entry.path(), dir.file("in/" + name));
        compressArgs.push_back("in/" + name);
        if (std::find(refused.begin(), refused.end(), name) == refused.end()) accepted.push_back(name);
    }
    std::filesystem::create_directories(dir.file("qvz"));
    std::filesystem::create_directories(dir.file("png"));

    const BinaryRun compressed = runBinary(dir.path(), compressArgs);
    EXPECT_EQ(compressed.exitCode(), 9);
    for (const std::string& name : refused) {
        EXPECT_NE(compressed.standardError.find("in/" + name + ": not done; going on with the next file.\n"),
                  std::string::npos)
            << name;
    }
    std::vector<std::string> decompressArgs = {"-d", "--png", "--keep-going", "-o", "png"};
    for (const std::string& name : accepted)
        decompressArgs.push_back("qvz/" + name.substr(0, name.size() - 4) + ".qvz");
    const BinaryRun expanded = runBinary(dir.path(), decompressArgs);
    EXPECT_EQ(expanded.exitCode(), 0) << expanded.standardError;
    for (const std::string& name : accepted) {
        SCOPED_TRACE(name);
        const std::string png = "png/" + name.substr(0, name.size() - 4) + ".png";
        if (std::find(animated.begin(), animated.end(), name) != animated.end()) {
            EXPECT_EQ(readPicture(fileBytes(dir.file(png))).frames.size(),
                      readPicture(fileBytes(dir.file("in/" + name))).frames.size());
            continue;
        }
        try {
            EXPECT_EQ(readImage(fileBytes(dir.file(png))), readImage(fileBytes(dir.file("in/" + name))));
        } catch (const Failure& failure) {
            ADD_FAILURE() << failure.message;
        }
    }
}

TEST(PictureRoundTrip, OriginalsComeBackOrAreRefused) {
    struct Case {
        const char* name;
        Outcome outcome;
    };
    const auto announced = [](const std::string& name, const std::string& shape) {
        return Outcome{name + " => qvz/" + name.substr(0, name.size() - 4) + ".qvz  :   " + shape, ""};
    };
    const auto refused = [](const std::string& message) { return Outcome{"", message}; };
    const Case cases[] = {
        {"apache2_c.gif", announced("apache2_c.gif", "20 x 22   16 color (2.0-format)\n")},
        {"apache2_key.png", announced("apache2_key.png", "16 x 16   16 color (2.0-format)\n")},
        {"apache2_patch.png", announced("apache2_patch.png", "16 x 16   256 color (2.0-format)\n")},
        {"awstats_android.png", announced("awstats_android.png", "14 x 14   16 color (2.0-format)\n")},
        {"awstats_at.png", announced("awstats_at.png", "14 x 14   16 color (2.0-format)\n")},
        {"awstats_unknown.png", announced("awstats_unknown.png", "14 x 14   16 color (2.0-format)\n")},
        {"boswars_morel_5.png", announced("boswars_morel_5.png", "64 x 128   256 color (2.0-format)\n")},
        {"boswars_terrain1036.png", announced("boswars_terrain1036.png", "128 x 128   256 color (2.0-format)\n")},
        {"imagemagick_bc_s.png", announced("imagemagick_bc_s.png", "8 x 30   256 color (2.0-format)\n")},
        {"imagemagick_black.png", announced("imagemagick_black.png", "64 x 64   16 color (2.0-format)\n")},
        {"imagemagick_hexagons.png", announced("imagemagick_hexagons.png", "100 x 26   16 color (2.0-format)\n")},
        {"imagemagick_objects.png", announced("imagemagick_objects.png", "256 x 171   256 color (2.0-format)\n")},
        {"imagemagick_right.gif", announced("imagemagick_right.gif", "20 x 20   16 color (2.0-format)\n")},
        {"lbreakout2_font.png", announced("lbreakout2_font.png", "768 x 13   256 color (2.0-format)\n")},
        {"lbreakout2_menuback.png",
         refused(
             "lbreakout2_menuback.png: too many colours in PNG file: 1777 (at most 256); reduce them with a palette quantiser, or keep the picture in a lossless truecolour format.\n")},
        {"perl_Xcamel.gif", announced("perl_Xcamel.gif", "60 x 60   256 color (2.0-format)\n")},
        {"perl_anim.gif", announced("perl_anim.gif", "88 x 31   256 color (2.1-format)\n")},
        {"powermanga_image001.gif", announced("powermanga_image001.gif", "16 x 16   256 color (2.0-format)\n")},
        {"powermanga_next.png", announced("powermanga_next.png", "69 x 34   256 color (2.0-format)\n")},
        {"tecnoballz_map53.png", announced("tecnoballz_map53.png", "320 x 64   256 color (2.0-format)\n")},
        {"warmux_arrow-down.png",
         refused(
             "warmux_arrow-down.png: too many colours in PNG file: 279 (at most 256); reduce them with a palette quantiser, or keep the picture in a lossless truecolour format.\n")},
        {"warmux_black_arm2right.png", announced("warmux_black_arm2right.png", "11 x 9   256 color (2.0-format)\n")},
        {"warmux_dead.png",
         refused(
             "warmux_dead.png: too many colours in PNG file: 371 (at most 256); reduce them with a palette quantiser, or keep the picture in a lossless truecolour format.\n")},
        {"warmux_head.png", announced("warmux_head.png", "35 x 26   256 color (2.0-format)\n")},
        {"xmahjongg_thin.gif", announced("xmahjongg_thin.gif", "68 x 68   256 color (2.1-format)\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        roundTrip(c.name, dataFile(std::string("corpus/originals/") + c.name), c.outcome);
    }
    // Every original is in the table.
    size_t originals = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dataPath("corpus/originals"))) {
        originals += entry.path().extension() != ".md";
    }
    EXPECT_EQ(originals, std::size(cases));
}

// A PNG file with text, a profile and a private chunk, and transparency:
// --format=2.1 keeps the chunks and the kind, so plain -d gives the PNG back
// with its chunks byte for byte; --strip leaves them out; BMP cannot hold the
// alpha and is refused naming --png, leaving nothing behind.
TEST(PictureRoundTrip, KindAndMetadataComeBackIn21) {
    PngSpec spec;
    spec.width = 3;
    spec.height = 2;
    spec.palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    spec.paletteAlpha = {255, 0};
    spec.samples = {0, 1, 2, 2, 1, 0};
    Bytes png = makePng(spec);
    const Bytes text = pngChunk("tEXt", {'T', 'i', 't', 'l', 'e', 0, 'x'});
    const Bytes profile = pngChunk("iCCP", {'p', 0, 0, 0x78, 0x9C, 3, 0, 0, 0, 0, 1});
    const Bytes safe = pngChunk("prVt", {9, 9});
    png = withChunk(withChunk(withChunk(png, "PLTE", profile), "IDAT", safe), "IEND", text);
    const auto chunkOf = [](const Bytes& file, const std::string& type) {
        const size_t at = chunkOffset(file, type);
        return at + 12 > file.size() ? Bytes{}
                                     : Bytes(file.begin() + long(at), file.begin() + long(at + 12 + be32At(file, at)));
    };
    TempDirectory dir;
    writeFile(dir.file("x.png"), std::string(png.begin(), png.end()));

    BinaryRun run = runBinary(dir.path(), {"--format=2.1", "x.png"});
    ASSERT_EQ(run.exitCode(), 0) << run.standardError;
    EXPECT_TRUE(run.standardError.starts_with("x.png => x.qvz  :   3 x 2   16 color (2.1-format)\n"));
    std::filesystem::remove(dir.file("x.png"));
    run = runBinary(dir.path(), {"-d", "x"});
    ASSERT_EQ(run.exitCode(), 0) << run.standardError;
    EXPECT_TRUE(run.standardError.starts_with("x.qvz => x.png  :   ")) << run.standardError;
    const Bytes back = fileBytes(dir.file("x.png"));
    EXPECT_EQ(readImage(back), readImage(png));
    for (const char* type : {"tEXt", "iCCP", "prVt"}) EXPECT_EQ(chunkOf(back, type), chunkOf(png, type)) << type;

    run = runBinary(dir.path(), {"-d", "--bmp", "x"});
    EXPECT_EQ(run.exitCode(), 9);
    EXPECT_TRUE(run.standardError.ends_with("a BMP file cannot hold transparency or several frames: use --png.\n"))
        << run.standardError;
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.bmp")));

    writeFile(dir.file("y.png"), std::string(png.begin(), png.end()));
    run = runBinary(dir.path(), {"--format=2.1", "--strip", "y.png"});
    ASSERT_EQ(run.exitCode(), 0) << run.standardError;
    std::filesystem::remove(dir.file("y.png"));
    run = runBinary(dir.path(), {"-d", "y"});
    ASSERT_EQ(run.exitCode(), 0) << run.standardError;
    const Bytes stripped = fileBytes(dir.file("y.png"));
    EXPECT_EQ(readImage(stripped), readImage(png));
    for (const char* type : {"tEXt", "iCCP", "prVt"}) EXPECT_TRUE(chunkOf(stripped, type).empty()) << type;
}

TEST(PictureRoundTrip, GeneratedFilesOfEveryKindComeBack) {
    std::vector<GeneratedFile> files = generatedPngFiles();
    const size_t pngFiles = files.size();
    for (GeneratedFile& gif : generatedGifFiles()) files.push_back(std::move(gif));
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].label);
        // Built by appending: GCC 12 warns falsely (-Wrestrict) on "g" + std::to_string(i).
        std::string stem = "g";
        stem += std::to_string(i);
        const std::string name = stem + (i < pngFiles ? ".png" : ".gif");
        const std::string file(files[i].file.begin(), files[i].file.end());
        const std::string shape = i < pngFiles ? "13 x 11   " : "14 x 12   ";
        const std::string line =
            roundTrip(name, file, Outcome{name + " => qvz/" + stem + ".qvz  :   " + shape, ""}, {"--format=1.1"});
        // Transparency chooses 2.0 whatever is asked for; an opaque file keeps 1.1.
        EXPECT_TRUE(line.ends_with(files[i].transparency ? " color (2.0-format)\n" : " color (1.1-format)\n")) << line;
    }
}

}  // namespace
}  // namespace tesmar::testing
