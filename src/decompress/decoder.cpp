#include "decompress/decoder.h"

#include <new>
#include <string>

#include "bitmap/bmp_writer.h"
#include "coding/arithmetic_coder.h"
#include "common/failure.h"
#include "common/messages.h"
#include "decompress/general_decoder.h"
#include "decompress/sixteen_colour_decoder.h"
#include "format/palette_coding.h"

namespace tesmar {

DecodedStream decodeStream(const uint8_t* data, size_t size, DecoderMode mode, Console& console,
                           const DecoderLimits& limits) {
    if (size < 2 || data[0] != qvzMagic[0] || data[1] != qvzMagic[1]) fail(std::string(msg::invalidQvz), 2);
    BitReader bits(data, size, 2);
    ArithmeticDecoder decoder(bits);
    DecodedStream stream;
    stream.header = readStreamHeader(decoder);
    const StreamHeader& header = stream.header;
    if (mode != DecoderMode::verification) {
        console.write(formatText("%d x %d   %d color", header.width, header.height, header.colours));
        console.write(msg::formatSuffix(header.version == FormatVersion::v1_0));
    }
    stream.palette = readPaletteSection(decoder, header.colours);
    try {
        stream.plane = PixelPlane(header.width, header.height);
    } catch (const std::bad_alloc&) {
        fail(std::string(msg::outOfMemory), 4);
    }
    const LambdaTable weights = readWeights(decoder);
    stream.renumbered = header.version == FormatVersion::v1_1 && header.colours == 16;
    if (stream.renumbered) stream.order = readColourOrder(decoder);

    if (header.colours == 16 && mode == DecoderMode::normal) {
        stream.pixelPath = decodeSixteenColourPixels(bits, decoder, stream.plane, weights, header.version, console,
                                                     limits);
    } else {
        decodePixelsGeneral(decoder, stream.plane, weights, header.version, header.colours, console,
                            limits.contextNodes);
    }
    return stream;
}

DecodedImage decode(const uint8_t* data, size_t size, DecoderMode mode, Console& console) {
    const DecodedStream stream = decodeStream(data, size, mode, console);
    const int colours = stream.header.colours;
    DecodedImage image;
    if (mode == DecoderMode::verification) {
        const size_t paletteBytes = size_t(3 * colours);
        try {
            image.bytes.reserve(paletteBytes + stream.plane.pixels.size());
        } catch (const std::bad_alloc&) {
            fail(std::string(msg::outOfMemory), 4);
        }
        image.bytes.assign(stream.palette.begin(), stream.palette.begin() + long(paletteBytes));
        image.bytes.insert(image.bytes.end(), stream.plane.pixels.begin(), stream.plane.pixels.end());
        image.headerSize = paletteBytes;
        image.pixelSize = stream.plane.pixels.size();
        return image;
    }
    BmpImage bmp = buildBmpImage(stream.plane, colours, stream.palette, stream.renumbered ? &stream.order : nullptr);
    image.bytes = std::move(bmp.bytes);
    image.headerSize = bmp.headerSize;
    image.pixelSize = bmp.pixelSize;
    return image;
}

}  // namespace tesmar
