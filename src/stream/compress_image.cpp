// The library's compression job: the stream encoder on memory, and the
// verification after it or alongside it.
#include "stream/compress_image.h"

#include "common/byte_sink.h"
#include "common/messages.h"
#include "layout/pixel_records.h"
#include "stream/stream_encoder.h"
#include "stream/verification.h"
#include "stream/verification_alongside.h"

namespace tesmar {

// Encodes the image into memory, with a verifier fed through its own sink when the options call
// for one. The order is fixed: encode, tell the verifier the stream is complete, then ask for its
// verdict.
std::vector<uint8_t> compressImage(const SourceImage& image, const CompressOptions& requested, Console& console) {
    const CompressOptions options = optionsForImage(requested, image.alpha);
    MemorySink output;
    MemoryRecords records;
    std::unique_ptr<VerificationAlongside> alongside;
    if (verifiesAlongside(options)) alongside = VerificationAlongside::start(output);
    StoreSizeListener storeSized;
    if (alongside) storeSized = [&](size_t nodes) { alongside->storeSizeKnown(nodes); };
    encodeStream(alongside ? alongside->sink() : output, image, options, records, console, storeSized);
    if (alongside) alongside->streamComplete();
    if (!options.skipVerification) {
        console.write(msg::verifyingHeader);
        if (alongside && alongside->verified()) {
            alongside->finish(image, console);
        } else {
            // Reached without a verifier alongside, or when it reports the stream as not verified:
            // the finished bytes are then checked here.
            verifyStream(output.bytes, image, console);
        }
    }
    // A member is not moved implicitly on return; without std::move the whole stream would be
    // copied.
    return std::move(output.bytes);
}

}  // namespace tesmar
