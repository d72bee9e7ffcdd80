// The one record of a compression's options, built once from the command
// line (driver/command_line.cpp) or from the library's CompressionOptions
// (api/codec_api.cpp), with the one range check of -l, -t and --threads.
#pragma once

#include <cstddef>

#include "common/failure.h"
#include "format/format_version.h"
#include "model/context_store.h"
#include "tesmar/tesmar.h"

namespace tesmar {

struct CompressOptions {
    FormatVersion version = FormatVersion::v1_1;  // -c: 1.0
    bool storeRawPalette = false;                 // -p
    bool skipVerification = false;                // -v
    int iterationLimit = defaultIterationLimit;   // -l, -1, -2: weight estimation passes per match depth
    double convergenceThreshold = defaultConvergenceThreshold;  // -t, -3..-9: bytes; a depth stops improving below it
    size_t contextNodeLimit = contextStoreNodeLimit;  // lowered only by tests
    int threads = 1;  // --threads, >= 1: 1 is the single-threaded path; the builders set the default
};

// -l: at least 1 pass.
constexpr bool validIterationLimit(int limit) { return limit >= 1; }
// --threads: at least 1.
constexpr bool validThreadCount(int threads) { return threads >= 1; }
// -t: above 0 bytes (NaN is not).
constexpr bool validConvergenceThreshold(double threshold) { return threshold > 0.0; }

// The version an image is written in, for the program's jobs and the library
// alike: the options' version. Formats 1.0 and 1.1 have no place for alpha,
// so an image with alpha fails with "transparency needs format 2.0.\n" (9)
// rather than be written without it.
inline FormatVersion writtenVersion(const CompressOptions& options, bool hasAlpha) {
    if (hasAlpha) fail(Problem::transparencyNeedsFormat2);
    return options.version;
}

}  // namespace tesmar
