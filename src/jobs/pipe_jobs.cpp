/*
 * Runs a compression or expansion wholly in memory: one descriptor is drained into a vector, and
 * the finished result goes to another. Compression branches on the input's signature: a PNG or GIF
 * may be coded as a picture and return early, while the others are reduced to a single image and
 * share the path that BMP input takes. Both directions return the input and output sizes in bytes.
 */
#include "jobs/pipe_jobs.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include "common/failure.h"
#include "common/messages.h"
#include "jobs/left_out_report.h"
#include "jobs/output_file.h"
#include "picture/image_form.h"
#include "picture/picture_form.h"
#include "picture/picture_io.h"
#include "stream/compress_image.h"
#include "stream/picture_stream.h"

namespace tesmar {

std::vector<uint8_t> readAllFrom(int fd, size_t limit) {
    std::vector<uint8_t> bytes;
    uint8_t buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(Problem::stdinCannotRead);
        if (n == 0) return bytes;
        // Checked before the append, so bytes never grows past limit: with a limit of 100000,
        // reads of 65536 and 34464 are accepted and one more byte fails.
        if (bytes.size() + size_t(n) > limit) fail(Problem::tooLargeInput);
        runStage(Problem::outOfMemory, [&] { bytes.insert(bytes.end(), buffer, buffer + n); });
    }
}

JobSizes compressToDescriptor(const std::vector<uint8_t>& input, const std::string& inputName,
                              const std::string& outputName, const CompressRequest& request, int outputFd,
                              Console& console) {
    // The count given to first() must lie within the span, so an input shorter than a signature is
    // passed at its own length.
    const PictureKind kind = pictureKindOf(std::span(input).first(std::min(input.size(), pictureSignatureBytes)));
    CompressOptions requested = request.options;
    // A chosen version stands; otherwise PNG and GIF input takes the picture default, while BMP
    // input keeps the version already in the request's options.
    if (kind != PictureKind::bmp && !request.versionChosen) requested.version = pictureDefaultVersion;
    Image image;
    BeyondImage beyond;
    try {
        if (kind != PictureKind::bmp) {
            Picture picture = kind == PictureKind::png ? readPngPicture(input) : readGifPicture(input);
            if (requested.stripMetadata) picture.metadata.clear();
            if (codedAsPicture(picture, requested)) {
                announcePicture(picture, inputName, outputName, console);
                const std::vector<uint8_t> stream =
                    runStage(Problem::outOfMemory, [&] { return compressPictureStream(picture, requested, console); });
                if (!writeAll(outputFd, stream.data(), stream.size())) fail(Problem::diskFull);
                console.write(msg::complete);
                return {input.size(), stream.size()};
            }
            // Must come before the next line, which moves picture away; the report of what is not
            // kept needs beyond later.
            beyond = beyondImage(picture);
            image = runStage(Problem::outOfMemory, [&] { return singleImage(std::move(picture)); });
        } else {
            image = readImage(input);
        }
    } catch (Failure& fault) {
        fault.message = msg::aboutFile(inputName, fault.message);
        throw;
    }
    // Settled only after decoding because it depends on the image's alpha; the suffix, the
    // not-kept line and the compression all use this result.
    const CompressOptions options = optionsForImage(requested, image.alpha);
    console.write(formatText("%s => %s  :   %d x %d   %d color", inputName.c_str(), outputName.c_str(), image.width,
                             image.height, image.colours));
    console.write(formatSuffix(options.version));
    if (const std::string line = notKeptLine(beyond, options.version); !line.empty()) console.write(line);
    const PixelPlane plane = takePlane(image);
    const PaletteTable palette = paletteOf(image);
    const std::vector<uint8_t> stream =
        compressImage(SourceImage{plane, palette, image.colours, image.alpha}, options, console);
    if (!writeAll(outputFd, stream.data(), stream.size())) fail(Problem::diskFull);
    console.write(msg::complete);
    return {input.size(), stream.size()};
}

JobSizes decompressToDescriptor(const std::vector<uint8_t>& qvz, const std::string& inputName,
                                const std::string& outputName, FileKind kind, const DecodeOptions& options,
                                int outputFd, Console& console) {
    console.write(msg::expansionAnnouncement(inputName, outputName));
    // The complete file is built before the first write, so a failure while decoding leaves
    // outputFd untouched.
    const std::vector<uint8_t> bytes = decompressTo(kind, qvz, options, console);
    if (!writeAll(outputFd, bytes.data(), bytes.size())) fail(Problem::diskFull);
    console.write(msg::complete);
    return {qvz.size(), bytes.size()};
}

}  // namespace tesmar
