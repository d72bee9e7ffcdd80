// decodeStream: header, announcement and the one dispatch on the format version.
#include "decompress/decoder.h"

#include <algorithm>
#include <string>

#include "coding/arithmetic_coder.h"
#include "common/failure.h"
#include "decompress/format2_decoder.h"
#include "decompress/general_decoder.h"
#include "decompress/sixteen_colour_decoder.h"
#include "format/palette_coding.h"

namespace tesmar {

namespace {

// The body of a format 1.0 or 1.1 stream after the header.
void decodeFormatOneBody(BitReader& bits, ArithmeticDecoder& decoder, DecodedStream& stream,
                         const DecodeOptions& options, Console& console) {
    const StreamHeader& header = stream.header;
    // All sections come from one arithmetic decoder, so palette, weights, colour order and pixels
    // must be read in exactly this order; skipping or swapping one would shift everything after
    // it.
    stream.palette = readPaletteSection(decoder, header.colours);
    stream.plane = PixelPlane(header.width, header.height);
    const LambdaTable weights = readWeights(decoder);
    if (hasColourOrder(header.version, header.colours)) stream.order = readColourOrder(decoder);

    // The dedicated path also takes the bit reader because it can run out of nodes; it then
    // rewinds both reader and decoder to the first pixel and restarts on the general path, and its
    // return value records which happened. The general branch leaves pixelPath at its default.
    if (header.colours == 16 && options.dedicatedPathAllowed) {
        stream.pixelPath = decodeSixteenColourPixels(bits, decoder, stream.plane, weights, header.version, console,
                                                     options.limits);
    } else {
        decodePixelsGeneral(decoder, stream.plane, weights, header.version, header.colours, console,
                            options.limits.contextNodes);
    }
}

// The body of a format 2.0 stream after the version marker.
void decodeFormatTwoBody(ArithmeticDecoder& decoder, DecodedStream& stream, Console& console) {
    const StreamHeader& header = stream.header;
    Format2Image image = decodeFormat2Body(decoder, header.width, header.height,
                                           [&](int y) { printRowProgress(console, y); });
    // Only 3 bytes per colour are copied, 48 or 768; with 16 colours the rest of the table keeps
    // its initial values.
    std::copy(image.palette.begin(), image.palette.end(), stream.palette.begin());
    stream.alpha = std::move(image.alpha);
    // The plane's fields are set directly so that the decoded pixels can be moved in without
    // allocating a plane first.
    stream.plane.width = header.width;
    stream.plane.height = header.height;
    stream.plane.pixels = std::move(image.pixels);
}

}  // namespace

DecodedStream decodeStream(ByteFeed& data, const DecodeOptions& options, Console& console) {
    // The magic is tested one byte at a time, before any decoder exists. A feed that ends here
    // fails just like one with a wrong byte.
    for (size_t k = 0; k < 2; ++k) {
        const std::span<const uint8_t> from = data.bytesFrom(k);
        if (from.empty() || from[0] != qvzMagic[k]) fail(Problem::noQvzMagic);
    }
    return runStage(Problem::decoderOutOfMemory, [&] {
        // Reading starts at byte 2, just past the magic. The decoder reads through bits, so bits
        // must be declared first and outlive it.
        BitReader bits(data, 2);
        ArithmeticDecoder decoder(bits);
        DecodedStream stream;
        stream.header = readStreamHeader(decoder);
        // Here the count is coded in the body, but the announcement below needs it already, so it
        // is taken from the data ahead of the decoder, which still decodes it again in the body.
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
            decodeFormatOneBody(bits, decoder, stream, options, console);
            break;
        case FormatVersion::v2_0:
            decodeFormatTwoBody(decoder, stream, console);
            break;
        }
        return stream;
    });
}

DecodedStream decodeStream(std::span<const uint8_t> data, const DecodeOptions& options, Console& console) {
    SpanFeed feed(data);
    return decodeStream(feed, options, console);
}

PixelPlane takePaletteIndexPlane(DecodedStream& stream) {
    // The pixels are moved out, so a second call on the same stream finds none.
    PixelPlane plane = std::move(stream.plane);
    // Without a colour order the coded numbers already are palette indices and pass unchanged.
    if (hasColourOrder(stream.header.version, stream.header.colours)) {
        // Coded numbers are 0..15; the mask only keeps a corrupt plane from
        // indexing past the order.
        for (uint8_t& pixel : plane.pixels) pixel = stream.order[pixel & 0x0F];
    }
    return plane;
}

}  // namespace tesmar
