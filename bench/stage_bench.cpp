// One benchmark per compression and expansion stage on generated structured
// images (640 x 400 sixteen-colour, 1024 x 768 256-colour), plus the whole
// in-memory compression. Items processed are pixels, so the reports read as
// pixels per second. Each stage's input is prepared once, outside the timing.
#include <benchmark/benchmark.h>

#include <map>
#include <utility>

#include "coding/arithmetic_coder.h"
#include "common/byte_sink.h"
#include "compress/compress_image.h"
#include "compress/model_pass.h"
#include "compress/pixel_encoder.h"
#include "compress/weight_estimation.h"
#include "decompress/decoder.h"
#include "support/generated_image.h"

namespace tesmar {
namespace {

struct Size {
    int width, height, colours;
};

Size sizeOf(const benchmark::State& state) {
    return state.range(0) == 16 ? Size{640, 400, 16} : Size{1024, 768, 256};
}

// Everything the stages need for one image, computed once per image.
struct Prepared {
    PixelPlane plane;        // as the encoding pass sees it (renumbered for 16 colours)
    PaletteTable palette{};
    DepthGroups records;     // of the model creation pass
    LambdaTable weights{};   // dequantised, as the stream carries them
    std::vector<uint8_t> stream;  // the whole QVZ file
};

const Prepared& prepared(const Size& size) {
    static std::map<int, Prepared> cache;
    auto found = cache.find(size.colours);
    if (found != cache.end()) return found->second;
    Prepared p;
    p.plane = testing::generateStructuredImage(size.width, size.height, size.colours, 7);
    p.palette = testing::generatePalette(size.colours, 7);
    NullConsole console;
    MemoryRecords sink;
    ModelPassResult model = buildPixelRecords(p.plane, size.colours, FormatVersion::v1_1, sink, console);
    p.weights = estimateLambdas(model.records, size.colours, 2147483647, 2.0, 1, console);
    MemorySink discard;
    ArithmeticEncoder quantiser(discard);
    writeWeights(quantiser, p.weights);
    if (size.colours == 16) {
        for (uint8_t& pixel : p.plane.pixels) pixel = model.renumbering[pixel];
    }
    p.records = std::move(model.records);
    CompressOptions options;
    options.skipVerification = true;
    p.stream = compressImage(testing::generateStructuredImage(size.width, size.height, size.colours, 7), p.palette,
                             size.colours, options, console);
    return cache.emplace(size.colours, std::move(p)).first->second;
}

void countPixels(benchmark::State& state, const Size& size) {
    state.SetItemsProcessed(int64_t(state.iterations()) * size.width * size.height);
}

void modelCreationPass(benchmark::State& state) {
    const Size size = sizeOf(state);
    const PixelPlane source = testing::generateStructuredImage(size.width, size.height, size.colours, 7);
    NullConsole console;
    for (auto _ : state) {
        MemoryRecords sink;
        benchmark::DoNotOptimize(buildPixelRecords(source, size.colours, FormatVersion::v1_1, sink, console));
    }
    countPixels(state, size);
}

void weightEstimation(benchmark::State& state) {
    const Size size = sizeOf(state);
    const Prepared& p = prepared(size);
    NullConsole console;
    for (auto _ : state) benchmark::DoNotOptimize(estimateLambdas(p.records, size.colours, 2147483647, 2.0, 1, console));
    countPixels(state, size);
}

void encodingPass(benchmark::State& state) {
    const Size size = sizeOf(state);
    const Prepared& p = prepared(size);
    NullConsole console;
    for (auto _ : state) {
        MemorySink sink;
        ArithmeticEncoder encoder(sink);
        encodePixels(encoder, p.plane, p.weights, FormatVersion::v1_1, size.colours, console);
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
        DecodedStream decoded = decodeStream(p.stream.data(), p.stream.size(), DecoderMode::verification, console);
        benchmark::DoNotOptimize(decoded.plane.pixels.data());
    }
    countPixels(state, size);
}

void wholeCompression(benchmark::State& state) {
    const Size size = sizeOf(state);
    const Prepared& p = prepared(size);
    const PixelPlane source = testing::generateStructuredImage(size.width, size.height, size.colours, 7);
    CompressOptions options;  // verification included
    NullConsole console;
    for (auto _ : state) benchmark::DoNotOptimize(compressImage(source, p.palette, size.colours, options, console));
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
