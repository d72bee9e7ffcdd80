// The 2.1 picture stream on memory, and its check by decoding it.
#include "stream/picture_stream.h"

#include <memory>
#include <optional>

#include "coding/arithmetic_coder.h"
#include "coding/byte_feed.h"
#include "common/byte_sink.h"
#include "common/failure.h"
#include "common/messages.h"
#include "format2/frame_layer.h"
#include "layout/format_version.h"
#include "layout/stream_header.h"
#include "picture/picture_form.h"
#include "stream/stream_decoder.h"
#include "stream/verification.h"
#include "stream/verification_alongside.h"

namespace tesmar {

std::vector<uint8_t> compressPictureStream(const Picture& source, const CompressOptions& options, Console& console) {
    // The stream keeps an alpha table of 255 only as none, as for single
    // images: such a picture (built by hand; the readers never give one) is
    // coded, and verified, as the picture without it.
    std::optional<Picture> opaque;
    if (!source.alpha.empty() && !hasTransparency(source.alpha)) {
        opaque = source;
        opaque->alpha.clear();
    }
    const Picture& picture = opaque ? *opaque : source;
    MemorySink output;
    std::unique_ptr<VerificationAlongside> alongside;
    if (verifiesAlongside(options)) alongside = VerificationAlongside::start(output);
    if (alongside) alongside->goAhead(true);
    ByteSink& sink = alongside ? alongside->sink() : static_cast<ByteSink&>(output);
    ArithmeticEncoder coder(sink);
    writeStreamStart(sink, coder,
                     StreamHeader{picture.width, picture.height, FormatVersion::v2_1, pictureColourCount(picture)});
    console.write(msg::firstEncodingHeader);
    encodeFormat21Picture(coder, picture);
    coder.finish();
    if (alongside) alongside->streamComplete();
    if (!options.skipVerification) {
        console.write(msg::verifyingHeader);
        std::optional<DecodedStream> decoded;
        if (alongside && alongside->verified()) decoded = alongside->takeDecoded(console);
        if (!decoded) {
            SpanFeed feed(output.bytes);
            decoded = decodeForVerification(feed, console);
        }
        if (!decoded->picture || *decoded->picture != picture) fail(Problem::verifyError);
    }
    return std::move(output.bytes);
}

}  // namespace tesmar
