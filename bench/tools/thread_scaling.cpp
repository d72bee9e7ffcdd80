// Times the weight estimation of one BMP file at several thread counts and
// checks that every count gives the weights of one thread, bit for bit. The
// other compression stages run once, single-threaded as they are, so that
// the line of each count also gives the whole in-memory compression:
//   threads estimation_s speed-up whole_s speed-up load
// usage: thread_scaling IMAGE.bmp [REPEATS [THREADS...]]  (default 1 and 1 2 4 8)
// A count's estimation time is the shortest of REPEATS runs; load is the
// one-minute load average as the count starts (other users of the machine).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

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

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double loadAverage() {
    double load[1] = {0.0};
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

int run(const char* name, int repeats, const std::vector<int>& counts) {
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

    Clock::time_point start = Clock::now();
    MemoryRecords records;
    ModelPassResult model = buildPixelRecords(plane, info.colours, FormatVersion::v1_1, records, console);
    const double modelSeconds = secondsSince(start);

    std::vector<double> estimationSeconds;
    LambdaTable weights{};
    for (const int threads : counts) {
        double best = 1e300;
        for (int r = 0; r < repeats; ++r) {
            start = Clock::now();
            const LambdaTable found = estimateLambdas(model.records, info.colours, 2147483647, 2.0, threads, console);
            const double seconds = secondsSince(start);
            if (seconds < best) best = seconds;
            if (estimationSeconds.empty() && r == 0) {
                weights = found;
            } else if (std::memcmp(&found, &weights, sizeof weights) != 0) {
                std::fprintf(stderr, "%s: %d threads give other weights\n", name, threads);
                return 1;
            }
        }
        estimationSeconds.push_back(best);
    }
    model.records = DepthGroups{};

    start = Clock::now();
    MemorySink output;
    output.write(qvzMagic, sizeof qvzMagic);
    ArithmeticEncoder encoder(output);
    writeStreamHeader(encoder, StreamHeader{info.width, info.height, FormatVersion::v1_1, info.colours});
    writePaletteSection(encoder, palette, info.colours, false, console);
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

    const double others = modelSeconds + encodingSeconds + decodingSeconds;
    std::printf("%s: %d x %d, %d colours; model %.3f s, encoding %.3f s, verification %.3f s\n", name, info.width,
                info.height, info.colours, modelSeconds, encodingSeconds, decodingSeconds);
    for (size_t k = 0; k < counts.size(); ++k) {
        const double whole = others + estimationSeconds[k];
        std::printf("%2d %8.3f %5.2f %8.3f %5.2f %5.2f\n", counts[k], estimationSeconds[k],
                    estimationSeconds[0] / estimationSeconds[k], whole, (others + estimationSeconds[0]) / whole,
                    loadAverage());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s IMAGE.bmp [REPEATS [THREADS...]]\n", argv[0]);
        return 2;
    }
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 1;
    std::vector<int> counts;
    for (int k = 3; k < argc; ++k) counts.push_back(std::atoi(argv[k]));
    if (counts.empty()) counts = {1, 2, 4, 8};
    try {
        return run(argv[1], repeats < 1 ? 1 : repeats, counts);
    } catch (const tesmar::Failure& failure) {
        std::fprintf(stderr, "%s", failure.what());
        return 1;
    }
}
