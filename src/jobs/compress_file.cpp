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
#include "jobs/left_out_report.h"
#include "jobs/output_file.h"
#include "jobs/picture_file.h"
#include "jobs/staged_output.h"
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

// Prints the stage header, reads the file back through the descriptor that
// wrote it and verifies it. Fails with verificationInputOutOfMemory and the
// verification's failures.
void verifyOutput(const FileSource& file, const SourceImage& image, Console& console) {
    console.write(msg::verifyingHeader);
    const std::vector<uint8_t> bytes =
        file.readWhole(size_t(file.size()), Problem::verificationInputOutOfMemory, Problem::damagedQvz);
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
void finishVerificationAlongside(const FileSource& file, VerificationAlongside& alongside, const SourceImage& image,
                                 Console& console) {
    console.write(msg::verifyingHeader);
    alongside.finish(image, console);
    if (!storedAsWritten(file, alongside.written())) fail(Problem::verifyError);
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
    Job(const std::string& outputName, CompressOptions options, RunOutputs& run, FileTracker& tracker, Console& console)
        : options_(options),
          output_(outputName, {Problem::qvzAlreadyExists, Problem::qvzCannotOpen}, run, tracker),
          outputName_(outputName),
          tracker_(tracker),
          console_(console) {}

    void start(const std::string& inputName, const struct stat& source, int width, int height, int colours) {
        console_.write(formatText("%s => %s  :   %d x %d   %d color", inputName.c_str(), outputName_.c_str(), width,
                                  height, colours));
        console_.write(formatSuffix(options_.version));
        output_.refuseExisting(inputName);
        output_.create();
        if (verifiesAlongside(options_)) alongside_ = VerificationAlongside::start(output_.file());
        encoder_.emplace(alongside_ ? alongside_->sink() : output_.file(), options_, console_);
        if (alongside_) encoder_->setStoreSizeListener([this](size_t nodes) { alongside_->storeSizeKnown(nodes); });
        inputName_ = inputName;
        source_ = source;
        width_ = width;
        height_ = height;
    }

    void writePalette(const PaletteTable& palette, int colours) {
        encoder_->writeHeaderAndPalette(width_, height_, colours, palette);
    }

    JobSizes finish(const SourceImage& image) {
        {
            TemporaryRecords records(tracker_);
            encoder_->writePixels(image, records);
        }
        if (alongside_) alongside_->streamComplete();
        output_.file().flushBuffer();
        try {
            verify(image);
        } catch (const Fault& fault) {
            // A complete stream that only could not be read back stays.
            if (failureEntry(fault.problem).cleanup == Cleanup::keepOutputs) output_.commit(inputName_, &source_);
            throw;
        }
        const uint64_t written = output_.commit(inputName_, &source_);
        console_.write(msg::complete);
        return {uint64_t(source_.st_size), written};
    }

private:
    void verify(const SourceImage& image) {
        FileSource written;
        if (!written.borrow(output_.file().fd())) fail(Problem::qvzCannotOpen, outputName_);
        if (alongside_ && alongside_->verified()) {
            finishVerificationAlongside(written, *alongside_, image, console_);
        } else if (!options_.skipVerification) {
            verifyOutput(written, image, console_);
        }
    }

    const CompressOptions options_;  // as written: the version chosen for the image
    StagedOutput output_;
    const std::string& outputName_;
    FileTracker& tracker_;
    Console& console_;
    std::unique_ptr<VerificationAlongside> alongside_;  // before the encoder, which writes into its sink
    std::optional<StreamEncoder> encoder_;
    std::string inputName_;
    struct stat source_ = {};
    int width_ = 0;
    int height_ = 0;
};

// The BMP file is read in three steps between the job's, so that its
// messages and failures keep the order they have always had.
JobSizes compressBmp(FileSource& input, const std::string& inputName, Job& job) {
    const BmpInfo info = readBmpHeader(input);
    job.start(inputName, input.status(), info.width, info.height, info.colours);
    const PaletteTable palette = readBmpPalette(input, info);
    job.writePalette(palette, info.colours);
    const PixelPlane plane = readBmpPixels(input, info);
    input.close();
    return job.finish(SourceImage{plane, palette, info.colours});
}

// The 2.1 picture job: the same announcement (with the frame count), the
// same staged output, the stream made and verified in memory, then written
// and compared with the file as stored.
JobSizes compressPicture(const Picture& picture, const std::string& inputName, const struct stat& source,
                         const std::string& outputName, const CompressOptions& options, RunOutputs& run,
                         FileTracker& tracker, Console& console) {
    announcePicture(picture, inputName, outputName, console);
    StagedOutput output(outputName, {Problem::qvzAlreadyExists, Problem::qvzCannotOpen}, run, tracker);
    output.refuseExisting(inputName);
    output.create();
    const std::vector<uint8_t> stream =
        runStage(Problem::outOfMemory, [&] { return compressPictureStream(picture, options, console); });
    output.file().write(stream.data(), stream.size());
    output.file().flushBuffer();
    if (!options.skipVerification) {
        FileSource written;
        if (!written.borrow(output.file().fd())) fail(Problem::qvzCannotOpen, outputName);
        const std::vector<uint8_t> stored =
            written.readWhole(size_t(written.size()), Problem::verificationInputOutOfMemory, Problem::damagedQvz);
        if (stored != stream) fail(Problem::verifyError);
    }
    const uint64_t size = output.commit(inputName, &source);
    console.write(msg::complete);
    return {uint64_t(source.st_size), size};
}

}  // namespace

