// The library in several threads at once: every compression, expansion and
// BMP conversion must give what the same call gives alone (run under
// ThreadSanitizer by the CI).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/generated_image.h"
#include "tesmar/tesmar.h"

namespace tesmar {
namespace {

struct Job {
    Image image;
    CompressionOptions options;
};

struct Result {
    std::vector<uint8_t> qvz;
    std::string report;
    int rowsReported = 0;
    Image expanded;
    Image expandedGeneral;
    Image rereadBmp;
};

Result run(const Job& job) {
    Result result;
    CompressionOptions options = job.options;
    options.report = [&](std::string_view text) { result.report.append(text); };
    options.progress = [&](Stage, int) { ++result.rowsReported; };
    result.qvz = compress(job.image, options);
    result.expanded = decompress(result.qvz);
    result.expandedGeneral = decompress(result.qvz, {.generalDecodingOnly = true});
    result.rereadBmp = readBmp(writeBmp(job.image));
    return result;
}

Job jobOf(int width, int height, int colours, bool legacy, uint32_t seed) {
    const PixelPlane plane = testing::generateStructuredImage(width, height, colours, seed);
    const PaletteTable palette = testing::generatePalette(colours, seed);
    Job job;
    job.image = Image{width, height, colours,
                      std::vector<uint8_t>(palette.begin(), palette.begin() + 3 * colours), plane.pixels, {}};
    job.options.format = legacy ? FormatVersion::v1_0 : FormatVersion::v1_1;
    job.options.iterationLimit = 4;
    return job;
}

TEST(ApiThreads, ParallelCallsGiveTheSingleThreadedResults) {
    const std::vector<Job> jobs = {jobOf(72, 40, 16, false, 1), jobOf(72, 40, 16, true, 2),
                                   jobOf(64, 36, 256, false, 3), jobOf(64, 36, 256, true, 4)};
    std::vector<Result> alone;
    for (const Job& job : jobs) alone.push_back(run(job));

    // Each job runs in two threads, so equal inputs are processed side by side too.
    constexpr size_t threadCount = 8;
    std::vector<Result> parallel(threadCount);
    std::vector<std::string> failures(threadCount);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            try {
                parallel[t] = run(jobs[t % jobs.size()]);
            } catch (const Failure& failure) {
                failures[t] = failure.message;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    for (size_t t = 0; t < threadCount; ++t) {
        SCOPED_TRACE(::testing::Message() << "thread " << t);
        const Job& job = jobs[t % jobs.size()];
        const Result& expected = alone[t % jobs.size()];
        EXPECT_EQ(failures[t], "");
        EXPECT_EQ(parallel[t].qvz, expected.qvz);
        EXPECT_EQ(parallel[t].report, expected.report);
        EXPECT_EQ(parallel[t].rowsReported, 3 * job.image.height);
        EXPECT_EQ(parallel[t].expanded, job.image);
        EXPECT_EQ(parallel[t].expandedGeneral, job.image);
        EXPECT_EQ(parallel[t].rereadBmp, job.image);
    }
}

}  // namespace
}  // namespace tesmar
