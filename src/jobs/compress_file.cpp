// The compression job on files: a BMP, PNG or GIF file in (by its signature),
// the stream out through the stream encoder, read back and verified (or
// verified alongside the encoder and compared with the file as stored).
#include "jobs/compress_file.h"

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <new>
#include <optional>
#include <unistd.h>
#include <vector>

#include "common/failure.h"
#include "common/messages.h"
#include "jobs/file_checks.h"
#include "jobs/file_source.h"
#include "jobs/output_file.h"
#include "jobs/picture_file.h"
#include "jobs/temporary_records.h"
#include "picture/bmp_reader.h"
#include "picture/image_form.h"
#include "picture/picture_form.h"
#include "stream/picture_stream.h"
#include "stream/stream_encoder.h"
#include "stream/verification.h"
#include "stream/verification_alongside.h"

namespace tesmar {

namespace {

// Prints the stage header, reads the file back as stored and verifies it.
// Fails with Problem::qvzCannotOpen, verificationInputOutOfMemory (the file
// is kept) and the verification's failures.
void verifyOutput(const std::string& name, const SourceImage& image, Console& console) {
    console.write(msg::verifyingHeader);
    FileSource file;
    if (!file.open(name)) fail(Problem::qvzCannotOpen, name);
    const std::vector<uint8_t> bytes =
        file.readWhole(size_t(file.size()), Problem::verificationInputOutOfMemory, Problem::damagedQvz);
    file.close();
    verifyStream(bytes, image, console);
}

// Whether the file as stored holds the stream as written, read in pieces. A
// short read is Problem::damagedQvz, as when reading it back whole.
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
// encoder: what it verified must still be the file as stored
// (Problem::verifyError if not).
void finishVerificationAlongside(const std::string& name, VerificationAlongside& alongside, const SourceImage& image,
                                 Console& console) {
    console.write(msg::verifyingHeader);
    FileSource file;
    if (!file.open(name)) fail(Problem::qvzCannotOpen, name);
    alongside.finish(image, console);
    if (!storedAsWritten(file, alongside.written())) fail(Problem::verifyError);
}

// An input that cannot be opened has no signature to read: its message
// names the kind its name suggests.
Problem cannotOpenProblem(const std::string& inputName) {
    if (hasExtension(inputName, ".png")) return Problem::pngCannotOpen;
    if (hasExtension(inputName, ".gif")) return Problem::gifCannotOpen;
    return Problem::bmpCannotOpen;
}

PictureKind kindOf(const FileSource& input) {
    uint8_t head[pictureSignatureBytes];
    const size_t got = input.readAt(0, head, sizeof head);
    return pictureKindOf(std::span<const uint8_t>(head, got));
}

// The steps after the input's size and colours are known, in the order the
// BMP path has always taken them: the announcement, the existing output, the
// output opened, the header and palette, then (once the caller has the
// pixels) the pixels, the verification and "complete".
class Job {
public:
    Job(const std::string& outputName, CompressOptions options, bool overwriteExisting, FileTracker& tracker,
        Console& console)
        : outputName_(outputName),
          options_(options),
          overwriteExisting_(overwriteExisting),
          tracker_(tracker),
          console_(console) {}

    void start(const std::string& inputName, int width, int height, int colours) {
        console_.write(formatText("%s => %s  :   %d x %d   %d color", inputName.c_str(), outputName_.c_str(), width,
                                  height, colours));
        console_.write(formatSuffix(options_.version));
        if (canOpenForReading(outputName_)) {
            if (!overwriteExisting_) fail(Problem::qvzAlreadyExists, outputName_);
            ::unlink(outputName_.c_str());
        }
        int fd = ::open(outputName_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) fail(Problem::qvzCannotOpen, outputName_);
        output_.attach(fd);
        tracker_.outputOpened(fd, outputName_);
        if (verifiesAlongside(options_)) alongside_ = VerificationAlongside::start(output_);
        encoder_.emplace(alongside_ ? alongside_->sink() : output_, options_, console_);
        if (alongside_) encoder_->setStoreSizeListener([this](size_t nodes) { alongside_->storeSizeKnown(nodes); });
        width_ = width;
        height_ = height;
    }

    void writePalette(const PaletteTable& palette, int colours) {
        encoder_->writeHeaderAndPalette(width_, height_, colours, palette);
    }

