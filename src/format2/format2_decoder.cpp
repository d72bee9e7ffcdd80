// The 2.x body read in the order the encoder writes it (format2_encoder.cpp).
#include "format2/format2_decoder.h"

#include <algorithm>
#include <span>
#include <type_traits>

#include "common/failure.h"
#include "format2/colour_tree.h"
#include "format2/frame_layer.h"
#include "format2/image_check.h"
#include "format2/palette_model.h"
#include "format2/pixel_model.h"
#include "layout/stream_header.h"

namespace tesmar {

namespace {

// Reads eight decisions, most significant bit first, as encodeByte wrote them. A begin call on the
// model must come first to set its context. decodeBinary takes the share of a zero on 16 bits, so
// predict() = 16384 for a one is passed as 49152. Each bit has to reach update before the next
// predict, or the two sides drift apart.
uint8_t decodeByte(ArithmeticDecoder& decoder, format2::PaletteModel& model) {
    for (int i = 0; i < 8; ++i) model.update(decoder.decodeBinary(65536 - model.predict()));
    return uint8_t(model.value());
}

// Codes each pixel as a walk down the colour tree; the model itself tells when a colour is
// reached, so the number of decisions varies by pixel. reference may be null except for
// PixelModel21Frames, which dereferences it.
template <class Model>
std::vector<uint8_t> decodePixels(ArithmeticDecoder& decoder, int width, int height, const uint8_t* paletteBgr,
                                  const format2::ColourTree& tree, format2::TilePeriods periods,
                                  const format2::FrameReference* reference, const RowDecoded& afterRow) {
    Model model(width, height, paletteBgr, tree, periods);
    if constexpr (std::is_same_v<Model, format2::PixelModel21Frames>) model.setReference(*reference);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            model.beginPixel(x, y);
            while (!model.pixelDone()) model.update(decoder.decodeBinary(65536 - model.predict()));
            model.endPixel();
        }
        if (afterRow) afterRow(y, model.pixels());
    }
    return model.pixels();
}

}  // namespace

int colourCountAhead(ByteFeed& stream) {
    BitReader bits(stream, sizeof qvzMagic);
    ArithmeticDecoder decoder(bits);
    // The header's values are dropped here, but its symbols must still be decoded: an arithmetic
    // decoder reaches the colour count only by passing through everything coded before it.
    readStreamHeader(decoder);
    return readColourCount(decoder);
}

void decodeFormat2Palette(ArithmeticDecoder& decoder, format2::PaletteModel& palette, std::span<uint8_t> paletteBytes,
                          std::vector<uint8_t>& alpha) {
    const size_t colours = paletteBytes.size() / 3;
    // Bytes from i on are not decoded yet, while the encoder passes the finished palette: the
    // prediction for byte i may depend only on the bytes before it.
    for (size_t i = 0; i < 3 * colours; ++i) {
        palette.beginPaletteByte(paletteBytes, i);
        paletteBytes[i] = decodeByte(decoder, palette);
    }
    alpha.clear();
    // Without the flag alpha stays empty, which stands for an image without transparency.
    if (decoder.decodeUniform(2) != 0) {
        alpha.assign(colours, 0);
        for (size_t k = 0; k < colours; ++k) {
            palette.beginAlphaByte(paletteBytes, alpha, k);
            alpha[k] = decodeByte(decoder, palette);
        }
    }
}

