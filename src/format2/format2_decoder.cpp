// The 2.x body read in the order the encoder writes it (format2_encoder.cpp).
#include "format2/format2_decoder.h"

#include <algorithm>
#include <span>

#include "common/failure.h"
#include "format2/colour_tree.h"
#include "format2/image_check.h"
#include "format2/palette_model.h"
#include "format2/pixel_model.h"
#include "layout/stream_header.h"

namespace tesmar {

namespace {

uint8_t decodeByte(ArithmeticDecoder& decoder, format2::PaletteModel& model) {
    for (int i = 0; i < 8; ++i) model.update(decoder.decodeBinary(65536 - model.predict()));
    return uint8_t(model.value());
}

template <class Model>
std::vector<uint8_t> decodePixels(ArithmeticDecoder& decoder, int width, int height, const uint8_t* paletteBgr,
                                  const format2::ColourTree& tree, format2::TilePeriods periods,
                                  const std::function<void(int)>& afterRow) {
    Model model(width, height, paletteBgr, tree, periods);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            model.beginPixel(x, y);
            while (!model.pixelDone()) model.update(decoder.decodeBinary(65536 - model.predict()));
            model.endPixel();
        }
        if (afterRow) afterRow(y);
    }
    return model.pixels();
}

}  // namespace

int colourCountAhead(ByteFeed& stream) {
    BitReader bits(stream, sizeof qvzMagic);
    ArithmeticDecoder decoder(bits);
    readStreamHeader(decoder);
    return readColourCount(decoder);
}

void decodeFormat2Body(ArithmeticDecoder& decoder, DecodedStream& stream, const std::function<void(int)>& afterRow) {
    const int width = stream.header.width, height = stream.header.height;
    stream.header.colours = readColourCount(decoder);
    const size_t colours = size_t(stream.header.colours);
    const std::span<uint8_t> paletteBytes(stream.palette.data(), 3 * colours);

    format2::PaletteModel palette;
    for (size_t i = 0; i < 3 * colours; ++i) {
        palette.beginPaletteByte(paletteBytes, i);
        paletteBytes[i] = decodeByte(decoder, palette);
    }
    std::vector<uint8_t>& alpha = stream.alpha;
    if (decoder.decodeUniform(2) != 0) {
        alpha.assign(colours, 0);
        for (size_t k = 0; k < colours; ++k) {
            palette.beginAlphaByte(paletteBytes, alpha, k);
            alpha[k] = decodeByte(decoder, palette);
        }
    }

    std::vector<uint8_t> used(colours, 0);
    bool anyUsed = false;
    int previous = 1;
    for (size_t k = 0; k < colours; ++k) {
        if (k + 1 == colours && !anyUsed) {
            used[k] = 1;
            break;
        }
        const int bit = decoder.decodeBinary(65536 - palette.predictUsed(previous));
        palette.updateUsed(previous, bit);
        used[k] = uint8_t(bit);
        previous = bit;
        anyUsed = anyUsed || bit != 0;
    }

    std::vector<uint64_t> weight(colours, 0);
    const bool weighted = decoder.decodeUniform(2) != 0;
    int previousClass = 0;
    for (size_t k = 0; k < colours; ++k) {
        if (used[k] == 0) continue;
        weight[k] = 1;
        if (!weighted) continue;
        palette.beginClassByte(previousClass);
        const int q = std::min<int>(decodeByte(decoder, palette), format2::largestWeightClass);
        weight[k] = format2::classWeight(q);
        previousClass = q;
    }

    format2::TilePeriods periods;
    periods.x = int(decoder.decodeUniform(256)) + 1;
    periods.y = int(decoder.decodeUniform(256)) + 1;

    const bool byIndex = stream.header.version != FormatVersion::v2_0 && decoder.decodeUniform(2) != 0;
    const format2::ColourTree tree = format2::buildColourTree(stream.palette.data(), weight, byIndex);
    PixelPlane& plane = stream.plane;
    plane.width = width;
    plane.height = height;
    if (tree.nodes.empty()) {
        plane.pixels.assign(size_t(width) * size_t(height), uint8_t(tree.singleColour));
        if (afterRow) {
            for (int y = 0; y < height; ++y) afterRow(y);
        }
    } else {
        const auto decode = stream.header.version == FormatVersion::v2_0 ? decodePixels<format2::PixelModel20>
                                                                         : decodePixels<format2::PixelModel21>;
        plane.pixels = decode(decoder, width, height, stream.palette.data(), tree, periods, afterRow);
    }
    // Any bit stream decodes to some image: only the check tells a cut or
    // damaged one from the image that was stored.
    if (format2::readImageCheck(decoder) !=
        format2::imageCheck(paletteBytes, alpha, stream.header.colours, plane.pixels)) {
        fail(Problem::damagedQvz);
    }
}

}  // namespace tesmar
