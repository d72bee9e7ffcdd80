// Times the stages of one compression of a BMP file, the stream encoder's
// own stages run one by one in memory: model creation pass, weight estimation, encoding pass
// and the verification's general decoding. Prints one line: the seconds of
// each stage, then the context store's nodes at the end of a pass:
//   model estimation encoding decoding nodes
// usage: stage_times IMAGE.bmp [THREADS [PASSES]]
// THREADS: the weight estimation's (default 1); PASSES: its limit per match
// depth (default none, as the program's), 1 for quick runs of the other stages.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "coding/arithmetic_coder.h"
#include "common/byte_sink.h"
#include "common/failure.h"
#include "format1/format1_encoder.h"
#include "jobs/file_source.h"
#include "layout/stream_header.h"
#include "picture/bmp_reader.h"
#include "stream/stream_decoder.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

int run(const char* name, int threads, int passes) {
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
    CompressOptions options;
    options.threads = threads;
    if (passes > 0) options.iterationLimit = passes;
    const SourceImage image{plane, palette, info.colours};
    MemorySink output;
    ArithmeticEncoder coder(output);
    writeStreamStart(output, coder, StreamHeader{info.width, info.height, options.version, info.colours});
    Format1Encoder encoder(coder, options, console);
    encoder.writePalette(palette, info.colours);

    Clock::time_point start = Clock::now();
    MemoryRecords records;
    ModelPassResult model = encoder.modelPass(image, records);
    const double modelSeconds = secondsSince(start);

    start = Clock::now();
    LambdaTable weights = encoder.estimateWeights(model.records, info.colours);
    const double estimationSeconds = secondsSince(start);
    model.records = DepthGroups{};
    const size_t storeNodes = model.storeNodes;

    start = Clock::now();
    encoder.writeWeightsAndColourOrder(weights, model.renumbering, info.colours);
    const PixelPlane coded = encoder.codedPlane(image, model.renumbering);
    encoder.writePixelSection(coded, weights, info.colours);
    const double encodingSeconds = secondsSince(start);

    start = Clock::now();
    const DecodedStream decoded =
        decodeStream(output.bytes, DecodeOptions{.dedicatedPathAllowed = false, .announce = false}, console);
    const double decodingSeconds = secondsSince(start);
    if (decoded.plane.pixels != coded.pixels) {
        std::fprintf(stderr, "%s: decoded pixels differ\n", name);
        return 1;
    }
    std::printf("%.4f %.4f %.4f %.4f %zu\n", modelSeconds, estimationSeconds, encodingSeconds, decodingSeconds,
                storeNodes);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s IMAGE.bmp [THREADS [PASSES]]\n", argv[0]);
        return 2;
    }
    try {
        return run(argv[1], argc > 2 ? std::atoi(argv[2]) : 1, argc > 3 ? std::atoi(argv[3]) : 0);
    } catch (const tesmar::Failure& failure) {
        std::fprintf(stderr, "%s", failure.what());
        return 1;
    }
}
