// Times the stages of one compression of a BMP file, run as the program runs
// them but in memory: model creation pass, weight estimation, encoding pass
// and the verification's general decoding. Prints one line: the seconds of
// each stage, then the context store's nodes at the end of a pass:
//   model estimation encoding decoding nodes
// usage: stage_times IMAGE.bmp
#include <chrono>
#include <cstdio>

#include "bitmap/bmp_reader.h"
#include "bitmap/byte_source.h"
#include "coding/arithmetic_coder.h"
#include "common/byte_sink.h"
#include "common/failure.h"
#include "compress/model_pass.h"
#include "compress/pixel_encoder.h"
#include "compress/weight_estimation.h"
#include "decompress/decoder.h"
#include "format/palette_coding.h"
#include "format/stream_layout.h"
#include "model/statistics.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int run(const char* name) {
    using namespace tesmar;
    FileSource input;
    if (!input.open(name)) {
        std::fprintf(stderr, "cannot open %s\n", name);
        return 1;
    }
    const BmpInfo info = readBmpHeader(input);
    const PaletteTable palette = readBmpPalette(input, info);
    PixelPlane plane = readBmpPixels(input, info);
    input.close();

    NullConsole console;
    MemorySink output;
    output.write(qvzMagic, sizeof qvzMagic);
    ArithmeticEncoder encoder(output);
    writeStreamHeader(encoder, StreamHeader{info.width, info.height, FormatVersion::v1_1, info.colours});
    writePaletteSection(encoder, palette, info.colours, false, console);

    Clock::time_point start = Clock::now();
    MemoryRecords records;
    ModelPassResult model = buildPixelRecords(plane, info.colours, FormatVersion::v1_1, records, console);
    const double modelSeconds = secondsSince(start);

    start = Clock::now();
    LambdaTable weights = estimateLambdas(model.records, info.colours, 2147483647, 2.0, 1, console);
    const double estimationSeconds = secondsSince(start);
    model.records = DepthGroups{};

    start = Clock::now();
    writeWeights(encoder, weights);
    if (info.colours == 16) {
        writeColourOrder(encoder, colourOrderOf(model.renumbering));
        for (uint8_t& pixel : plane.pixels) pixel = model.renumbering[pixel];
    }
    encodePixels(encoder, plane, weights, FormatVersion::v1_1, info.colours, console);
    const double encodingSeconds = secondsSince(start);

    start = Clock::now();
    const DecodedStream decoded = decodeStream(output.bytes.data(), output.bytes.size(), DecoderMode::verification, console);
    const double decodingSeconds = secondsSince(start);
    if (decoded.plane.pixels != plane.pixels) {
        std::fprintf(stderr, "%s: decoded pixels differ\n", name);
        return 1;
    }
    ContextModel counted(info.colours);
    for (int y = 0; y < plane.height; ++y) {
        for (int x = 0; x < plane.width; ++x) {
            const Neighbourhood k = gatherNeighbourhood(plane, x, y);
            counted.updateStatistics(k, k[8]);
        }
    }
    std::printf("%.4f %.4f %.4f %.4f %zu\n", modelSeconds, estimationSeconds, encodingSeconds, decodingSeconds,
                counted.nodesInUse());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s IMAGE.bmp\n", argv[0]);
        return 2;
    }
    try {
        return run(argv[1]);
    } catch (const tesmar::Failure& failure) {
        std::fprintf(stderr, "%s", failure.what());
        return 1;
    }
}