    void finish(const SourceImage& image) {
        {
            TemporaryRecords records(tracker_);
            encoder_->writePixels(image, records);
        }
        if (alongside_) alongside_->streamComplete();
        output_.close();
        tracker_.outputClosed();
        if (alongside_ && alongside_->wentAhead()) {
            finishVerificationAlongside(outputName_, *alongside_, image, console_);
        } else if (!options_.skipVerification) {
            verifyOutput(outputName_, image, console_);
        }
        tracker_.outputCompleted();
        console_.write(msg::complete);
    }

private:
    const std::string& outputName_;
    const CompressOptions options_;  // as written: the version chosen for the image
    bool overwriteExisting_;
    FileTracker& tracker_;
    Console& console_;
    OutputFile output_;
    std::unique_ptr<VerificationAlongside> alongside_;  // before the encoder, which writes into its sink
    std::optional<StreamEncoder> encoder_;
    int width_ = 0;
    int height_ = 0;
};

// The BMP file is read in three steps between the job's, so that its
// messages and failures keep the order they have always had.
void compressBmp(FileSource& input, const std::string& inputName, Job& job) {
    const BmpInfo info = readBmpHeader(input);
    job.start(inputName, info.width, info.height, info.colours);
    const PaletteTable palette = readBmpPalette(input, info);
    job.writePalette(palette, info.colours);
    const PixelPlane plane = readBmpPixels(input, info);
    input.close();
    job.finish(SourceImage{plane, palette, info.colours});
}

// The 2.1 picture job: the same announcement (with the frame count), the
// same existing-output rule, the stream made and verified in memory, then
// written and compared with the file as stored.
void compressPicture(const Picture& picture, const std::string& inputName, const std::string& outputName,
                     const CompressOptions& options, bool overwriteExisting, FileTracker& tracker, Console& console) {
    console.write(formatText("%s => %s  :   %d x %d   %d color", inputName.c_str(), outputName.c_str(), picture.width,
                             picture.height, pictureColourCount(picture)));
    console.write(formatSuffix(FormatVersion::v2_1));
    if (picture.frames.size() > 1) console.write(formatText(msg::frameCountFormat, int(picture.frames.size())));
    if (canOpenForReading(outputName)) {
        if (!overwriteExisting) fail(Problem::qvzAlreadyExists, outputName);
        ::unlink(outputName.c_str());
    }
    int fd = ::open(outputName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) fail(Problem::qvzCannotOpen, outputName);
    OutputFile output;
    output.attach(fd);
    tracker.outputOpened(fd, outputName);
    const std::vector<uint8_t> stream = runStage(
        Problem::outOfMemory, [&] { return compressPictureStream(picture, options.skipVerification, console); });
    output.write(stream.data(), stream.size());
    output.close();
    tracker.outputClosed();
    if (!options.skipVerification) {
        FileSource file;
        if (!file.open(outputName)) fail(Problem::qvzCannotOpen, outputName);
        const std::vector<uint8_t> stored =
            file.readWhole(size_t(file.size()), Problem::verificationInputOutOfMemory, Problem::damagedQvz);
        if (stored != stream) fail(Problem::verifyError);
    }
    tracker.outputCompleted();
    console.write(msg::complete);
}

}  // namespace

void compressFile(const std::string& inputName, const std::string& outputName, const CompressOptions& requested,
                  bool overwriteExisting, FileTracker& tracker, Console& console) {
    FileSource input;
    if (!input.open(inputName)) fail(cannotOpenProblem(inputName), inputName);
    const PictureKind kind = kindOf(input);
    if (kind == PictureKind::bmp) {
        // A BMP file has no alpha table.
        Job job(outputName, optionsForImage(requested, {}), overwriteExisting, tracker, console);
        compressBmp(input, inputName, job);
        return;
    }
    // A PNG or GIF file is decoded whole before the job announces itself: its
    // failures come alone, like those of a BMP header.
    Picture picture = readPictureFile(input, kind);
    input.close();
    if (requested.stripMetadata) picture.metadata.clear();
    // Several frames, or 2.1 asked for: the whole picture, its metadata and
    // its kind in 2.1. Otherwise the one image, as before.
    if (picture.frames.size() > 1 || requested.version == FormatVersion::v2_1) {
        compressPicture(picture, inputName, outputName, requested, overwriteExisting, tracker, console);
        return;
    }
    Image image = runStage(Problem::outOfMemory, [&] { return singleImage(std::move(picture)); });
    const PixelPlane plane = takePlane(image);
    const PaletteTable palette = paletteOf(image);
    Job job(outputName, optionsForImage(requested, image.alpha), overwriteExisting, tracker, console);
    job.start(inputName, image.width, image.height, image.colours);
    job.writePalette(palette, image.colours);
    job.finish(SourceImage{plane, palette, image.colours, image.alpha});
}

}  // namespace tesmar
