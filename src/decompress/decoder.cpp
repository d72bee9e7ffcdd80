#include "decompress/decoder.h"

#include <new>
#include <string>

#include "bitmap/bmp_writer.h"
#include "coding/arithmetic_coder.h"
#include "common/failure.h"
#include "common/messages.h"
#include "decompress/general_decoder.h"
#include "format/palette_coding.h"
#include "format/stream_layout.h"

namespace tesmar {

DecodedImage decode(const uint8_t* data, size_t size, DecoderMode mode, Console& console) {
    if (size < 2 || data[0] != qvzMagic[0] || data[1] != qvzMagic[1]) fail(std::string(msg::invalidQvz), 2);
    BitReader bits(data, size, 2);
    ArithmeticDecoder decoder(bits);
    const StreamHeader header = readStreamHeader(decoder);
    if (mode != DecoderMode::verification) {
        console.write(formatText("%d x %d   %d color", header.width, header.height, header.colours));
        console.write(msg::formatSuffix(header.version == FormatVersion::v1_0));
    }
    const PaletteTable palette = readPaletteSection(decoder, header.colours);
    PixelPlane plane;
    try {
        plane = PixelPlane(header.width, header.height);
    } catch (const std::bad_alloc&) {
        fail(std::string(msg::outOfMemory), 4);
    }
    const LambdaTable weights = readWeights(decoder);
    const bool renumbered = header.version == FormatVersion::v1_1 && header.colours == 16;
    ColourOrder order{};
    if (renumbered) order = readColourOrder(decoder);

    decodePixelsGeneral(decoder, plane, weights, header.version, header.colours, console);

    DecodedImage image;
    if (mode == DecoderMode::verification) {
        const size_t paletteBytes = size_t(3 * header.colours);
        try {
            image.bytes.reserve(paletteBytes + plane.pixels.size());
        } catch (const std::bad_alloc&) {
            fail(std::string(msg::outOfMemory), 4);
        }
        image.bytes.assign(palette.begin(), palette.begin() + long(paletteBytes));
        image.bytes.insert(image.bytes.end(), plane.pixels.begin(), plane.pixels.end());
        image.headerSize = paletteBytes;
        image.pixelSize = plane.pixels.size();
        return image;
    }
    BmpImage bmp = buildBmpImage(plane, header.colours, palette, renumbered ? &order : nullptr);
    image.bytes = std::move(bmp.bytes);
    image.headerSize = bmp.headerSize;
    image.pixelSize = bmp.pixelSize;
    return image;
}

}  // namespace tesmar
