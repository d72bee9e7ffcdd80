// The library in several threads at once: every compression, expansion and
// BMP conversion must give what the same call gives alone, and a compression
// (of an image or a picture) on any count of its own threads what it gives on
// one (run under ThreadSanitizer by the CI).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/generated_image.h"
#include "tesmar/tesmar.h"

namespace tesmar {
namespace {

// Runs the library's calls side by side and holds their results against a run made beforehand on a
// single thread. A Job goes through `run`, which compresses it, expands the stream in both
// decoding modes, takes the image through BMP and back, and gathers all of it in a Result. Two
// further tests vary the `threads` option inside calls that themselves overlap. Each started
// thread writes only its own slot of a vector sized in advance, and the slots are read after the
// joins, so the tests need no lock.
struct Job {
    Image image;
    CompressionOptions options;
};

struct Result {
    std::vector<uint8_t> qvz;
    std::string report;
    // Counts progress calls over all stages together, so it shows how many rows were reported but
    // not their order.
    int rowsReported = 0;
    Image expanded;
    Image expandedGeneral;
    Image rereadBmp;
};

Result run(const Job& job) {
    Result result;
    // Two threads share one Job, so the callbacks are set on a copy and the shared object is only
    // read. They hold references to the local `result`, which outlives the calls made here.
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
    // The palette takes three bytes a colour: 48 bytes for 16 colours, 768 for 256. The generated
    // table must hold at least that many.
    job.image = Image{
        width, height, colours, std::vector<uint8_t>(palette.begin(), palette.begin() + 3 * colours), plane.pixels, {}};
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
    // Sized before any thread starts: growing the vector later would move elements that running
    // threads are writing to.
    std::vector<Result> parallel(threadCount);
    std::vector<std::string> failures(threadCount);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < threadCount; ++t) {
        // `t` is captured by value because the loop goes on changing it. With four jobs, threads 1
        // and 5 both run `jobs[1]`.
        threads.emplace_back([&, t] {
            try {
                parallel[t] = run(jobs[t % jobs.size()]);
            } catch (const Failure& failure) {
                // An exception that leaves a thread's function ends the whole program, so the
                // message is kept and checked after the join.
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
        // Three reports for each image row: 120 for the 40-row jobs, 108 for the 36-row ones.
        EXPECT_EQ(parallel[t].rowsReported, 3 * job.image.height);
        EXPECT_EQ(parallel[t].expanded, job.image);
        EXPECT_EQ(parallel[t].expandedGeneral, job.image);
        EXPECT_EQ(parallel[t].rereadBmp, job.image);
    }
}

// Large enough for the estimation's groups to be shared out and for the
// verification to decode beside the encoding; the calls run side by side.
TEST(ApiThreads, EveryThreadCountGivesTheOneThreadStreamReportAndProgress) {
    struct Outcome {
        std::vector<uint8_t> qvz;
        std::string report;
        // Stage and row are kept in the order of arrival, so a swapped or repeated report shows up
        // even where the total is right. The callbacks append without a lock, which holds
        // `compress` to calling them one at a time whatever its thread count.
        std::vector<std::pair<Stage, int>> rows;
    };
    for (const int colours : {16, 256}) {
        SCOPED_TRACE(::testing::Message() << colours << " colours");
        Job job = jobOf(320, 240, colours, false, 7);
        const auto compressWith = [&job](int threads) {
            Outcome outcome;
            CompressionOptions options = job.options;
            options.threads = threads;
            options.report = [&](std::string_view text) { outcome.report.append(text); };
            options.progress = [&](Stage stage, int row) { outcome.rows.emplace_back(stage, row); };
            outcome.qvz = compress(job.image, options);
            return outcome;
        };
        const Outcome alone = compressWith(1);
        EXPECT_EQ(alone.rows.size(), size_t(3 * 240));
        // 0 is an accepted count too and must give the same stream; only the negative one is
        // refused, in the last test.
        const std::vector<int> counts = {2, 3, 8, 16, 0};
        std::vector<Outcome> outcomes(counts.size());
        std::vector<std::thread> threads;
        for (size_t k = 0; k < counts.size(); ++k) {
            threads.emplace_back([&, k] { outcomes[k] = compressWith(counts[k]); });
        }
        for (std::thread& thread : threads) thread.join();
        for (size_t k = 0; k < counts.size(); ++k) {
            SCOPED_TRACE(::testing::Message() << counts[k] << " threads");
            EXPECT_EQ(outcomes[k].qvz, alone.qvz);
            EXPECT_EQ(outcomes[k].report, alone.report);
            EXPECT_EQ(outcomes[k].rows, alone.rows);
        }
    }
}

// A picture's verification decodes beside its encoding when it has a second
// thread: the stream, report and progress are the one thread's.
TEST(ApiThreads, APictureOnEveryThreadCountGivesTheOneThreadStreamReportAndProgress) {
    struct Outcome {
        std::vector<uint8_t> qvz;
        std::string report;
        std::vector<std::pair<Stage, int>> rows;
    };
    Picture picture;
    picture.kind = FileKind::gif;
    picture.width = 48;
    picture.height = 32;
    const PaletteTable palette = testing::generatePalette(16, 5);
    // 48 is three bytes for each of 16 colours; that it equals the picture's width is chance.
    picture.palette.assign(palette.begin(), palette.begin() + 48);
    for (uint32_t k = 0; k < 3; ++k) {
        Frame frame;
        frame.width = picture.width;
        frame.height = picture.height;
        // Frames differ in transparent index (0, 1, 2) and in pixel seed (5, 6, 7), so a frame
        // mixed up with another would change the outcome.
        frame.transparent = int(k);
        frame.pixels = testing::generateStructuredImage(picture.width, picture.height, 16, 5 + k).pixels;
        picture.frames.push_back(frame);
    }
    const auto compressWith = [&picture](int threads) {
        Outcome outcome;
        CompressionOptions options;
        options.threads = threads;
        options.report = [&](std::string_view text) { outcome.report.append(text); };
        options.progress = [&](Stage stage, int row) { outcome.rows.emplace_back(stage, row); };
        outcome.qvz = compressPicture(picture, options);
        return outcome;
    };
    const Outcome alone = compressWith(1);
    // The round trip is checked on this stream alone; the others are compared with it byte for
    // byte below, so it covers them as well.
    EXPECT_EQ(decompressPicture(alone.qvz), picture);
    const std::vector<int> counts = {2, 4, 0};
    std::vector<Outcome> outcomes(counts.size());
    std::vector<std::thread> threads;
    for (size_t k = 0; k < counts.size(); ++k) {
        threads.emplace_back([&, k] { outcomes[k] = compressWith(counts[k]); });
    }
    for (std::thread& thread : threads) thread.join();
    for (size_t k = 0; k < counts.size(); ++k) {
        SCOPED_TRACE(::testing::Message() << counts[k] << " threads");
        EXPECT_EQ(outcomes[k].qvz, alone.qvz);
        EXPECT_EQ(outcomes[k].report, alone.report);
        EXPECT_EQ(outcomes[k].rows, alone.rows);
    }
}

TEST(ApiThreads, ANegativeThreadCountIsRefused) {
    CompressionOptions options;
    options.threads = -1;
    try {
        compress(jobOf(8, 8, 16, false, 1).image, options);
        // Reached only when `compress` returns without throwing, which would otherwise let the
        // test pass with nothing checked.
        FAIL() << "compressed";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message, "invalid --threads value.\n");
        EXPECT_EQ(failure.exitCode, 9);
    }
}

}  // namespace
}  // namespace tesmar
