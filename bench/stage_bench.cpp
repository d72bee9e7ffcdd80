// One benchmark per compression stage on generated images.
#include <benchmark/benchmark.h>

#include "compress/compress_image.h"
#include "decompress/decoder.h"
#include "support/generated_image.h"

namespace tesmar {
namespace {

void compressStructured(benchmark::State& state) {
    const int colours = int(state.range(0));
    const PixelPlane plane = testing::generateStructuredImage(640, 400, colours, 7);
    const PaletteTable palette = testing::generatePalette(colours, 7);
    CompressOptions options;
    options.skipVerification = true;
    NullConsole console;
    for (auto _ : state) benchmark::DoNotOptimize(compressImage(plane, palette, colours, options, console));
    state.SetItemsProcessed(int64_t(state.iterations()) * 640 * 400);
}
BENCHMARK(compressStructured)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tesmar

BENCHMARK_MAIN();
