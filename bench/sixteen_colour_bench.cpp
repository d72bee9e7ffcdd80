// Expansion of sixteen-colour streams through the dedicated decoder and the
// general path (-n) side by side: the time of each, their ratio, and the
// peak memory each adds, on a 640 x 400 and a 2000 x 2000 generated picture
// in both format versions. Checks first that both paths give the same BMP.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "compress/compress_image.h"
#include "decompress/decoder.h"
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
    options.legacyFormat = version == FormatVersion::v1_0;
    options.skipVerification = true;
    NullConsole console;
    return streams[key] = compressImage(plane, testing::generatePalette(16, 11), 16, options, console);
}

DecodedImage expand(const std::vector<uint8_t>& stream, DecoderMode mode) {
    NullConsole console;
    return decode(stream.data(), stream.size(), mode, console);
}

long residentKiB() {
    long pages = 0;
    long resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The peak resident memory one expansion adds, in MiB, measured in a child
// process (whose peak starts at its resident size) so that each path starts
// from the same state. -1 if the child could not report.
double peakMiBOf(const std::vector<uint8_t>& stream, DecoderMode mode) {
    int channel[2];
    if (pipe(channel) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        const long before = residentKiB();
        benchmark::DoNotOptimize(expand(stream, mode));
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const long added = usage.ru_maxrss - before;
        const bool sent = write(channel[1], &added, sizeof added) == sizeof added;
        _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    long added = -1;
    if (child < 0 || read(channel[0], &added, sizeof added) != sizeof added) added = -1;
    close(channel[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    return added < 0 ? -1 : double(added) / 1024.0;
}

void expandSideBySide(benchmark::State& state, Picture picture, FormatVersion version) {
    const std::vector<uint8_t>& stream = streamOf(picture, version);
    if (expand(stream, DecoderMode::normal).bytes != expand(stream, DecoderMode::generalOnly).bytes) {
        state.SkipWithError("the dedicated decoder and the general path give different BMP files");
        return;
    }
    using Clock = std::chrono::steady_clock;
    double dedicatedSeconds = 0;
    double generalSeconds = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(expand(stream, DecoderMode::normal));
        const Clock::time_point middle = Clock::now();
        benchmark::DoNotOptimize(expand(stream, DecoderMode::generalOnly));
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
    state.counters["dedicated_peak_MiB"] = peakMiBOf(stream, DecoderMode::normal);
    state.counters["general_peak_MiB"] = peakMiBOf(stream, DecoderMode::generalOnly);
    state.SetItemsProcessed(int64_t(state.iterations()) * picture.width * picture.height);
}

// Time is the dedicated decoder's; the counters compare it with the general path.
const bool registered = [] {
    for (Picture picture : {Picture{640, 400}, Picture{2000, 2000}}) {
        for (FormatVersion version : {FormatVersion::v1_1, FormatVersion::v1_0}) {
            const std::string name = "sixteenColourExpansion/" + std::to_string(picture.width) + "x" +
                                     std::to_string(picture.height) +
                                     (version == FormatVersion::v1_1 ? "/format1.1" : "/format1.0");
            benchmark::RegisterBenchmark(name.c_str(), expandSideBySide, picture, version)
                ->UseManualTime()
                ->Iterations(picture.width > 1000 ? 3 : 20)
                ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

}  // namespace
}  // namespace tesmar
