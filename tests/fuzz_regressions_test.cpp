// Replays every input the fuzzers once failed on (fuzz/regressions/<target>/)
// through the same checks the fuzz targets run, so a fixed fault stays fixed
// in the normal test run (and under the sanitizer build of the tests).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../fuzz/checks/bmp_reader_check.h"
#include "../fuzz/checks/format21_decoder_check.h"
#include "../fuzz/checks/format21_round_trip_check.h"
#include "../fuzz/checks/format2_decoder_check.h"
#include "../fuzz/checks/format2_round_trip_check.h"
#include "../fuzz/checks/picture_frames_check.h"
#include "../fuzz/checks/picture_reader_check.h"
#include "../fuzz/checks/picture_round_trip_check.h"
#include "../fuzz/checks/qvz_decoder_check.h"
#include "../fuzz/checks/round_trip_check.h"
#include "driver/temp_directory.h"

namespace tesmar {
namespace {

using Check = std::string (*)(const uint8_t*, size_t);

// One fuzz target: the name picks the directory its inputs are read from and also ends the test's
// name, so it must be unique and hold only letters, digits and underscores, as GoogleTest requires
// of parameter names.
struct FuzzTarget {
    const char* name;
    // Returns an empty string when the input passes, otherwise a text that the test prints as the
    // finding.
    Check check;
};

class FuzzRegressionTest : public ::testing::TestWithParam<FuzzTarget> {};

TEST_P(FuzzRegressionTest, KeptInputsPassTheCheck) {
    // Two levels up from the test data directory, then down into fuzz/regressions.
    const std::filesystem::path kept =
        std::filesystem::path(TESMAR_TEST_DATA_DIR) / ".." / ".." / "fuzz" / "regressions";
    // Without this, a wrong data path would look like a target with nothing kept, and every target
    // would pass without reading a file.
    ASSERT_TRUE(std::filesystem::is_directory(kept)) << kept;
    const std::filesystem::path directory = kept / GetParam().name;
    if (!std::filesystem::is_directory(directory)) return;  // nothing kept for this target
    // Only the directory's own entries are visited, in no set order. EXPECT_EQ lets the loop go on
    // after a finding, so one run reports each failing input by file name.
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        const std::string bytes = testing::readFile(entry.path().string());
        // An empty file reaches the check as size 0 with a non-null pointer, since
        // std::string::data() is never null.
        const std::string finding = GetParam().check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        EXPECT_EQ(finding, "") << entry.path().filename();
    }
}

// A directory under fuzz/regressions is read only if its name is listed here. The entry
// "bmp_reader" runs as Targets/FuzzRegressionTest.KeptInputsPassTheCheck/bmp_reader.
INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressionTest,
                         ::testing::Values(FuzzTarget{"qvz_decoder", fuzz::checkQvzDecoder},
                                           FuzzTarget{"bmp_reader", fuzz::checkBmpReader},
                                           FuzzTarget{"round_trip", fuzz::checkRoundTrip},
                                           FuzzTarget{"png_reader", fuzz::checkPngReader},
                                           FuzzTarget{"gif_reader", fuzz::checkGifReader},
                                           FuzzTarget{"format2_decoder", fuzz::checkFormat2Decoder},
                                           FuzzTarget{"format2_round_trip", fuzz::checkFormat2RoundTrip},
                                           FuzzTarget{"picture_frames", fuzz::checkPictureFrames},
                                           FuzzTarget{"format21_decoder", fuzz::checkFormat21Decoder},
                                           FuzzTarget{"format21_round_trip", fuzz::checkFormat21RoundTrip},
                                           FuzzTarget{"picture_round_trip", fuzz::checkPictureRoundTrip}),
                         [](const ::testing::TestParamInfo<FuzzTarget>& run) { return std::string(run.param.name); });

}  // namespace
}  // namespace tesmar
