// The 2.1 picture stream on memory, and its check by decoding it.
#include "stream/picture_stream.h"

#include "coding/arithmetic_coder.h"
#include "common/byte_sink.h"
#include "common/failure.h"
#include "common/messages.h"
#include "format2/frame_layer.h"
#include "layout/stream_header.h"
#include "picture/picture_form.h"
#include "stream/stream_decoder.h"

namespace tesmar {

std::vector<uint8_t> compressPictureStream(const Picture& picture, bool skipVerification, Console& console) {
    MemorySink output;
    ArithmeticEncoder coder(output);
    writeStreamStart(output, coder,
                     StreamHeader{picture.width, picture.height, FormatVersion::v2_1, pictureColourCount(picture)});
    console.write(msg::firstEncodingHeader);
    encodeFormat21Picture(coder, picture);
    coder.finish();
    if (!skipVerification) {
        console.write(msg::verifyingHeader);
        DecodeOptions options;
        options.announce = false;
        DecodedStream decoded = decodeStream(output.bytes, options, console);
        if (!decoded.picture || *decoded.picture != picture) fail(Problem::verifyError);
    }
    return std::move(output.bytes);
}

}  // namespace tesmar
