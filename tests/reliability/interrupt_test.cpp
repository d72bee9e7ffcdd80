// SIGINT, SIGTERM and SIGHUP during every stage of a compression and during an
// expansion: the report ends with "\nprogram terminated.\n", the exit code is
// 1, and neither the partial output nor the temporary file is left. Each case
// checks from the report that the signal arrived inside its stage. A SIGINT
// ignored from the start, or a closed standard error (SIGPIPE), does not stop
// the job at all.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "reliability/generated_bmp.h"
#include "support/listing.h"
#include "support/run_binary.h"
#include "support/test_data.h"

namespace tesmar::testing {
namespace {

const std::string terminated = "\nprogram terminated.\n";

struct InterruptCase {
    std::string name;
    std::vector<std::string> args;
    std::string input;       // a fixture in tests/data, copied in under its base name; empty: x.bmp, the large image
    std::string stageStart;  // the signal goes out once the report holds this
    std::string stageEnd;    // the next stage's text, which must never appear
    int signal;
};

void PrintTo(const InterruptCase& c, std::ostream* out) { *out << c.name; }

class StageInterruptTest : public ::testing::TestWithParam<InterruptCase> {};

// 1024 x 1024, 256 colours: every stage of the compression lasts long enough
// (a quarter of a second or more) for a signal to land inside it.
const std::string& largeImage() {
    static const std::string bmp = structuredBmp(1024, 1024, 256, 23);
    return bmp;
}

TEST_P(StageInterruptTest, RemovesPartialFilesAndExitsWithOne) {
    const InterruptCase& c = GetParam();
    TempDirectory dir;
    const std::string input = c.input.empty() ? "x.bmp" : std::filesystem::path(c.input).filename().string();
    const std::string content = c.input.empty() ? largeImage() : dataFile(c.input);
    writeFile(dir.file(input), content);

    RunOptions interrupt;
    interrupt.signalAfter = c.stageStart;
    interrupt.signal = c.signal;
    const BinaryRun result = runBinary(dir.path(), c.args, interrupt);

    ASSERT_TRUE(result.signalled) << "never reached: " << c.stageStart;
    EXPECT_TRUE(result.exitedWith(1)) << ::testing::PrintToString(result);
    EXPECT_TRUE(result.standardError.ends_with(terminated)) << result.standardError;
    EXPECT_EQ(result.standardError.find(c.stageEnd), std::string::npos) << "the signal came after the stage";
    EXPECT_EQ(listing(dir.path()), (Listing{{input, content}}));
}

const std::string modelStart = "===== creating Markov model =====\n   0 .";
const std::string interpolation = "\n===== interpolation =====\n";
const std::string encoding = "\n===== encoding =====\n";
const std::string verifying = "\n===== verifying =====\n";
const std::string complete = "\ncomplete.\n";
const std::string expansionStart = "256 color (1.1-format)\n   0 .";
const std::string tilesQvz = "vectors/default/angband_tiles.qvz";

INSTANTIATE_TEST_SUITE_P(
    Stages, StageInterruptTest,
    ::testing::Values(
        InterruptCase{"ModelCreation", {"x.bmp"}, "", modelStart, interpolation, SIGINT},
        InterruptCase{"Interpolation", {"x.bmp"}, "", interpolation, encoding, SIGINT},
        InterruptCase{"Encoding", {"x.bmp"}, "", encoding, verifying, SIGINT},
        InterruptCase{"Verification", {"x.bmp"}, "", verifying, complete, SIGINT},
        // With 8 threads the estimation's groups are shared out; with 2 the
        // verification decodes beside the encoding; 1 thread as before.
        InterruptCase{"ParallelEstimation", {"--threads=8", "x.bmp"}, "", interpolation, encoding, SIGINT},
        InterruptCase{"EncodingBesideVerification",
                      {"--threads=2", "x.bmp"},
                      "",
                      encoding + "   0 ..........",
                      verifying,
                      SIGINT},
        InterruptCase{"EncodingOneThread", {"--threads=1", "x.bmp"}, "", encoding, verifying, SIGINT},
        InterruptCase{"VerificationOneThread", {"--threads=1", "x.bmp"}, "", verifying, complete, SIGINT},
        InterruptCase{"Expansion", {"-d", "angband_tiles.qvz"}, tilesQvz, expansionStart, complete, SIGINT},
        InterruptCase{"ModelCreationTerminated", {"x.bmp"}, "", modelStart, interpolation, SIGTERM},
        InterruptCase{"EncodingHungUp", {"x.bmp"}, "", encoding, verifying, SIGHUP},
        InterruptCase{"ExpansionHungUp", {"-d", "angband_tiles.qvz"}, tilesQvz, expansionStart, complete, SIGHUP},
        // A corpus image, named without its extension.
        InterruptCase{"CorpusImageDuringModelCreation",
                      {"angband_tiles"},
                      "corpus/images/angband_tiles.bmp",
                      modelStart,
                      interpolation,
                      SIGINT},
        InterruptCase{"ExpansionTerminated", {"-d", "angband_tiles"}, tilesQvz, expansionStart, complete, SIGTERM}),
    [](const ::testing::TestParamInfo<InterruptCase>& run) { return run.param.name; });

// The new output is staged beside the old one: an interrupt during its
// verification, once every byte of it is written, leaves the old output that
// -f was to replace.
TEST(InterruptWithOverwrite, KeepsTheOldOutput) {
    TempDirectory dir;
    writeFile(dir.file("x.bmp"), largeImage());
    writeFile(dir.file("x.qvz"), "old");
    RunOptions interrupt;
    interrupt.signalAfter = verifying;
    interrupt.signal = SIGINT;

    const BinaryRun result = runBinary(dir.path(), {"-f", "--threads=1", "x.bmp"}, interrupt);

    ASSERT_TRUE(result.signalled) << "never reached: " << verifying;
    EXPECT_TRUE(result.exitedWith(1)) << ::testing::PrintToString(result);
    EXPECT_EQ(listing(dir.path()), (Listing{{"x.bmp", largeImage()}, {"x.qvz", "old"}}));
}

// A SIGINT that was ignored when tesmar started (nohup, a background job of a
// non-interactive shell) stays ignored: the job runs to its end, with the
// whole reference report, and leaves the reference file.
TEST(InheritedIgnore, InterruptDoesNotStopTheJob) {
    TempDirectory dir;
    const std::string image = dataFile("corpus/images/angband_tiles.bmp");
    writeFile(dir.file("angband_tiles.bmp"), image);
    RunOptions ignored;
    ignored.ignoredSignals = {SIGINT};
    ignored.signalAfter = modelStart;
    ignored.signal = SIGINT;

    const BinaryRun result = runBinary(dir.path(), {"angband_tiles.bmp"}, ignored);

    ASSERT_TRUE(result.signalled) << "never reached: " << modelStart;
    EXPECT_TRUE(result.exitedWith(0)) << ::testing::PrintToString(result);
    EXPECT_EQ(result.standardError, dataFile("vectors/default/angband_tiles.compress.stderr"));
    EXPECT_EQ(listing(dir.path()), (Listing{{"angband_tiles.bmp", image}, {"angband_tiles.qvz", dataFile(tilesQvz)}}));
}

// SIGPIPE is ignored: a run whose standard error is closed under it (tesmar
// ... 2>&1 | head) finishes its job instead of dying half way.
TEST(ClosedStandardError, JobStillCompletes) {
    TempDirectory dir;
    const std::string image = dataFile("corpus/images/angband_tiles.bmp");
    writeFile(dir.file("angband_tiles.bmp"), image);
    RunOptions hangUp;
    hangUp.hangUpAfter = modelStart;

    const BinaryRun result = runBinary(dir.path(), {"angband_tiles.bmp"}, hangUp);

    EXPECT_TRUE(result.exitedWith(0)) << ::testing::PrintToString(result);
    EXPECT_EQ(listing(dir.path()), (Listing{{"angband_tiles.bmp", image}, {"angband_tiles.qvz", dataFile(tilesQvz)}}));
}

}  // namespace
}  // namespace tesmar::testing
