// The failure table: every failure's message, exit code and clean-up policy.
#include "common/failure.h"

#include <array>

namespace tesmar {

namespace {

using enum Problem;
// Shared by every row but the last, whose outputs are kept.
constexpr Cleanup remove = Cleanup::removeOutputs;

// In the order of Problem; checked below.
constexpr std::array failureTable = {
    FailureEntry{invalidOption, "invalid option -%s.\n", 9, remove},
    FailureEntry{unknownLongOption, "unknown option %s.\n", 9, remove},
    FailureEntry{longOptionValue, "option %s takes no value.\n", 9, remove},
    FailureEntry{longOptionNeedsValue, "option %s needs a value.\n", 9, remove},
    FailureEntry{expansionOnlyOption, "option %s is for expansion (-d) only.\n", 9, remove},
    FailureEntry{invalidThreshold, "invalid -t value.\n", 9, remove},
    FailureEntry{invalidLimit, "invalid -l value.\n", 9, remove},
    FailureEntry{invalidThreads, "invalid --threads value.\n", 9, remove},
    FailureEntry{invalidFormatVersion, "invalid --format value (1.0, 1.1, 2.0 or 2.1).\n", 9, remove},
    FailureEntry{invalidFilename, "invalid filename.\n", 9, remove},
    FailureEntry{stdinTakesNoFile, "option --stdin reads standard input: give no file.\n", 9, remove},
    FailureEntry{stdoutTakesOneFile, "option --stdout writes one file: give one file.\n", 9, remove},
    FailureEntry{stdoutIsTerminal, "standard output is a terminal: nothing written (redirect it).\n", 9, remove},
    FailureEntry{bmpNotFound, "input BMP file not found.\n", 9, remove},
    FailureEntry{qvzNotFound, "input QVZ file not found.\n", 9, remove},
    FailureEntry{bmpCannotOpen, "BMP file %s cannot open.\n", 9, remove},
    FailureEntry{bmpAlreadyExists, "BMP file %s already exist.\n", 9, remove},
    FailureEntry{pngCannotOpen, "PNG file %s cannot open.\n", 9, remove},
    FailureEntry{pngAlreadyExists, "PNG file %s already exist.\n", 9, remove},
    FailureEntry{gifCannotOpen, "GIF file %s cannot open.\n", 9, remove},
    FailureEntry{gifAlreadyExists, "GIF file %s already exist.\n", 9, remove},
    FailureEntry{qvzCannotOpen, "QVZ file %s cannot open.\n", 9, remove},
    FailureEntry{qvzAlreadyExists, "QVZ file %s already exist.\n", 9, remove},
    FailureEntry{outputClash, "output file %s was written from %s in this run: %s is not written over it.\n", 9,
                 remove},
    FailureEntry{outputFolderMissing, "output folder %s does not exist; create it first.\n", 9, remove},
    FailureEntry{outputIsInput, "output file %s is the input file itself: not written.\n", 9, remove},
    FailureEntry{tempCannotOpen, "TEMP file cannot open.\n", 9, remove},
    FailureEntry{stdinCannotRead, "standard input cannot be read.\n", 9, remove},
    FailureEntry{tooLargeInput, "too large input on standard input (at most 256 MiB).\n", 9, remove},
    FailureEntry{diskFull, "disk full.\n", 9, remove},
    FailureEntry{invalidBmp, "invalid BMP file.\n", 9, remove},
    FailureEntry{unsupportedBmp, "no support BMP format.\n", 9, remove},
    FailureEntry{tooLargeBmp, "too large BMP file.\n", 9, remove},
    FailureEntry{noQvzMagic, "invalid QVZ file.\n", 2, remove},
    FailureEntry{qvzDataEnds, "invalid QVZ file.\n", 3, remove},
    FailureEntry{damagedQvz, "invalid QVZ file.\n", 9, remove},
    FailureEntry{unsupportedQvz, "no support QVZ format.\n", 9, remove},
    FailureEntry{invalidPng, "invalid PNG file.\n", 9, remove},
    FailureEntry{tooLargePng, "too large PNG file (at most 4095 x 4095 pixels, 256 MiB).\n", 9, remove},
    FailureEntry{animatedPng, "animated PNG file: not supported.\n", 9, remove},
    FailureEntry{deepPng, "PNG file with colours finer than 8 bits: not supported.\n", 9, remove},
    FailureEntry{tooManyColoursPng,
                 "too many colours in PNG file: %s (at most 256); reduce them with a palette quantiser, or keep the "
                 "picture in a lossless truecolour format.\n",
                 9, remove},
    FailureEntry{invalidGif, "invalid GIF file.\n", 9, remove},
    FailureEntry{unsupportedGif, "no support GIF format.\n", 9, remove},
    FailureEntry{tooLargeGif, "too large GIF file (at most 4095 x 4095 pixels, 256 MiB).\n", 9, remove},
    FailureEntry{severalImagesGif, "GIF file with several images: not supported.\n", 9, remove},
    FailureEntry{bmpCannotHold, "a BMP file cannot hold transparency or several frames: use %s.\n", 9, remove},
    FailureEntry{pngCannotHold, "a PNG file cannot hold these frames: use %s.\n", 9, remove},
    FailureEntry{gifCannotHold, "a GIF file cannot hold this picture: use %s.\n", 9, remove},
    FailureEntry{outOfHashSpace, "out of hash space.\n", 8, remove},
    FailureEntry{verifyError, "verify error.\n", 9, remove},
    FailureEntry{outOfMemory, "out of memory.\n", 9, remove},
    FailureEntry{decoderOutOfMemory, "out of memory.\n", 4, remove},
    FailureEntry{storeOutOfMemory, "out of memory.\n", 4, remove},
    FailureEntry{sixteenBlockOutOfMemory, "out of memory.\n", 8, remove},
    FailureEntry{expansionInputOutOfMemory, "out of memory.\n", 1, remove},
    // The stream is complete and closed when it is read back: it stays.
    FailureEntry{verificationInputOutOfMemory, "out of memory.\n", 1, Cleanup::keepOutputs},
};

// Walks the table at compile time and compares each row's problem with its own index, since
// failureEntry looks rows up by position and not by search. Two swapped rows would otherwise give
// each failure the other's message and exit code.
constexpr bool inProblemOrder() {
    for (size_t i = 0; i < failureTable.size(); ++i) {
        if (size_t(failureTable[i].problem) != i) return false;
    }
    return true;
}
// A row inserted, dropped or moved out of step with the enum stops the build here.
static_assert(inProblemOrder());
// The array's size is deduced from its rows, so rows missing at the end would still pass the order
// check; this one catches them. It relies on verificationInputOutOfMemory being the last
// enumerator: one added after it has to be named here instead.
static_assert(failureTable.size() == size_t(verificationInputOutOfMemory) + 1);

}  // namespace

// Indexes without a bounds check: the assertions above guarantee a row for each enumerator up to
// the last. The reference points into a constant with static lifetime, so callers may hold on to
// it.
const FailureEntry& failureEntry(Problem problem) { return failureTable[size_t(problem)]; }

// Fills the placeholders from left to right in a copy of the table's text. For outputClash with
// a.qvz, a.bmp and a.png, the first "%s" is found at 12 and the search resumes at 17, past the
// five characters put in; the second is then found at 35. Placeholders without a detail stay in
// the text as "%s".
std::string failureMessage(Problem problem, std::initializer_list<std::string_view> details) {
    std::string text(failureEntry(problem).message);
    size_t at = 0;
    for (std::string_view detail : details) {
        // Searches from the end of the previous detail, not from the start of the text.
        at = text.find("%s", at);
        // No placeholder is left, so surplus details are dropped. This is also the way out for
        // messages without "%s", which get one empty detail when the caller gives none.
        if (at == std::string::npos) break;
        text.replace(at, 2, detail);
        at += detail.size();  // a detail holding "%s" is never expanded
    }
    return text;
}

// The braces select the initializer_list overload; without them the function would call itself
// without end. An empty detail still takes up the first "%s", leaving nothing in its place.
std::string failureMessage(Problem problem, std::string_view detail) { return failureMessage(problem, {detail}); }

// The base is built before the member problem, so both table lookups read the parameter. Keeping
// the problem lets a handler find the entry's clean-up policy, which the message and exit code
// alone don't tell.
Fault::Fault(Problem which, std::string_view detail)
    : Failure(failureMessage(which, detail), failureEntry(which).exitCode), problem(which) {}

// As above, for messages with several placeholders: details go in the order of the "%s" in the
// text.
Fault::Fault(Problem which, std::initializer_list<std::string_view> details)
    : Failure(failureMessage(which, details), failureEntry(which).exitCode), problem(which) {}

// The message is built as a string of its own before the stack unwinds, so detail may view a local
// of the caller. Handlers for Failure catch the Fault too, as it derives from it.
void fail(Problem problem, std::string_view detail) { throw Fault(problem, detail); }
void fail(Problem problem, std::initializer_list<std::string_view> details) { throw Fault(problem, details); }

}  // namespace tesmar
