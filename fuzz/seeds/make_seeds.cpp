// Writes the generated part of the fuzz seed corpora: small QVZ files in every
// format variant (generated images and the small corpus images; the 2.0 and
// 2.1 ones also for the decoder target of their version) and streams
// with extreme weights for the decoder target, round-trip inputs, and small
// PNG and GIF files of every kind for the picture readers. Nothing it writes
// is kept in the repository.
// usage: fuzz_seeds CORPUS_IMAGES_DIR OUTPUT_DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../checks/bmp_read_back.h"
#include "../checks/fuzz_limits.h"
#include "common/console.h"
#include "layout/stream_header.h"
#include "picture/picture_fixture.h"
#include "stream/compress_image.h"
#include "support/generated_image.h"

namespace {

using namespace tesmar;

void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct Variant {
    const char* name;
    FormatVersion version;
    bool rawPalette;
};
constexpr Variant variants[] = {{"v11", FormatVersion::v1_1, false},
                                {"v10", FormatVersion::v1_0, false},
                                {"v11raw", FormatVersion::v1_1, true},
                                {"v20", FormatVersion::v2_0, false},
                                {"v21", FormatVersion::v2_1, false}};

void writeQvzSeeds(const PixelPlane& plane, const PaletteTable& palette, int colours, const std::string& stem,
                   const std::filesystem::path& directory) {
    NullConsole console;
    for (const Variant& variant : variants) {
        CompressOptions options;
        options.version = variant.version;
        options.storeRawPalette = variant.rawPalette;
        options.iterationLimit = 3;
        options.skipVerification = true;
        writeBytes(directory / (stem + "_" + variant.name + ".qvz"),
                   compressImage(plane, palette, colours, options, console));
    }
}

// Streams an encoder never writes but a decoder must survive: weight rows at
// the edges (no uniform weight, so unseen colours get empty intervals; or
// almost only the uniform weight), a reversed colour order, then arbitrary
// bytes as the pixel section.
void writeEdgeWeightSeeds(const std::filesystem::path& directory) {
    enum class Weights { contextsOnly, uniformOnly };
    for (int colours : {16, 256}) {
        for (FormatVersion version : {FormatVersion::v1_0, FormatVersion::v1_1}) {
            for (Weights weights : {Weights::contextsOnly, Weights::uniformOnly}) {
                MemorySink sink;
                sink.write(qvzMagic, sizeof qvzMagic);
                ArithmeticEncoder encoder(sink);
                writeStreamHeader(encoder, StreamHeader{64, 16, version, colours});
                encoder.encodeUniform(1, 2);  // plain palette
                const PaletteTable palette = testing::generatePalette(colours, 3);
                for (int i = 0; i < 3 * colours; ++i) encoder.encodeUniform(palette[size_t(i)], 256);
                for (int r = 1; r < 8; ++r) {
                    for (int k = 0; k < r; ++k) {
                        encoder.encodeUniform(weights == Weights::uniformOnly && k == 0 ? 65535 : 0, 65536);
                    }
                }
                if (version == FormatVersion::v1_1 && colours == 16) {
                    for (uint32_t i = 0; i < 15; ++i) encoder.encodeUniform(15 - i, 16 - i);
                }
                encoder.finish();
                testing::Lcg random(uint32_t(colours) + (version == FormatVersion::v1_0 ? 1u : 2u));
                for (int i = 0; i < 64; ++i) sink.put(uint8_t(random.next()));
                writeBytes(directory / ("edge_" + std::to_string(colours) + "c_" +
                                        (version == FormatVersion::v1_0 ? "v10" : "v11") + "_" +
                                        (weights == Weights::contextsOnly ? "contexts_only" : "uniform_only") + ".qvz"),
                           sink.bytes);
            }
        }
    }
}

// 6 x 5 PNG files of every colour type and depth, plain and interlaced, with
// tRNS where the type takes one; GIF files with a global or local table,
// transparency, interlacing, an image off the screen's corner, two images.
void writePictureSeeds(const std::filesystem::path& png, const std::filesystem::path& gif) {
    std::filesystem::create_directories(png);
    std::filesystem::create_directories(gif);
    const std::pair<int, std::vector<int>> kinds[] = {{PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}},
                                                      {PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}},
                                                      {PNG_COLOR_TYPE_RGB, {8, 16}},
                                                      {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},
                                                      {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}}};
    for (const auto& [colourType, depths] : kinds) {
        for (int depth : depths) {
            for (bool interlaced : {false, true}) {
                testing::PngSpec spec;
                spec.width = 6;
                spec.height = 5;
                spec.colourType = colourType;
                spec.bitDepth = depth;
                spec.interlaced = interlaced;
                const int top = depth < 8 || colourType == PNG_COLOR_TYPE_PALETTE ? (1 << std::min(depth, 8)) - 1 : 255;
                const int channels = testing::channelsOf(colourType);
                for (int i = 0; i < 30 * channels; ++i) {
                    const int value = (i * 7) % (std::min(top, 5) + 1);
                    spec.samples.push_back(uint16_t(depth == 16 ? value * 257 : value));
                }
                if (colourType == PNG_COLOR_TYPE_PALETTE) {
                    for (int k = 0; k <= std::min(top, 5); ++k) spec.palette.push_back({uint8_t(k), 40, 200});
                    spec.paletteAlpha = {0, 100};
                } else if (channels == 1 || channels == 3) {
                    const uint16_t one = depth == 16 ? 257 : 1;
                    spec.transparent = png_color_16{0, one, one, one, one};
                }
                writeBytes(png / ("type" + std::to_string(colourType) + "_" + std::to_string(depth) + "bit" +
                                  (interlaced ? "_interlaced" : "") + ".png"),
                           testing::makePng(spec));
            }
        }
    }
    const std::vector<testing::Rgb> table = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    struct GifSeed {
        const char* name;
        bool localTable;
        int transparent;
        bool interlaced;
        int left;
        int frames;
    };
    const GifSeed seeds[] = {{"global", false, -1, false, 0, 1},     {"local", true, -1, false, 0, 1},
                             {"transparent", false, 2, false, 0, 1}, {"interlaced", false, -1, true, 0, 1},
                             {"offset", false, -1, false, 2, 1},     {"two_frames", false, 1, false, 0, 2}};
    for (const GifSeed& seed : seeds) {
        testing::GifSpec spec;
        spec.screenWidth = 6;
        spec.screenHeight = 9;
        if (!seed.localTable) spec.globalTable = table;
        testing::GifFrame frame{seed.left, 0, 4, 9, seed.interlaced, {}, seed.transparent, {}};
        if (seed.localTable) frame.localTable = table;
        for (int i = 0; i < 36; ++i) frame.pixels.push_back(uint8_t(i % 4));
        spec.frames.assign(size_t(seed.frames), frame);
        writeBytes(gif / (std::string(seed.name) + ".gif"), testing::makeGif(spec));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CORPUS_IMAGES_DIR OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path corpus = argv[1];
    const std::filesystem::path output = argv[2];
    const std::filesystem::path qvz = output / "qvz_decoder";
    const std::filesystem::path roundTrip = output / "round_trip";
    std::filesystem::create_directories(qvz);
    std::filesystem::create_directories(roundTrip);

    // Shapes that reach every out-of-image rule of the neighbourhood.
    const int shapes[][2] = {{1, 1}, {2, 1}, {1, 7}, {3, 2}, {5, 5}, {17, 9}, {64, 40}, {4095, 2}, {2, 300}};
    for (int colours : {16, 256}) {
        for (const auto& shape : shapes) {
            const uint32_t seed = uint32_t(shape[0] * 31 + shape[1]);
            const PixelPlane plane = testing::generateStructuredImage(shape[0], shape[1], colours, seed);
            writeQvzSeeds(plane, testing::generatePalette(colours, seed), colours,
                          std::to_string(colours) + "c_" + std::to_string(shape[0]) + "x" + std::to_string(shape[1]),
                          qvz);
        }
    }
    // Real pictures small enough for the decoder target's pixel limit.
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        try {
            const fuzz::BmpContent image = fuzz::readBmp(bytes);
            if (image.plane.pixels.size() > fuzz::maxFuzzPixels) continue;
            writeQvzSeeds(image.plane, image.palette, image.colours, entry.path().stem().string(), qvz);
        } catch (const Failure&) {
        }
    }

    writeEdgeWeightSeeds(qvz);

    // Round-trip inputs (layout in checks/round_trip_check.h): every flag
    // combination over one structured 32 x 24 image, and a few odd shapes.
    const PixelPlane plane = testing::generateStructuredImage(32, 24, 256, 5);
    for (int flags = 0; flags < 8; ++flags) {
        std::vector<uint8_t> input = {uint8_t(flags | 0x48), 31, 0, 23};
        input.insert(input.end(), plane.pixels.begin(), plane.pixels.end());
        writeBytes(roundTrip / ("flags" + std::to_string(flags)), input);
    }
    writeBytes(roundTrip / "wide", {0x09, 0xFE, 0x0F, 0, 1, 1, 1, 2, 2, 3});
    writeBytes(roundTrip / "tall", {0x01, 0, 0, 255, 7, 7, 7, 200});
    writeBytes(roundTrip / "single", {0x00, 0, 0, 0});

    // The 2.0 decoder's seeds: the 2.0 files above, and a few with an alpha table.
    const std::filesystem::path format2 = output / "format2_decoder";
    std::filesystem::create_directories(format2);
    for (const auto& entry : std::filesystem::directory_iterator(qvz)) {
        if (entry.path().stem().string().ends_with("_v20")) {
            std::filesystem::copy_file(entry.path(), format2 / entry.path().filename());
        }
    }
    NullConsole console;
    for (int colours : {16, 256}) {
        const PixelPlane alphaPlane = testing::generateStructuredImage(40, 30, colours, 9);
        std::vector<uint8_t> alpha(size_t(colours), 255);
        for (size_t k = 0; k < alpha.size(); k += 3) alpha[k] = uint8_t(k * 5);
        const PaletteTable palette = testing::generatePalette(colours, 9);
        CompressOptions options;
        options.skipVerification = true;
        writeBytes(format2 / ("alpha_" + std::to_string(colours) + "c.qvz"),
                   compressImage(SourceImage{alphaPlane, palette, colours, alpha}, options, console));
    }

    // 2.0 round-trip inputs (layout in checks/format2_round_trip_check.h):
    // the alpha and version flags and a few colour counts over one image.
    const std::filesystem::path format2RoundTrip = output / "format2_round_trip";
    std::filesystem::create_directories(format2RoundTrip);
    for (int flags : {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x0A, 0x0B, 0x12, 0x33, 0xF7}) {
        std::vector<uint8_t> input = {uint8_t(flags), 31, 0, 23};
        input.insert(input.end(), plane.pixels.begin(), plane.pixels.end());
        writeBytes(format2RoundTrip / ("flags" + std::to_string(flags)), input);
    }

    // Pictures built field by field (layout in checks/picture_round_trip_check.h):
    // each kind, with alpha, loop and metadata, over the image's bytes.
    const std::filesystem::path pictureRoundTrip = output / "picture_round_trip";
    std::filesystem::create_directories(pictureRoundTrip);
    for (int flags : {0x00, 0x01, 0x02, 0x05, 0x06, 0x0D, 0x52, 0x73, 0xC1, 0xD2}) {
        std::vector<uint8_t> input = {uint8_t(flags), 23, 15, 15, 3};
        input.insert(input.end(), plane.pixels.begin(), plane.pixels.end());
        writeBytes(pictureRoundTrip / ("flags" + std::to_string(flags)), input);
    }

    // The 2.1 decoder's seeds: the 2.1 single images above, pictures of three
    // frames of a small image, coded as one plane (GIF) and apart (the second
    // frame's own table), and one frame.
    const std::filesystem::path format21 = output / "format21_decoder";
    std::filesystem::create_directories(format21);
    for (const auto& entry : std::filesystem::directory_iterator(qvz)) {
        if (entry.path().stem().string().ends_with("_v21")) {
            std::filesystem::copy_file(entry.path(), format21 / entry.path().filename());
        }
    }
    for (int variant = 0; variant < 3; ++variant) {
        const PixelPlane small = testing::generateStructuredImage(20, 16, 16, 11);
        const PaletteTable palette = testing::generatePalette(16, 11);
        Picture picture;
        picture.kind = variant == 2 ? FileKind::png : FileKind::gif;
        picture.width = small.width;
        picture.height = small.height;
        picture.palette.assign(palette.begin(), palette.begin() + 48);
        picture.loop = variant == 2 ? -1 : 0;
        for (int k = 0; k < (variant == 2 ? 1 : 3); ++k) {
            Frame frame;
            frame.width = small.width - k;
            frame.height = small.height;
            frame.left = k;
            frame.delayNumerator = 10;
            frame.disposal = Disposal(1 + k);
            // Each frame of the stacked one its own transparent index, as
            // optimised animations have.
            if (variant == 0) frame.transparent = 3 + k;
            for (int y = 0; y < frame.height; ++y) {
                for (int x = 0; x < frame.width; ++x) frame.pixels.push_back(small.pixels[size_t(y * small.width + x)]);
            }
            if (variant == 1 && k == 1) frame.palette = picture.palette;
            picture.frames.push_back(std::move(frame));
        }
        picture.metadata.push_back(Metadata{0xFE, {2, 'h', 'i'}, variant == 2 ? 0 : 1});
        if (variant == 2) picture.metadata.front().tag = 0x74455874;  // tEXt
        CompressionOptions options;
        options.skipVerification = true;
        writeBytes(format21 / ("picture" + std::to_string(variant) + ".qvz"), compressPicture(picture, options));
    }

    writePictureSeeds(output / "png_reader", output / "gif_reader");
    return 0;
}
