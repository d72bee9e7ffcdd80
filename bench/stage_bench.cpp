// One benchmark per compression and expansion stage on generated structured
// images (640 x 400 sixteen-colour, 1024 x 768 256-colour), plus the whole
// in-memory compression. Items processed are pixels, so the reports read as
// pixels per second. Each stage's input is prepared once, outside the timing.
#include <benchmark/benchmark.h>

#include <map>
#include <utility>

#include "coding/arithmetic_coder.h"
#include "common/byte_sink.h"
#include "format1/format1_encoder.h"
#include "stream/compress_image.h"
#include "stream/stream_decoder.h"
#include "stream/stream_encoder.h"
#include "support/generated_image.h"

namespace tesmar {
namespace {

struct Size {
    int width, height, colours;
};

Size sizeOf(const benchmark::State& state) { return state.range(0) == 16 ? Size{640, 400, 16} : Size{1024, 768, 256}; }

// Everything the stages need for one image, computed once per image by the
// stream encoder's own stages.
struct Prepared {
    PixelPlane source;  // palette indices
    PixelPlane coded;   // as the encoding pass sees it (renumbered for 16 colours)
    PaletteTable palette{};
    DepthGroups records;          // of the model creation pass
    LambdaTable weights{};        // dequantised, as the stream carries them
    std::vector<uint8_t> stream;  // the whole QVZ file
};

const CompressOptions defaults{};

const Prepared& prepared(const Size& size) {
    static std::map<int, Prepared> cache;
    auto found = cache.find(size.colours);
    if (found != cache.end()) return found->second;
    Prepared p;
    p.source = testing::generateStructuredImage(size.width, size.height, size.colours, 7);
    p.palette = testing::generatePalette(size.colours, 7);
    const SourceImage image{p.source, p.palette, size.colours};
    NullConsole console;
    MemorySink discard;
    ArithmeticEncoder coder(discard);
    Format1Encoder encoder(coder, defaults, console);
    MemoryRecords sink;
    ModelPassResult model = encoder.modelPass(image, sink);
    p.weights = encoder.estimateWeights(model.records, size.colours);
    encoder.writeWeightsAndColourOrder(p.weights, model.renumbering, size.colours);
    p.coded = encoder.codedPlane(image, model.renumbering);
    p.records = std::move(model.records);
    CompressOptions options;
    options.skipVerification = true;
    MemoryRecords records;
    MemorySink stream;
    encodeStream(stream, image, options, records, console);
    p.stream = std::move(stream.bytes);
    return cache.emplace(size.colours, std::move(p)).first->second;
}

void countPixels(benchmark::State& state, const Size& size) {
    state.SetItemsProcessed(int64_t(state.iterations()) * size.width * size.height);
}

void modelCreationPass(benchmark::State& state) {
    const Size size = sizeOf(state);
    const PixelPlane source = testing::generateStructuredImage(size.width, size.height, size.colours, 7);
    const PaletteTable palette = testing::generatePalette(size.colours, 7);
    NullConsole console;
    MemorySink discard;
    ArithmeticEncoder coder(discard);
    const Format1Encoder encoder(coder, defaults, console);
    for (auto _ : state) {
        MemoryRecords sink;
        benchmark::DoNotOptimize(encoder.modelPass(SourceImage{source, palette, size.colours}, sink));
    }
    countPixels(state, size);
}

void weightEstimation(benchmark::State& state) {
    const Size size = sizeOf(state);
    const Prepared& p = prepared(size);
    NullConsole console;
    MemorySink discard;
    ArithmeticEncoder coder(discard);
    const Format1Encoder encoder(coder, defaults, console);
    for (auto _ : state) benchmark::DoNotOptimize(encoder.estimateWeights(p.records, size.colours));
    countPixels(state, size);
}

void encodingPass(benchmark::State& state) {
    const Size size = sizeOf(state);
    const Prepared& p = prepared(size);
    NullConsole console;
    for (auto _ : state) {
        MemorySink sink;
        ArithmeticEncoder coder(sink);
        Format1Encoder(coder, defaults, console).writePixelSection(p.coded, p.weights, size.colours);
        benchmark::DoNotOptimize(sink.bytes.data());
    }
    countPixels(state, size);
}

// The general path, as the verification runs it (also for sixteen colours).
void generalDecoding(benchmark::State& state) {
    const Size size = sizeOf(state);
    const Prepared& p = prepared(size);
    NullConsole console;
    for (auto _ : state) {
        DecodedStream decoded =
            decodeStream(p.stream, DecodeOptions{.dedicatedPathAllowed = false, .announce = false}, console);
        benchmark::DoNotOptimize(decoded.plane.pixels.data());
    }
    countPixels(state, size);
}

void wholeCompression(benchmark::State& state) {
    const Size size = sizeOf(state);
    const Prepared& p = prepared(size);
    CompressOptions options;  // verification included
    NullConsole console;
    for (auto _ : state) benchmark::DoNotOptimize(compressImage(p.source, p.palette, size.colours, options, console));
    countPixels(state, size);
}

BENCHMARK(modelCreationPass)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(weightEstimation)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(encodingPass)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(generalDecoding)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(wholeCompression)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tesmar

BENCHMARK_MAIN();
