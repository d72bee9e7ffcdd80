/*
 * Rebuilds an image from one sequence of arithmetic-coded values: palette, optional alpha, used
 * colours with their weights, tile periods, pixels and a closing check. Each adaptively coded bit
 * is predicted by a model, decoded, then fed back to that model, so later predictions depend on
 * earlier bits and the reading order is fixed. The weights shape a colour tree, which the pixel
 * model uses together with the palette and the periods.
 */
#include "decompress/format2_decoder.h"

#include <algorithm>

#include "common/failure.h"
#include "model2/colour_tree.h"
#include "model2/image_check.h"
#include "model2/palette_model.h"
#include "model2/pixel_model.h"

namespace tesmar {

namespace {

// The caller must have begun a byte on the model first. Each of the eight bits is predicted before
// it is fed back, and value() then holds the finished byte.
uint8_t decodeByte(ArithmeticDecoder& decoder, model2::PaletteModel& model) {
    for (int i = 0; i < 8; ++i) model.update(decoder.decodeBinary(65536 - model.predict()));
    return uint8_t(model.value());
}

std::vector<uint8_t> decodePixels(ArithmeticDecoder& decoder, int width, int height, const uint8_t* paletteBgr,
                                  const model2::ColourTree& tree, model2::TilePeriods periods,
                                  const std::function<void(int)>& afterRow) {
    model2::PixelModel model(width, height, paletteBgr, tree, periods);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The number of bits varies per pixel, so the model itself tells when the pixel is
            // complete.
            model.beginPixel(x, y);
            while (!model.pixelDone()) model.update(decoder.decodeBinary(65536 - model.predict()));
            model.endPixel();
        }
        if (afterRow) afterRow(y);
    }
    return model.pixels();
}

}  // namespace

Format2Image decodeFormat2Body(ArithmeticDecoder& decoder, int width, int height,
                               const std::function<void(int)>& afterRow) {
    Format2Image image;
    image.width = width;
    image.height = height;
    // This one bit sizes every table below.
    image.colours = decoder.decodeUniform(2) != 0 ? 256 : 16;
    const size_t colours = size_t(image.colours);

    model2::PaletteModel palette;
    image.palette.assign(3 * colours, 0);
    for (size_t i = 0; i < 3 * colours; ++i) {
        // The model is handed the partly filled palette: entries before i are decoded, those from
        // i on are still 0.
        palette.beginPaletteByte(image.palette, i);
        image.palette[i] = decodeByte(decoder, palette);
    }
    if (decoder.decodeUniform(2) != 0) {
        image.alpha.assign(colours, 0);
        for (size_t k = 0; k < colours; ++k) {
            palette.beginAlphaByte(image.palette, image.alpha, k);
            image.alpha[k] = decodeByte(decoder, palette);
        }
    }

    std::vector<uint8_t> used(colours, 0);
    bool anyUsed = false;
    int previous = 1;
    for (size_t k = 0; k < colours; ++k) {
        // If no earlier colour was used, the last must be, so no bit is coded for it: with 16
        // colours and flags 0 to 14 clear, colour 15 is set without reading. At least one weight
        // is therefore set.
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
        // Unused colours keep weight 0 and read nothing, so previousClass is the class of the last
        // used colour.
        if (used[k] == 0) continue;
        weight[k] = 1;
        if (!weighted) continue;
        palette.beginClassByte(previousClass);
        // A decoded byte can reach 255; 200, for example, becomes 47, and the clamped value also
        // predicts the next class.
        const int q = std::min<int>(decodeByte(decoder, palette), 47);
        weight[k] = model2::classWeight(q);
        previousClass = q;
    }

    model2::TilePeriods periods;
    // Decoded values 0 to 255 become periods 1 to 256, never 0.
    periods.x = int(decoder.decodeUniform(256)) + 1;
    periods.y = int(decoder.decodeUniform(256)) + 1;

    const model2::ColourTree tree = model2::buildColourTree(image.palette.data(), weight);
    // A tree without nodes leaves nothing to choose, so no pixel bits are read, but progress is
    // still reported for every row.
    if (tree.nodes.empty()) {
        image.pixels.assign(size_t(width) * size_t(height), uint8_t(tree.singleColour));
        if (afterRow) {
            for (int y = 0; y < height; ++y) afterRow(y);
        }
    } else {
        image.pixels = decodePixels(decoder, width, height, image.palette.data(), tree, periods, afterRow);
    }
    // Any bit stream decodes to some image: only the check tells a cut or
    // damaged one from the image that was stored.
    if (model2::readImageCheck(decoder) != model2::imageCheck(image)) fail(Problem::damagedQvz);
    return image;
}

}  // namespace tesmar
