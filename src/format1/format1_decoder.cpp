// The 1.x body: its sections in order, then the pixels by the path the stream allows.
#include "format1/format1_decoder.h"

#include "format1/format1_sections.h"
#include "format1/general_decoder.h"
#include "format1/palette_coding.h"
#include "format1/sixteen_colour_decoder.h"

namespace tesmar {

// Palette, weights, colour order and pixels come from one arithmetic decoder, so the reads must
// keep the order Format1Encoder writes in; a section skipped or swapped would put every later
// value out of step.
void decodeFormat1Body(BitReader& bits, ArithmeticDecoder& decoder, DecodedStream& stream, bool dedicatedPathAllowed,
                       const DecoderLimits& limits, Console& console) {
    const StreamHeader& header = stream.header;
    stream.palette = readPaletteSection(decoder, header.colours);
    stream.plane = PixelPlane(header.width, header.height);
    const LambdaTable weights = readWeights(decoder);
    if (hasColourOrder(header.version, header.colours)) stream.order = readColourOrder(decoder);

    // The dedicated path also takes bits and the whole of limits, and reports the path it took;
    // the general one leaves stream.pixelPath unchanged.
    if (header.colours == 16 && dedicatedPathAllowed) {
        stream.pixelPath =
            decodeSixteenColourPixels(bits, decoder, stream.plane, weights, header.version, console, limits);
    } else {
        decodePixelsGeneral(decoder, stream.plane, weights, header.version, header.colours, console,
                            limits.contextNodes);
    }
}

}  // namespace tesmar
