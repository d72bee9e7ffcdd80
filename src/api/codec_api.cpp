// The library's compression and expansion calls: the program's stages on
// memory, reporting through the caller's callbacks.
#include <array>
#include <string>

#include "api/callback_console.h"
#include "common/failure.h"
#include "common/messages.h"
#include "parallel/thread_count.h"
#include "picture/image_form.h"
#include "picture/picture_form.h"
#include "stream/compress_image.h"
#include "stream/picture_stream.h"
#include "stream/stream_decoder.h"
#include "tesmar/tesmar.h"

namespace tesmar {

namespace {

// The order must match the passes: CallbackConsole moves one entry on at each row 0 after the
// first, so a swapped entry would report progress under the wrong stage.
constexpr std::array<Stage, 3> compressionStages = {Stage::modelCreation, Stage::encoding, Stage::verification};
constexpr std::array<Stage, 1> expansionStages = {Stage::decoding};

CompressOptions compressOptionsOf(const CompressionOptions& options) {
    // With several bad options, the first failing check in this order decides the Problem
    // reported.
    if (!validIterationLimit(options.iterationLimit)) fail(Problem::invalidLimit);
    if (!validConvergenceThreshold(options.convergenceThreshold)) fail(Problem::invalidThreshold);
    // 0 skips the range check because it requests the default count, which is filled in below.
    if (options.threads != 0 && !validThreadCount(options.threads)) fail(Problem::invalidThreads);
    CompressOptions codec;
    codec.version = options.format;
    codec.storeRawPalette = options.storeRawPalette;
    codec.skipVerification = options.skipVerification;
    codec.iterationLimit = options.iterationLimit;
    codec.convergenceThreshold = options.convergenceThreshold;
    codec.threads = options.threads == 0 ? defaultThreadCount() : options.threads;
    return codec;
}

}  // namespace

std::vector<uint8_t> compress(const Image& image, const CompressionOptions& options) {
    const CompressOptions requested = compressOptionsOf(options);
    checkImage(image);
    // The adjusted options, not the requested ones, go to the compressor, so the stage list below
    // must be chosen from their version too.
    const CompressOptions codec = optionsForImage(requested, image.alpha);
    const std::span<const Stage> stages(compressionStages);
    // Without a model creation pass the first row 0 belongs to encoding, so that entry is dropped.
    // The list is then encoding, verification, and the second row 0 moves stage_ from 0 to 1,
    // verification.
    CallbackConsole console(options.report, options.progress,
                            hasModelCreationPass(codec.version) ? stages : stages.subspan(1));
    // The program reports the compressor's allocation failures the same way.
    const PixelPlane plane = planeOf(image);
    const PaletteTable palette = paletteOf(image);
    return runStage(Problem::outOfMemory, [&] {
        return compressImage(SourceImage{plane, palette, image.colours, image.alpha}, codec, console);
    });
}

Image decompress(std::span<const uint8_t> qvz, const DecompressionOptions& options) {
    CallbackConsole console(options.report, options.progress, expansionStages);
    DecodeOptions decoding;
    // The sense is inverted: asking for general decoding only rules out the dedicated path.
    decoding.dedicatedPathAllowed = !options.generalDecodingOnly;
    return runStage(Problem::decoderOutOfMemory, [&] { return imageOf(decodeStream(qvz, decoding, console)); });
}

std::vector<uint8_t> compressPicture(const Picture& picture, const CompressionOptions& options) {
    const CompressOptions requested = compressOptionsOf(options);
    checkPicture(picture);
    const std::span<const Stage> stages(compressionStages);
    // Progress starts at encoding here whatever the format, unlike compress, which looks at the
    // version first.
    CallbackConsole console(options.report, options.progress, stages.subspan(1));
    return runStage(Problem::outOfMemory, [&] { return compressPictureStream(picture, requested, console); });
}

Picture decompressPicture(std::span<const uint8_t> qvz, const DecompressionOptions& options) {
    CallbackConsole console(options.report, options.progress, expansionStages);
    DecodeOptions decoding;
    decoding.dedicatedPathAllowed = !options.generalDecodingOnly;
    // Same route as decompress up to the last conversion, which runs inside the stage so that its
    // failures are handled like the decoder's.
    return runStage(Problem::decoderOutOfMemory, [&] { return pictureOf(decodeStream(qvz, decoding, console)); });
}

}  // namespace tesmar