bool codedAsPicture(const Picture& picture, const CompressOptions& options) {
    return picture.frames.size() > 1 || options.version == FormatVersion::v2_1;
}

void announcePicture(const Picture& picture, const std::string& inputName, const std::string& outputName,
                     Console& console) {
    console.write(formatText("%s => %s  :   %d x %d   %d color", inputName.c_str(), outputName.c_str(), picture.width,
                             picture.height, pictureColourCount(picture)));
    console.write(formatSuffix(FormatVersion::v2_1));
    if (picture.frames.size() > 1) console.write(formatText(msg::frameCountFormat, int(picture.frames.size())));
}

JobSizes compressFile(const std::string& inputName, const std::string& outputName, const CompressRequest& request,
                      RunOutputs& run, FileTracker& tracker, Console& console) {
    CompressOptions requested = request.options;
    FileSource input;
    if (!input.open(inputName)) fail(inputCannotOpen(inputName, false), inputName);
    const PictureKind kind = kindOf(input);
    if (kind == PictureKind::bmp) {
        // A BMP file has no alpha table.
        Job job(outputName, optionsForImage(requested, {}), run, tracker, console);
        return compressBmp(input, inputName, job);
    }
    // A PNG or GIF file is decoded whole before the job announces itself: its
    // failures come alone, like those of a BMP header.
    Picture picture = readPictureFile(input, kind, inputName);
    if (!request.versionChosen) requested.version = pictureDefaultVersion;
    const struct stat source = input.status();
    input.close();
    if (requested.stripMetadata) picture.metadata.clear();
    if (codedAsPicture(picture, requested)) {
        return compressPicture(picture, inputName, source, outputName, requested, run, tracker, console);
    }
    const BeyondImage beyond = beyondImage(picture);
    Image image = runStage(Problem::outOfMemory, [&] { return singleImage(std::move(picture)); });
    const PixelPlane plane = takePlane(image);
    const PaletteTable palette = paletteOf(image);
    const CompressOptions options = optionsForImage(requested, image.alpha);
    Job job(outputName, options, run, tracker, console);
    job.start(inputName, source, image.width, image.height, image.colours);
    if (const std::string line = notKeptLine(beyond, options.version); !line.empty()) console.write(line);
    job.writePalette(palette, image.colours);
    return job.finish(SourceImage{plane, palette, image.colours, image.alpha});
}

}  // namespace tesmar
