// SIGINT, SIGTERM and SIGHUP during every stage of a compression and during an
// expansion: the report ends with "\nprogram terminated.\n", the exit code is
// 1, and neither the partial output nor the temporary file is left. Each case
// checks from the report that the signal arrived inside its stage. A closed
// standard error (SIGPIPE) does not stop the job at all.
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "common/messages.h"
#include "reliability/generated_bmp.h"
#include "reliability/tesmar_process.h"

namespace tesmar::testing {
namespace {

struct InterruptCase {
    std::string name;
    bool expand;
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
    const std::string input = c.expand ? "x.qvz" : "x.bmp";
    const std::string content = c.expand ? shared("vectors/default/angband_tiles.qvz") : largeImage();
    writeFile(dir.file(input), content);

    RunOptions interrupt;
    interrupt.signalAfter = c.stageStart;
    interrupt.signal = c.signal;
    const RunResult result =
        runTesmar(dir.path(), c.expand ? std::vector<std::string>{"-d", input} : std::vector<std::string>{input}, interrupt);

    ASSERT_TRUE(result.signalled) << "never reached: " << c.stageStart;
    EXPECT_TRUE(result.exitedWith(1)) << ::testing::PrintToString(result);
    EXPECT_TRUE(result.standardError.ends_with(msg::terminated)) << result.standardError;
    EXPECT_EQ(result.standardError.find(c.stageEnd), std::string::npos) << "the signal came after the stage";
    EXPECT_EQ(listing(dir.path()), (Listing{{input, content}}));
}

const std::string modelStart = std::string(msg::creatingModelHeader) + "   0 .";
const std::string interpolation(msg::interpolationHeader);
const std::string encoding(msg::encodingHeader);
const std::string verifying(msg::verifyingHeader);
const std::string complete(msg::complete);
const std::string expansionStart = "256 color (1.1-format)\n   0 .";

INSTANTIATE_TEST_SUITE_P(
    Stages, StageInterruptTest,
    ::testing::Values(InterruptCase{"ModelCreation", false, modelStart, interpolation, SIGINT},
                      InterruptCase{"Interpolation", false, interpolation, encoding, SIGINT},
                      InterruptCase{"Encoding", false, encoding, verifying, SIGINT},
                      InterruptCase{"Verification", false, verifying, complete, SIGINT},
                      InterruptCase{"Expansion", true, expansionStart, complete, SIGINT},
                      InterruptCase{"ModelCreationTerminated", false, modelStart, interpolation, SIGTERM},
                      InterruptCase{"EncodingHungUp", false, encoding, verifying, SIGHUP},
                      InterruptCase{"ExpansionHungUp", true, expansionStart, complete, SIGHUP}),
    [](const ::testing::TestParamInfo<InterruptCase>& run) { return run.param.name; });

// SIGPIPE is ignored: a run whose standard error is closed under it (tesmar
// ... 2>&1 | head) finishes its job instead of dying half way.
TEST(ClosedStandardError, JobStillCompletes) {
    TempDirectory dir;
    const std::string image = shared("corpus/images/angband_tiles.bmp");
    writeFile(dir.file("angband_tiles.bmp"), image);
    RunOptions hangUp;
    hangUp.hangUpAfter = std::string(msg::creatingModelHeader) + "   0 .";

    const RunResult result = runTesmar(dir.path(), {"angband_tiles.bmp"}, hangUp);

    EXPECT_TRUE(result.exitedWith(0)) << ::testing::PrintToString(result);
    EXPECT_EQ(listing(dir.path()),
              (Listing{{"angband_tiles.bmp", image}, {"angband_tiles.qvz", shared("vectors/default/angband_tiles.qvz")}}));
}

}  // namespace
}  // namespace tesmar::testing
