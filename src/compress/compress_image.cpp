// The library's compression job: the stream encoder on memory, then the verification.
#include "compress/compress_image.h"

#include "common/byte_sink.h"
#include "common/messages.h"
#include "compress/pixel_records.h"
#include "compress/stream_encoder.h"
#include "compress/verification.h"

namespace tesmar {

// Settles the options from the request and the image's alpha, encodes into a memory sink, then has
// the finished bytes verified against the same source image unless the options skip that, and only
// afterwards moves them out to the caller.
std::vector<uint8_t> compressImage(const SourceImage& image, const CompressOptions& requested, Console& console) {
    const CompressOptions options = optionsForImage(requested, image.alpha);
    MemorySink output;
    MemoryRecords records;
    encodeStream(output, image, options, records, console);
    if (!options.skipVerification) {
        console.write(msg::verifyingHeader);
        verifyStream(output.bytes, image, console);
    }
    return std::move(output.bytes);
}

}  // namespace tesmar
