// Reading a PNG or GIF input file into memory for its reader.
#include "jobs/picture_file.h"

#include <vector>

#include "common/failure.h"
#include "common/messages.h"

namespace tesmar {

Picture readPictureFile(const FileSource& file, PictureKind kind, const std::string& name) {
    const bool png = kind == PictureKind::png;
    try {
        if (file.size() > largestPictureFile) fail(png ? Problem::tooLargePng : Problem::tooLargeGif);
        return runStage(Problem::outOfMemory, [&] {
            // A file that shrank since it was opened reads as truncated.
            const std::vector<uint8_t> bytes = file.readWhole(size_t(largestPictureFile), Problem::outOfMemory,
                                                              png ? Problem::invalidPng : Problem::invalidGif);
            return png ? readPngPicture(bytes) : readGifPicture(bytes);
        });
    } catch (Fault& fault) {
        // These failures come before the job's line: the message names the file.
        fault.message = msg::aboutFile(name, fault.message);
        throw;
    }
}

}  // namespace tesmar
