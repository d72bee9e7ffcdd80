// Times the weight estimation of one BMP file at several thread counts and
// checks that every count gives the weights of one thread, bit for bit. With
// stage_times' seconds of the other (single-threaded) stages, a count's time
// gives the whole compression's. Prints a line per count:
//   threads estimation_s speed-up load
// usage: thread_scaling IMAGE.bmp [REPEATS [THREADS...]]  (default 1 and 1 2 4 8)
// A count's time is the shortest of REPEATS runs; load is the one-minute load
// average as the count starts (other users of the machine).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/failure.h"
#include "format1/model_pass.h"
#include "format1/weight_estimation.h"
#include "jobs/file_source.h"
#include "picture/bmp_reader.h"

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
    readBmpPalette(input, info);  // read past it to the pixels
    PixelPlane plane = readBmpPixels(input, info);
    input.close();
    NullConsole console;

    Clock::time_point start = Clock::now();
    MemoryRecords records;
    ModelPassResult model = buildPixelRecords(plane, info.colours, FormatVersion::v1_1, records, console);
    const double modelSeconds = secondsSince(start);

    std::vector<double> estimationSeconds;
    LambdaTable weights{};
    std::vector<double> loads;
    for (const int threads : counts) {
        loads.push_back(loadAverage());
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
    std::printf("%s: %d x %d, %d colours; model pass %.3f s\n", name, info.width, info.height, info.colours,
                modelSeconds);
    for (size_t k = 0; k < counts.size(); ++k) {
        std::printf("%2d %8.3f %5.2f %5.2f\n", counts[k], estimationSeconds[k],
                    estimationSeconds[0] / estimationSeconds[k], loads[k]);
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
