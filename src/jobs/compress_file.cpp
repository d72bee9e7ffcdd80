// The compression job on files: BMP in, stream out through the stream encoder, read back and verified
// (or verified alongside the encoder and compared with the file as stored).
#include "jobs/compress_file.h"

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <new>
#include <unistd.h>
#include <vector>

#include "bitmap/bmp_reader.h"
#include "common/failure.h"
#include "common/messages.h"
#include "compress/stream_encoder.h"
#include "compress/verification.h"
#include "compress/verification_alongside.h"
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

// Whether the file as stored holds the stream as written, read in pieces. A
// short read is "invalid QVZ file.\n" (9), as when reading it back whole.
bool storedAsWritten(const FileSource& file, PublishedStream& written) {
    if (uint64_t(file.size()) != written.size()) return false;
    std::vector<uint8_t> piece(size_t(1) << 16);
    for (size_t offset = 0; offset < written.size();) {
        const std::span<const uint8_t> expected = written.bytesFrom(offset);
        const size_t count = std::min(expected.size(), piece.size());
        if (file.readAt(int64_t(offset), piece.data(), count) != count) fail(Problem::damagedQvz);
        if (!std::equal(piece.begin(), piece.begin() + long(count), expected.begin())) return false;
        offset += count;
    }
    return true;
}

// The same report and failures for the verification that ran alongside the
// encoder: what it verified must still be the file as stored ("verify
// error.\n" if not).
void finishVerificationAlongside(const std::string& name, VerificationAlongside& alongside,
                                 const SourceImage& image, Console& console) {
    console.write(msg::verifyingHeader);
    FileSource file;
    if (!file.open(name)) fail(Problem::qvzCannotOpen, name);
    alongside.finish(image, console);
    if (!storedAsWritten(file, alongside.written())) fail(Problem::verifyError);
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
    std::unique_ptr<VerificationAlongside> alongside;
    if (verifiesAlongside(options)) alongside = VerificationAlongside::start(output);
    StreamEncoder encoder(alongside ? alongside->sink() : output, options, console);
    if (alongside) encoder.setStoreSizeListener([&](size_t nodes) { alongside->storeSizeKnown(nodes); });
    const PaletteTable palette = readBmpPalette(input, info);
    encoder.writeHeaderAndPalette(info.width, info.height, info.colours, palette);
    const PixelPlane plane = readBmpPixels(input, info);
    input.close();

    const SourceImage image{plane, palette, info.colours};
    {
        TemporaryRecords records(tracker);
        encoder.writePixels(image, records);
    }
    if (alongside) alongside->streamComplete();
    output.close();
    tracker.outputClosed();

    if (alongside && alongside->wentAhead()) {
        finishVerificationAlongside(outputName, *alongside, image, console);
    } else if (!options.skipVerification) {
        verifyOutput(outputName, image, console);
    }
    tracker.outputCompleted();
    console.write(msg::complete);
}

}  // namespace tesmar
