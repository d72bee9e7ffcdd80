// The expansion job on files: the whole QVZ file in memory, the BMP or PNG file out.
#include "jobs/expand_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "common/failure.h"
#include "common/messages.h"
#include "jobs/file_checks.h"
#include "jobs/file_source.h"
#include "jobs/output_file.h"
#include "layout/stream_header.h"
#include "picture/bmp_writer.h"
#include "picture/image_form.h"

namespace tesmar {

namespace {

std::vector<uint8_t> readWholeInput(const std::string& inputName) {
    // Only a regular file has a size to take; a directory or a device is not a
    // QVZ file that can be opened.
    FileSource input;
    if (!input.open(inputName)) fail(Problem::qvzCannotOpen, inputName);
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

void decompressFile(const std::string& inputName, const std::string& outputName, ExpandedKind kind,
                    bool overwriteExisting, const DecodeOptions& options, FileTracker& tracker, Console& console) {
    const bool png = kind == ExpandedKind::png;
    // An existing output is only truncated by the open below, never deleted:
    // without -f it is not opened for writing at all.
    if (canOpenForReading(outputName) && !overwriteExisting) {
        fail(png ? Problem::pngAlreadyExists : Problem::bmpAlreadyExists, outputName);
    }
    // O_NONBLOCK: a FIFO without a reader fails here instead of stalling the
    // run; the writes below are blocking again.
    int output = ::open(outputName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    if (output < 0) fail(png ? Problem::pngCannotOpen : Problem::bmpCannotOpen, outputName);
    ::fcntl(output, F_SETFL, ::fcntl(output, F_GETFL) & ~O_NONBLOCK);
    tracker.outputOpened(output, outputName);

    std::vector<uint8_t> data = readWholeInput(inputName);
    console.write(msg::expansionAnnouncement(inputName, outputName));
    const std::vector<uint8_t> bytes =
        png ? expandToPng(data, options, console) : expandToBmp(data, options, console).bytes;
    data = {};
    if (!writeAll(output, bytes.data(), bytes.size())) fail(Problem::diskFull);
    // Delayed write errors (NFS, quotas) surface only at close.
    int closed = ::close(output);
    tracker.outputClosed();
    if (closed != 0) fail(Problem::diskFull);
    tracker.outputCompleted();
    console.write(msg::complete);
}

}  // namespace tesmar
