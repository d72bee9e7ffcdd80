// The expansion job on files: the whole QVZ file in memory, the BMP, PNG or GIF file out.
#include "jobs/decompress_file.h"

#include <sys/stat.h>
#include <vector>

#include "common/failure.h"
#include "common/messages.h"
#include "jobs/file_checks.h"
#include "jobs/file_source.h"
#include "jobs/left_out_report.h"
#include "jobs/staged_output.h"
#include "layout/stream_header.h"
#include "picture/bmp_writer.h"
#include "picture/image_form.h"
#include "picture/picture_form.h"
#include "picture/picture_io.h"

namespace tesmar {

namespace {

// Leaves in status what input.status() gave before the read. decompressFile needs it after the
// input is closed, for the commit and for the source size it returns, which is st_size even where
// the read stopped at longestStream.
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

BmpImage decompressToBmp(std::span<const uint8_t> qvz, const DecodeOptions& options, Console& console) {
    DecodedStream stream = decodeStream(qvz, options, console);
    return buildBmpImage(takePaletteIndexPlane(stream), stream.header.colours, stream.palette);
}

std::vector<uint8_t> decompressToPng(std::span<const uint8_t> qvz, const DecodeOptions& options, Console& console) {
    DecodedStream stream = decodeStream(qvz, options, console);
    // The stage covers only the conversion, so a shortage here is reported as the decoder's. The
    // stream is moved from and must not be used afterwards.
    const Image image = runStage(Problem::decoderOutOfMemory, [&] { return imageOf(std::move(stream)); });
    return writePng(image);
}

// Picks the route by the wanted kind and the kind recorded in the stream. A stream recorded as BMP
// goes straight to BMP or PNG; the rest, such as GIF wanted from a BMP stream or PNG from a GIF
// one, goes through a Picture, which can report frames and what was left out.
std::vector<uint8_t> decompressTo(FileKind kind, std::span<const uint8_t> qvz, const DecodeOptions& options,
                                  Console& console) {
    if (kind == FileKind::bmp && recordedKind(qvz) == FileKind::bmp)
        return decompressToBmp(qvz, options, console).bytes;
    if (kind == FileKind::png && recordedKind(qvz) == FileKind::bmp) return decompressToPng(qvz, options, console);
    DecodedStream stream = decodeStream(qvz, options, console);
    const Picture picture = runStage(Problem::decoderOutOfMemory, [&] {
        // Only one branch runs, so the stream is moved from once: either its own picture is taken,
        // or its single image is wrapped as a picture of BMP kind.
        return stream.picture ? std::move(*stream.picture) : pictureOf(imageOf(std::move(stream)), FileKind::bmp);
    });
    if (picture.frames.size() > 1) console.write(formatText(msg::frameCountFormat, int(picture.frames.size())));
    BeyondImage leftOut;
    // Must come before leftOutLine, which reads the leftOut handed over here.
    std::vector<uint8_t> bytes = writePictureTelling(picture, kind, leftOut);
    if (const std::string line = leftOutLine(leftOut); !line.empty()) console.write(line);
    return bytes;
}

// An input that cannot be opened or read counts as BMP instead of failing here; decompressFile
// opens the file again and raises the failure itself.
FileKind recordedKind(const std::string& inputName) {
    FileSource input;
    if (!input.open(inputName)) return FileKind::bmp;
    try {
        // Calls the overload on the stream's bytes, not this function again; the temporary vector
        // lives until that call returns.
        return recordedKind(input.readWhole(longestStream, Problem::expansionInputOutOfMemory, Problem::damagedQvz));
    } catch (const Failure&) {
        return FileKind::bmp;
    }
}

JobSizes decompressFile(const std::string& inputName, const std::string& outputName, FileKind kind, RunOutputs& run,
                        const DecodeOptions& options, FileTracker& tracker, Console& console) {
    const OutputProblems problems =
        kind == FileKind::png   ? OutputProblems{Problem::pngAlreadyExists, Problem::pngCannotOpen}
        : kind == FileKind::gif ? OutputProblems{Problem::gifAlreadyExists, Problem::gifCannotOpen}
                                : OutputProblems{Problem::bmpAlreadyExists, Problem::bmpCannotOpen};
    StagedOutput output(outputName, problems, run, tracker);
    // The output is refused or created before the input is opened, so an output problem is
    // reported ahead of an input one.
    output.refuseExisting(inputName);
    output.create();

    struct stat source;
    std::vector<uint8_t> data = readWholeInput(inputName, source);
    console.write(msg::expansionAnnouncement(inputName, outputName));
    // The result is complete in memory before the first byte is written, so a decoding failure
    // leaves nothing written to the output.
    const std::vector<uint8_t> bytes = decompressTo(kind, data, options, console);
    data = {};
    output.file().write(bytes.data(), bytes.size());
    const uint64_t written = output.commit(inputName, &source);
    console.write(msg::complete);
    return {uint64_t(source.st_size), written};
}

}  // namespace tesmar
