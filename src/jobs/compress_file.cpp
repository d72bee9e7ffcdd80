// The compression job on files: BMP in, stream out through the stream encoder, read back and verified.
#include "jobs/compress_file.h"

#include <fcntl.h>
#include <new>
#include <unistd.h>
#include <vector>

#include "bitmap/bmp_reader.h"
#include "common/failure.h"
#include "common/messages.h"
#include "compress/stream_encoder.h"
#include "compress/verification.h"
#include "jobs/file_checks.h"
#include "jobs/file_source.h"
#include "jobs/output_file.h"
#include "jobs/temporary_records.h"

namespace tesmar {

namespace {

// Prints the stage header, reads the file back as stored and verifies it.
// "QVZ file %s cannot open.\n" (9); no memory for the file: "out of
// memory.\n", exit 1 with the file kept.
void verifyOutput(const std::string& name, const SourceImage& image, Console& console) {
    console.write(msg::verifyingHeader);
    FileSource file;
    if (!file.open(name)) fail(Problem::qvzCannotOpen, name);
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(size_t(file.size()));
    } catch (const std::bad_alloc&) {
        fail(Problem::verificationInputOutOfMemory);
    }
    if (file.readAt(0, bytes.data(), bytes.size()) != bytes.size()) fail(Problem::damagedQvz);
    file.close();
    verifyStream(bytes, image, console);
}

}  // namespace

void compressFile(const std::string& inputName, const std::string& outputName,
                  const CompressOptions& requested, bool overwriteExisting, FileTracker& tracker,
                  Console& console) {
    FileSource input;
    if (!input.open(inputName)) fail(Problem::bmpCannotOpen, inputName);
    const BmpInfo info = readBmpHeader(input);
    // A BMP file has no alpha table.
    const CompressOptions options = optionsForImage(requested, {});
    console.write(formatText("%s => %s  :   %d x %d   %d color", inputName.c_str(), outputName.c_str(),
                             info.width, info.height, info.colours));
    console.write(formatSuffix(options.version));

    if (canOpenForReading(outputName)) {
        if (!overwriteExisting) fail(Problem::qvzAlreadyExists, outputName);
        ::unlink(outputName.c_str());
    }
    OutputFile output;
    {
        int fd = ::open(outputName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) fail(Problem::qvzCannotOpen, outputName);
        output.attach(fd);
        tracker.outputOpened(fd, outputName);
    }
    StreamEncoder encoder(output, options, console);
    const PaletteTable palette = readBmpPalette(input, info);
    encoder.writeHeaderAndPalette(info.width, info.height, info.colours, palette);
    const PixelPlane plane = readBmpPixels(input, info);
    input.close();

    const SourceImage image{plane, palette, info.colours};
    {
        TemporaryRecords records(tracker);
        encoder.writePixels(image, records);
    }
    output.close();
    tracker.outputClosed();

    if (!options.skipVerification) verifyOutput(outputName, image, console);
    tracker.outputCompleted();
    console.write(msg::complete);
}

}  // namespace tesmar
