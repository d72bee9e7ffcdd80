// The expansion job on files: the whole QVZ file in memory, the BMP or PNG file out.
#include "jobs/expand_file.h"

#include <sys/stat.h>
#include <vector>

#include "common/failure.h"
#include "common/messages.h"
#include "jobs/file_checks.h"
#include "jobs/file_source.h"
#include "jobs/staged_output.h"
#include "layout/stream_header.h"
#include "picture/bmp_writer.h"
#include "picture/image_form.h"

namespace tesmar {

namespace {

std::vector<uint8_t> readWholeInput(const std::string& inputName, struct stat& status) {
    // Only a regular file has a size to take; a directory or a device is not a
    // QVZ file that can be opened.
    FileSource input;
    if (!input.open(inputName)) fail(Problem::qvzCannotOpen, inputName);
    status = input.status();
    // No stream can use more than longestStream bytes and the decoder
    // ignores what follows, so a huge file is not loaded beyond that.
    return input.readWhole(longestStream, Problem::expansionInputOutOfMemory, Problem::damagedQvz);
}

}  // namespace

BmpImage expandToBmp(std::span<const uint8_t> qvz, const DecodeOptions& options, Console& console) {
    DecodedStream stream = decodeStream(qvz, options, console);
    return buildBmpImage(takePaletteIndexPlane(stream), stream.header.colours, stream.palette);
}

std::vector<uint8_t> expandToPng(std::span<const uint8_t> qvz, const DecodeOptions& options, Console& console) {
    DecodedStream stream = decodeStream(qvz, options, console);
    const Image image = runStage(Problem::decoderOutOfMemory, [&] { return imageOf(std::move(stream)); });
    return writePng(image);
}

JobSizes decompressFile(const std::string& inputName, const std::string& outputName, ExpandedKind kind, RunOutputs& run,
                        const DecodeOptions& options, FileTracker& tracker, Console& console) {
    const bool png = kind == ExpandedKind::png;
    StagedOutput output(outputName,
                        png ? OutputProblems{Problem::pngAlreadyExists, Problem::pngCannotOpen}
                            : OutputProblems{Problem::bmpAlreadyExists, Problem::bmpCannotOpen},
                        run, tracker);
    output.refuseExisting(inputName);
    output.create();

    struct stat source;
    std::vector<uint8_t> data = readWholeInput(inputName, source);
    console.write(msg::expansionAnnouncement(inputName, outputName));
    const std::vector<uint8_t> bytes =
        png ? expandToPng(data, options, console) : expandToBmp(data, options, console).bytes;
    data = {};
    output.file().write(bytes.data(), bytes.size());
    const uint64_t written = output.commit(inputName, &source);
    console.write(msg::complete);
    return {uint64_t(source.st_size), written};
}

}  // namespace tesmar
