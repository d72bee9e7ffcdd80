// The model creation pass: its records, the colour renumbering it chooses and
// the temporary file the program keeps the records in.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "common/console.h"
#include "common/failure.h"
#include "driver/temp_directory.h"
#include "format1/model_pass.h"
#include "jobs/temporary_records.h"
#include "support/generated_image.h"

namespace tesmar {
namespace {

using testing::TempDirectory;

const Renumbering byRankOrder = {0, 7, 8, 6, 9, 5, 10, 4, 11, 3, 12, 2, 13, 1, 14, 15};

TEST(ColourRenumbering, WorkedExamples) {
    // No mispredictions: every cost is 0, so colour 0 keeps 0 and the others
    // take the rank numbers in colour order.
    EXPECT_EQ(chooseColourRenumbering({}, {}), byRankOrder);

    // cost(9) = 10 beats cost(3) = 25 and 15 for every other candidate.
    std::array<int32_t, 16> missCount{};
    std::array<int32_t, 16> missCost{};
    missCount[3] = 10;
    missCount[9] = 5;
    missCost[3] = 20;
    EXPECT_EQ(chooseColourRenumbering(missCount, missCost),
              (Renumbering{8, 6, 9, 7, 5, 10, 4, 11, 3, 0, 12, 2, 13, 1, 14, 15}));
}

// An image of one colour c other than 0: only its first pixel is missed
// (predicted as colour 0), so c gets 0 and the rest keep their order.
TEST(ColourRenumbering, SingleColourImageMovesItsColourToZero) {
    PixelPlane plane(5, 3);
    plane.pixels.assign(15, 6);
    MemoryRecords records;
    NullConsole console;
    const ModelPassResult result = buildPixelRecords(plane, 16, FormatVersion::v1_1, records, console);
    EXPECT_EQ(result.renumbering, (Renumbering{7, 8, 6, 9, 5, 10, 0, 4, 11, 3, 12, 2, 13, 1, 14, 15}));
    EXPECT_EQ(colourOrderOf(result.renumbering), (ColourOrder{6, 13, 11, 9, 7, 4, 2, 0, 1, 3, 5, 8, 10, 12, 14, 15}));
}

// The records of a 4 x 2 image, worked out by hand (see the interpolation
// report test): depth and the colour's frequency in each row, as floats.
TEST(ModelPass, RecordsGroupTheFrequenciesByDepth) {
    PixelPlane plane(4, 2);
    plane.pixels = {1, 1, 2, 1, 1, 2, 1, 1};
    MemoryRecords records;
    StringConsole console;
    const ModelPassResult result = buildPixelRecords(plane, 16, FormatVersion::v1_1, records, console);
    EXPECT_EQ(console.text(), "===== creating Markov model =====\n   0 ..");
    const DepthGroups& groups = result.records;
    EXPECT_EQ(groups.pixels, (std::array<size_t, 8>{1, 1, 1, 1, 2, 0, 0, 2}));
    auto f = [](double value) { return float(value); };
    EXPECT_EQ(groups.frequencies[1], std::vector<float>({f(2.0 / 3)}));
    EXPECT_EQ(groups.frequencies[2], std::vector<float>({f(2.0 / 3), 1.0f}));
    EXPECT_EQ(groups.frequencies[3], std::vector<float>({0.75f, f(2.0 / 3), f(2.0 / 3)}));
    EXPECT_EQ(groups.frequencies[4],
              std::vector<float>({f(1.0 / 5), 0.25f, 0.25f, f(1.0 / 3), f(5.0 / 7), f(3.0 / 5), f(3.0 / 5), 1.0f}));
    EXPECT_EQ(groups.frequencies[7], std::vector<float>({1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}));
}

// The context lengths counted side by side in bands give the records, the
// renumbering, the nodes and the progress of one thread (one lane counting
// every length pixel by pixel, without bands), and stop at the row where the
// node limit is passed, whatever the thread count (the image is large enough
// for the lanes to run on threads and to split the long contexts into
// shares).
TEST(ModelPass, EveryThreadCountGivesWhatOneThreadGives) {
    struct Run {
        ModelPassResult result;
        std::string progress;
        bool outOfHashSpace = false;
    };
    const auto pass = [](const PixelPlane& plane, int colours, size_t limit, int threads) {
        Run run;
        MemoryRecords records;
        StringConsole console;
        try {
            run.result = buildPixelRecords(plane, colours, FormatVersion::v1_1, records, console, limit, threads);
        } catch (const Fault& fault) {
            run.outOfHashSpace = fault.problem == Problem::outOfHashSpace;
        }
        run.progress = console.text();
        return run;
    };
    for (const int colours : {16, 256}) {
        const PixelPlane plane = testing::generateStructuredImage(640, 420, colours, 7, 20);
        const Run one = pass(plane, colours, contextStoreNodeLimit, 1);
        // The lanes run ahead of the caller: with a low limit, the long
        // contexts of one lane alone pass it before the caller reaches the row.
        const size_t limits[] = {contextStoreNodeLimit, one.result.storeNodes * 2 / 3, 5000};
        for (const size_t limit : limits) {
            const Run expected = limit == contextStoreNodeLimit ? one : pass(plane, colours, limit, 1);
            ASSERT_EQ(expected.outOfHashSpace, limit != contextStoreNodeLimit);
            for (const int threads : {2, 3, 8}) {
                SCOPED_TRACE(::testing::Message()
                             << colours << " colours, node limit " << limit << ", " << threads << " threads");
                const Run run = pass(plane, colours, limit, threads);
                EXPECT_EQ(run.progress, expected.progress);
                EXPECT_EQ(run.outOfHashSpace, expected.outOfHashSpace);
                if (expected.outOfHashSpace) continue;
                EXPECT_EQ(run.result.storeNodes, expected.result.storeNodes);
                EXPECT_EQ(run.result.renumbering, expected.result.renumbering);
                EXPECT_EQ(run.result.records.pixels, expected.result.records.pixels);
                EXPECT_EQ(run.result.records.frequencies, expected.result.records.frequencies);
            }
        }
    }
}

// Notes what happens to the temporary file, and its size when it is closed.
class RecordingTracker final : public FileTracker {
public:
    void temporaryOpened(int, const std::string& fileName) override {
        events.push_back("opened");
        name = fileName;
    }
    void temporaryClosed() override {
        events.push_back("closed");
        struct stat status = {};
        if (::stat(name.c_str(), &status) == 0) sizeWhenClosed = status.st_size;
    }
    void temporaryDeleted() override {
        events.push_back("deleted");
        existsAfterDeletion = std::filesystem::exists(name);
    }
    std::vector<std::string> events;
    std::string name;
    long sizeWhenClosed = -1;
    bool existsAfterDeletion = true;
};

// The program's record store: a fresh "qv)temp(...).tmp" in the current
// directory holding 32 bytes per pixel, gone once the records are back.
TEST(ModelPass, TemporaryFileHoldsThirtyTwoBytesPerPixelAndIsDeleted) {
    TempDirectory dir;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    {
        PixelPlane plane(7, 5);
        for (size_t i = 0; i < plane.pixels.size(); ++i) plane.pixels[i] = uint8_t(i % 3);
        RecordingTracker tracker;
        TemporaryRecords records(tracker);
        NullConsole console;
        const ModelPassResult result = buildPixelRecords(plane, 256, FormatVersion::v1_0, records, console);
        size_t pixels = 0;
        for (size_t count : result.records.pixels) pixels += count;
        EXPECT_EQ(pixels, 35u);
        EXPECT_EQ(tracker.events, (std::vector<std::string>{"opened", "closed", "deleted"}));
        EXPECT_TRUE(tracker.name.starts_with("qv)temp(") && tracker.name.ends_with(".tmp")) << tracker.name;
        EXPECT_EQ(tracker.sizeWhenClosed, 32 * 35);
        EXPECT_FALSE(tracker.existsAfterDeletion);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
    std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace tesmar