std::vector<uint8_t> decodeFormat2Plane(ArithmeticDecoder& decoder, format2::PaletteModel& palette,
                                        FormatVersion version, int width, int height,
                                        std::span<const uint8_t> paletteBytes, std::span<const uint8_t> alpha,
                                        const format2::FrameReference* reference, const RowDecoded& afterRow) {
    const size_t colours = paletteBytes.size() / 3;
    std::vector<uint8_t> used(colours, 0);
    bool anyUsed = false;
    for (size_t k = 0; k < colours; ++k) {
        // A plane has at least one pixel, so if no earlier entry is used the last one must be, and
        // the encoder sends no flag for it. With 4 colours and flags 0, 0, 0 read, used[3] becomes
        // 1 without a decision; with 1 colour no flag is read at all.
        if (k + 1 == colours && !anyUsed) {
            used[k] = 1;
            break;
        }
        palette.beginUsed(paletteBytes, used, k);
        const int bit = decoder.decodeBinary(65536 - palette.predictUsed());
        palette.updateUsed(bit);
        used[k] = uint8_t(bit);
        anyUsed = anyUsed || bit != 0;
    }

    std::vector<uint64_t> weight(colours, 0);
    const bool weighted = decoder.decodeUniform(2) != 0;
    int previousClass = 0;
    for (size_t k = 0; k < colours; ++k) {
        if (used[k] == 0) continue;
        weight[k] = 1;
        if (!weighted) continue;
        // The context is the class of the last used colour, since unused ones are skipped above;
        // the first starts from 0.
        palette.beginClassByte(previousClass);
        // A byte can hold up to 255, so a damaged stream could name a class beyond the largest;
        // the clamp keeps classWeight within its range.
        const int q = std::min<int>(decodeByte(decoder, palette), format2::largestWeightClass);
        weight[k] = format2::classWeight(q);
        previousClass = q;
    }

    format2::TilePeriods periods;
    // Sent less one: the symbols 0..255 give periods of 1..256, where 1 means none.
    periods.x = int(decoder.decodeUniform(256)) + 1;
    periods.y = int(decoder.decodeUniform(256)) + 1;

    // 2.0 streams hold no such flag. The version test must come first, as reading a symbol there
    // would shift all that follows.
    const bool byIndex = version != FormatVersion::v2_0 && decoder.decodeUniform(2) != 0;
    const format2::ColourTree tree = format2::buildColourTree(paletteBytes.data(), weight, byIndex);
    std::vector<uint8_t> pixels;
    // With a single used colour no pixel decisions were coded, so the plane is filled at once and
    // the rows are still reported one by one.
    if (tree.nodes.empty()) {
        pixels.assign(size_t(width) * size_t(height), uint8_t(tree.singleColour));
        if (afterRow) {
            for (int y = 0; y < height; ++y) afterRow(y, pixels);
        }
    } else {
        const auto decode = version == FormatVersion::v2_0 ? decodePixels<format2::PixelModel20>
                            : reference == nullptr         ? decodePixels<format2::PixelModel21>
                                                           : decodePixels<format2::PixelModel21Frames>;
        pixels = decode(decoder, width, height, paletteBytes.data(), tree, periods, reference, afterRow);
    }
    // Any bit stream decodes to some image: only the check tells a cut or
    // damaged one from the image that was stored.
    if (format2::readImageCheck(decoder) != format2::imageCheck(paletteBytes, alpha, int(colours), pixels)) {
        fail(Problem::damagedQvz);
    }
    return pixels;
}

void decodeFormat2Body(ArithmeticDecoder& decoder, DecodedStream& stream, const std::function<void(int)>& afterRow) {
    const int width = stream.header.width, height = stream.header.height;
    stream.header.colours = readColourCount(decoder);
    const FormatVersion version = stream.header.version;
    if (version != FormatVersion::v2_0 && decoder.decodeUniform(2) != 0) {
        decodeFormat21Picture(decoder, stream);
        return;
    }
    const size_t colours = size_t(stream.header.colours);
    const std::span<uint8_t> paletteBytes(stream.palette.data(), 3 * colours);
    // One model serves the palette, alpha, used flags and classes, as in the encoder. What it has
    // learnt carries over from the palette to the plane, so a fresh one in between would break the
    // decoding.
    format2::PaletteModel palette(version);
    decodeFormat2Palette(decoder, palette, paletteBytes, stream.alpha);
    stream.plane.width = width;
    stream.plane.height = height;
    RowDecoded rowDone;
    // Left empty when the caller wants no progress, so that the row loops skip the call.
    if (afterRow) rowDone = [&](int y, const std::vector<uint8_t>&) { afterRow(y); };
    stream.plane.pixels =
        decodeFormat2Plane(decoder, palette, version, width, height, paletteBytes, stream.alpha, nullptr, rowDone);
}

}  // namespace tesmar
