// The one record of a compression's options, built once from the command
// line (driver/command_line.cpp) or from the library's CompressionOptions
// (api/codec_api.cpp), with the one range check of -l, -t and --threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "layout/format_version.h"
#include "tesmar/tesmar.h"

namespace tesmar {

// The 1.x context store's node limit: a compression whose model needs more
// nodes fails with Problem::outOfHashSpace, and the general decoder keeps the same
// limit (format1/context_store.h).
inline constexpr size_t contextStoreNodeLimit = 67108864;

struct CompressOptions {
    FormatVersion version = FormatVersion::v1_1;  // --format, -c: 1.0; what is written: see optionsForImage
    // The options below, but for -v, concern 1.x only: 2.0 ignores them.
    bool storeRawPalette = false;                               // -p
    bool skipVerification = false;                              // -v
    int iterationLimit = defaultIterationLimit;                 // -l, -1, -2: weight estimation passes per match depth
    double convergenceThreshold = defaultConvergenceThreshold;  // -t, -3..-9: bytes; a depth stops improving below it
    size_t contextNodeLimit = contextStoreNodeLimit;            // lowered only by tests
    int threads = 1;             // --threads, >= 1: 1 is the single-threaded path; the builders set the default
    bool stripMetadata = false;  // --strip: a PNG or GIF file's metadata is not kept
};

// The options an image with the alpha table alpha is written with: the
// program's job and the library's both ask here before they write.
inline CompressOptions optionsForImage(CompressOptions options, std::span<const uint8_t> alpha) {
    options.version = versionForImage(options.version, alpha);
    return options;
}

// -l: at least 1 pass.
constexpr bool validIterationLimit(int limit) { return limit >= 1; }
// --threads: at least 1.
constexpr bool validThreadCount(int threads) { return threads >= 1; }
// -t: above 0 bytes (NaN is not).
constexpr bool validConvergenceThreshold(double threshold) { return threshold > 0.0; }

}  // namespace tesmar
