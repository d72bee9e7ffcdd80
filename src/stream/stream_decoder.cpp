// decodeStream: header, announcement and the one dispatch on the format version.
#include "stream/stream_decoder.h"

#include <string>

#include "coding/arithmetic_coder.h"
#include "common/failure.h"
#include "format2/format2_decoder.h"
#include "format2/frame_layer.h"
#include "picture/image_form.h"
#include "picture/picture_form.h"

namespace tesmar {

namespace {

// decodeStream, telling how many bytes of data the decoding took.
DecodedStream decodeTaking(ByteFeed& data, const DecodeOptions& options, Console& console, size_t& bytesTaken) {
    for (size_t k = 0; k < 2; ++k) {
        const std::span<const uint8_t> from = data.bytesFrom(k);
        if (from.empty() || from[0] != qvzMagic[k]) fail(Problem::noQvzMagic);
    }
    return runStage(Problem::decoderOutOfMemory, [&] {
        BitReader bits(data, 2);
        ArithmeticDecoder decoder(bits);
        DecodedStream stream;
        stream.header = readStreamHeader(decoder);
        if (!headerHoldsColourCount(stream.header.version)) stream.header.colours = colourCountAhead(data);
        const StreamHeader& header = stream.header;
        if (options.announce) {
            console.write(formatText("%d x %d   %d color", header.width, header.height, header.colours));
            console.write(formatSuffix(header.version));
        }
        // The body of each format version: the decoder's one dispatch.
        switch (header.version) {
        case FormatVersion::v1_0:
        case FormatVersion::v1_1:
            decodeFormat1Body(bits, decoder, stream, options.dedicatedPathAllowed, options.limits, console);
            break;
        case FormatVersion::v2_0:
        case FormatVersion::v2_1:
            decodeFormat2Body(decoder, stream, [&](int y) { printRowProgress(console, y); });
            break;
        }
        bytesTaken = bits.bytesTaken();
        return stream;
    });
}

}  // namespace

DecodedStream decodeStream(ByteFeed& data, const DecodeOptions& options, Console& console) {
    size_t bytesTaken = 0;
    return decodeTaking(data, options, console, bytesTaken);
}

FileKind recordedKind(std::span<const uint8_t> data) {
    if (data.size() < 2 || data[0] != qvzMagic[0] || data[1] != qvzMagic[1]) return FileKind::bmp;
    try {
        SpanFeed feed(data);
        BitReader bits(feed, 2);
        ArithmeticDecoder decoder(bits);
        const StreamHeader header = readStreamHeader(decoder);
        return header.version == FormatVersion::v2_1 ? pictureKindAhead(decoder) : FileKind::bmp;
    } catch (const Failure&) {
        return FileKind::bmp;  // the expansion itself reports the damage
    }
}

DecodedStream decodeStream(std::span<const uint8_t> data, const DecodeOptions& options, Console& console) {
    SpanFeed feed(data);
    size_t bytesTaken = 0;
    DecodedStream stream = decodeTaking(feed, options, console, bytesTaken);
    // A few bytes after a stream are ignored, but a decoding that leaves
    // more than a sixteenth of its length unexplained read a stream that was
    // not written so: a damaged version marker (a 2.0 body taken for a 1.x
    // one, which has no check value) decodes into a wrong picture that way,
    // leaving 8 of 76 bytes for the smallest 2.0 file seen.
    if (data.size() - bytesTaken > bytesTaken / 16) fail(Problem::damagedQvz);
    return stream;
}

PixelPlane takePaletteIndexPlane(DecodedStream& stream) {
    PixelPlane plane = std::move(stream.plane);
    if (hasColourOrder(stream.header.version, stream.header.colours)) {
        // Coded numbers are 0..15; the mask only keeps a corrupt plane from
        // indexing past the order.
        for (uint8_t& pixel : plane.pixels) pixel = stream.order[pixel & 0x0F];
    }
    return plane;
}

Image imageOf(DecodedStream&& stream) {
    if (stream.picture) {
        if (stream.picture->frames.size() > 1) fail(Problem::unsupportedQvz);
        return singleImage(std::move(*stream.picture));
    }
    Image image = imageOf(takePaletteIndexPlane(stream), stream.palette, stream.header.colours);
    image.alpha = std::move(stream.alpha);
    return image;
}

Picture pictureOf(DecodedStream&& stream) {
    if (stream.picture) return std::move(*stream.picture);
    return pictureOf(imageOf(std::move(stream)), FileKind::bmp);
}

}  // namespace tesmar
