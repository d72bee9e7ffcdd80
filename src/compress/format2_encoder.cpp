/*
 * Turns an indexed image into one run of coded decisions: palette, alpha, used flags, tree
 * weights, tile periods, pixels, then a check value. Each adaptive decision is coded from the
 * model's current prediction, and only then is the model updated with it, so a decoder can repeat
 * the same steps. One palette model serves all the sections before the tile periods and carries
 * its state between them, so their order is part of the format. The weights and periods must
 * precede the pixels, whose tree and model are built from them.
 */
#include "compress/format2_encoder.h"

#include <algorithm>
#include <stdexcept>

#include "compress/format2_analysis.h"
#include "model2/colour_tree.h"
#include "model2/image_check.h"
#include "model2/palette_model.h"
#include "model2/pixel_model.h"

namespace tesmar {

namespace {

// Codes the low eight bits of value, highest first. The caller must first tell the model which
// byte is coming through one of its begin calls.
void encodeByte(ArithmeticEncoder& encoder, model2::PaletteModel& model, int value) {
    for (int i = 7; i >= 0; --i) {
        const int bit = (value >> i) & 1;
        encoder.encodeBinary(bit, 65536 - model.predict());
        model.update(bit);
    }
}

void encodePixels(ArithmeticEncoder& encoder, const Format2Image& image, const model2::ColourTree& tree,
                  model2::TilePeriods periods, const std::function<void(int)>& afterRow) {
    model2::PixelModel model(image.width, image.height, image.palette.data(), tree, periods);
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* row = &image.pixels[size_t(y) * size_t(image.width)];
        for (int x = 0; x < image.width; ++x) {
            model.beginPixel(x, y);
            const uint32_t path = tree.colourPath[row[x]];
            // The path is read from bit 15 down, and the model decides when the colour is settled,
            // so no path length is needed: a path of 0xA000 yields 1, 0, 1 if three decisions are
            // enough.
            for (int d = 0; !model.pixelDone(); ++d) {
                const int bit = int(path >> (15 - d)) & 1;
                encoder.encodeBinary(bit, 65536 - model.predict());
                model.update(bit);
            }
            model.endPixel();
        }
        if (afterRow) afterRow(y);
    }
}

}  // namespace

void encodeFormat2Body(ArithmeticEncoder& encoder, const Format2Image& image,
                       const std::function<void(int)>& afterRow) {
    const size_t colours = size_t(image.colours);
    const size_t count = size_t(image.width) * size_t(image.height);
    // Checked before anything is coded, so a rejected image leaves the encoder untouched.
    if ((colours != 16 && colours != 256) || image.palette.size() != 3 * colours ||
        (!image.alpha.empty() && image.alpha.size() != colours) || image.pixels.size() != count ||
        image.width < 1 || image.height < 1 || image.width > 4095 || image.height > 4095) {
        throw std::invalid_argument("format 2.0 image with inconsistent sizes");
    }
    encoder.encodeUniform(colours == 256 ? 1 : 0, 2);

    model2::PaletteModel palette;
    for (size_t i = 0; i < 3 * colours; ++i) {
        palette.beginPaletteByte(image.palette, i);
        encodeByte(encoder, palette, image.palette[i]);
    }
    // An empty table and one of 255 only both give 0 here.
    const bool translucent = std::any_of(image.alpha.begin(), image.alpha.end(), [](uint8_t a) { return a != 255; });
    encoder.encodeUniform(translucent ? 1 : 0, 2);
    if (translucent) {
        for (size_t k = 0; k < colours; ++k) {
            palette.beginAlphaByte(image.palette, image.alpha, k);
            encodeByte(encoder, palette, image.alpha[k]);
        }
    }

    std::vector<uint8_t> used(colours, 0);
    for (uint8_t p : image.pixels) {
        // Must come before the store: with 16 colours, a pixel of 16 would write past the end of
        // used.
        if (p >= colours) throw std::invalid_argument("format 2.0 pixel beyond the palette");
        used[p] = 1;
    }
    // At least one entry is used because the size check guarantees a pixel; with 16 colours,
    // fifteen 0 flags therefore prove the sixteenth.
    bool anyUsed = false;
    int previous = 1;
    for (size_t k = 0; k < colours; ++k) {
        // The last flag is implied when no entry before it is used.
        if (k + 1 == colours && !anyUsed) break;
        encoder.encodeBinary(used[k], 65536 - palette.predictUsed(previous));
        palette.updateUsed(previous, used[k]);
        previous = used[k];
        anyUsed = anyUsed || used[k] != 0;
    }

    // Colour weights: the decoder builds the tree from the classes sent.
    std::vector<uint64_t> weight(colours, 0);
    std::vector<uint64_t> seen(colours, 0);
    for (uint8_t p : image.pixels) ++seen[p];
    const bool weighted = frequencyTreePays(seen);
    encoder.encodeUniform(weighted ? 1 : 0, 2);
    {
        int previousClass = 0;
        for (size_t k = 0; k < colours; ++k) {
            if (used[k] == 0) continue;
            // The weight of a used entry in an unweighted tree; unused entries stay at 0.
            weight[k] = 1;
            if (!weighted) continue;
            // The tree gets the class's weight rather than the exact count, which is not sent.
            const int q = model2::weightClass(seen[k]);
            palette.beginClassByte(previousClass);
            encodeByte(encoder, palette, q);
            weight[k] = model2::classWeight(q);
            previousClass = q;
        }
    }

    const model2::TilePeriods periods = detectTilePeriods(image);
    // Periods lie in 1..256, so one less fits the 256 values: 16 is sent as 15, and 1 (none) as 0.
    encoder.encodeUniform(uint32_t(periods.x - 1), 256);
    encoder.encodeUniform(uint32_t(periods.y - 1), 256);

    const model2::ColourTree tree = model2::buildColourTree(image.palette.data(), weight);
    if (tree.nodes.empty()) {
        // One colour: the pixels cost nothing.
        if (afterRow) {
            // Rows are still reported, so a caller counting them sees the full height.
            for (int y = 0; y < image.height; ++y) afterRow(y);
        }
    } else {
        encodePixels(encoder, image, tree, periods, afterRow);
    }
    model2::writeImageCheck(encoder, model2::imageCheck(image));
}

}  // namespace tesmar
