// The one way tesmar fails, and the one table of its failures: each with its
// message, the process exit code and whether the program removes the job's
// files. Call sites name the failure; only the table holds texts and codes.
// Library callers receive the same Failure (defined in the public header).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "tesmar/tesmar.h"

namespace tesmar {

enum class Problem : uint8_t {
    // options and file arguments
    invalidOption,         // detail: the option's letter
    unknownLongOption,     // detail: the argument as given, "--" included
    longOptionValue,       // detail: the option's name, "--" included; a value where none is taken
    longOptionNeedsValue,  // detail as above; no value where one is needed
    expansionOnlyOption,   // detail as above; given without -d
    invalidThreshold,
    invalidLimit,
    invalidThreads,
    invalidFormatVersion,  // --format with a value other than 1.0, 1.1, 2.0, 2.1
    invalidFilename,
    stdinTakesNoFile,
    stdoutTakesOneFile,
    stdoutIsTerminal,
    bmpNotFound,
    qvzNotFound,
    // files (detail: the file's name)
    bmpCannotOpen,
    bmpAlreadyExists,
    pngCannotOpen,
    pngAlreadyExists,
    gifCannotOpen,
    gifAlreadyExists,
    qvzCannotOpen,
    qvzAlreadyExists,
    outputClash,          // details: the output, the input that wrote it, the input now
    outputFolderMissing,  // detail: the folder
    outputIsInput,        // detail: the output's name
    tempCannotOpen,
    stdinCannotRead,
    tooLargeInput,
    diskFull,
    // input contents
    invalidBmp,
    unsupportedBmp,
    tooLargeBmp,
    noQvzMagic,
    qvzDataEnds,
    damagedQvz,
    unsupportedQvz,
    invalidPng,
    tooLargePng,
    animatedPng,
    deepPng,            // samples finer than 8 bits
    tooManyColoursPng,  // detail: the image's distinct colours, above 256
    invalidGif,
    unsupportedGif,
    tooLargeGif,
    severalImagesGif,
    // a picture the output kind cannot hold (detail: the option that would work, "--png")
    bmpCannotHold,
    pngCannotHold,
    gifCannotHold,
    // the coding itself
    outOfHashSpace,
    verifyError,
    // running out of memory, by where it happens (last: see isOutOfMemory)
    outOfMemory,                   // anywhere else: BMP reading, records, the compressor's passes, options
    decoderOutOfMemory,            // the decoder's plane, the BMP or PNG file built from it
    storeOutOfMemory,              // the tables of both stores, the context store's blocks
    sixteenBlockOutOfMemory,       // a node block of the sixteen-colour store
    expansionInputOutOfMemory,     // the whole compressed file to expand
    verificationInputOutOfMemory,  // the written file, read back to verify it
};

// Whether the failure is one of the out-of-memory ones, wherever it happened.
constexpr bool isOutOfMemory(Problem problem) { return problem >= Problem::outOfMemory; }

// What the program does with the job's recorded files after the failure.
enum class Cleanup : uint8_t { removeOutputs, keepOutputs };

struct FailureEntry {
    Problem problem;
    std::string_view message;  // "%s" stands for the detail
    int exitCode;
    Cleanup cleanup;
};

const FailureEntry& failureEntry(Problem problem);

// The message with its details in place of its "%s", in order.
std::string failureMessage(Problem problem, std::initializer_list<std::string_view> details);
std::string failureMessage(Problem problem, std::string_view detail = {});

// A Failure that knows which entry it came from, so the program can apply
// the entry's clean-up policy.
struct Fault : Failure {
    Problem problem;
    explicit Fault(Problem which, std::string_view detail = {});
    Fault(Problem which, std::initializer_list<std::string_view> details);
};

// Abandons the current job. Never returns.
[[noreturn]] void fail(Problem problem, std::string_view detail = {});
[[noreturn]] void fail(Problem problem, std::initializer_list<std::string_view> details);

// Runs a stage; an allocation failure that no handler inside it took becomes
// the stage's own out-of-memory failure instead of the program's catch-all.
template <class Stage>
decltype(auto) runStage(Problem outOfMemory, Stage&& stage) {
    try {
        return std::forward<Stage>(stage)();
    } catch (const std::bad_alloc&) {
        fail(outOfMemory);
    }
}

}  // namespace tesmar
