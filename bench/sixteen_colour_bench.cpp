// Expansion of sixteen-colour streams through the dedicated decoder and the
// general path (-n) side by side: the time of each and their ratio, on a
// 640 x 400 and a 2000 x 2000 generated picture in both format versions.
// Checks first that both paths give the same image. Peak memory is measured on
// the program by sixteen_colour_memory.sh.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "stream/compress_image.h"
#include "stream/stream_decoder.h"
#include "support/generated_image.h"

namespace tesmar {
namespace {

struct Picture {
    int width;
    int height;
};

const std::vector<uint8_t>& streamOf(Picture picture, FormatVersion version) {
    static std::map<std::pair<int, bool>, std::vector<uint8_t>> streams;
    const std::pair<int, bool> key{picture.width, version == FormatVersion::v1_0};
    auto found = streams.find(key);
    if (found != streams.end()) return found->second;
    const PixelPlane plane = testing::generateStructuredImage(picture.width, picture.height, 16, 11);
    CompressOptions options;
    options.version = version;
    options.skipVerification = true;
    NullConsole console;
    return streams[key] = compressImage(plane, testing::generatePalette(16, 11), 16, options, console);
}

// The palette indices of the stream, through the dedicated decoder when allowed.
PixelPlane expand(const std::vector<uint8_t>& stream, bool dedicatedPathAllowed) {
    NullConsole console;
    DecodeOptions options;
    options.dedicatedPathAllowed = dedicatedPathAllowed;
    DecodedStream decoded = decodeStream(stream, options, console);
    return takePaletteIndexPlane(decoded);
}

void decompressSideBySide(benchmark::State& state, Picture picture, FormatVersion version) {
    const std::vector<uint8_t>& stream = streamOf(picture, version);
    if (expand(stream, true).pixels != expand(stream, false).pixels) {
        state.SkipWithError("the dedicated decoder and the general path give different images");
        return;
    }
    using Clock = std::chrono::steady_clock;
    double dedicatedSeconds = 0;
    double generalSeconds = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(expand(stream, true));
        const Clock::time_point middle = Clock::now();
        benchmark::DoNotOptimize(expand(stream, false));
        const Clock::time_point end = Clock::now();
        const double dedicated = std::chrono::duration<double>(middle - start).count();
        dedicatedSeconds += dedicated;
        generalSeconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(dedicated);
    }
    const double iterations = double(state.iterations());
    state.counters["dedicated_ms"] = 1000 * dedicatedSeconds / iterations;
    state.counters["general_ms"] = 1000 * generalSeconds / iterations;
    state.counters["speedup"] = generalSeconds / dedicatedSeconds;
    state.SetItemsProcessed(int64_t(state.iterations()) * picture.width * picture.height);
}

// Time is the dedicated decoder's; the counters compare it with the general path.
const bool registered = [] {
    for (Picture picture : {Picture{640, 400}, Picture{2000, 2000}}) {
        for (FormatVersion version : {FormatVersion::v1_1, FormatVersion::v1_0}) {
            const std::string name = "sixteenColourExpansion/" + std::to_string(picture.width) + "x" +
                                     std::to_string(picture.height) +
                                     (version == FormatVersion::v1_1 ? "/format1.1" : "/format1.0");
            benchmark::RegisterBenchmark(name.c_str(), decompressSideBySide, picture, version)
                ->UseManualTime()
                ->Iterations(picture.width > 1000 ? 3 : 20)
                ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

}  // namespace
}  // namespace tesmar
