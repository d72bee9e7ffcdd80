// Writes the generated part of the fuzz seed corpora: small QVZ files in every
// format variant (generated images and the small corpus images) and streams
// with extreme weights for the decoder target, and round-trip inputs. Nothing
// it writes is kept in the repository.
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
#include "compress/compress_image.h"
#include "format/stream_layout.h"
#include "support/generated_image.h"

namespace {

using namespace tesmar;

void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct Variant {
    const char* name;
    bool legacy;
    bool rawPalette;
};
constexpr Variant variants[] = {{"v11", false, false}, {"v10", true, false}, {"v11raw", false, true}};

void writeQvzSeeds(const PixelPlane& plane, const PaletteTable& palette, int colours, const std::string& stem,
                   const std::filesystem::path& directory) {
    NullConsole console;
    for (const Variant& variant : variants) {
        CompressOptions options;
        options.version = formatVersionOf(variant.legacy);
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
    return 0;
}
