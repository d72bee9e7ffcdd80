// The 2.x body: colour count, palette, alpha, used colours, weights, tile
// periods, pixels and the check value, in the order the decoder reads them.
#include "format2/format2_encoder.h"

#include <algorithm>
#include <type_traits>

#include "common/messages.h"
#include "format2/colour_tree.h"
#include "format2/format2_analysis.h"
#include "format2/image_check.h"
#include "format2/palette_model.h"
#include "format2/pixel_model.h"
#include "layout/format_version.h"
#include "layout/stream_header.h"

namespace tesmar {

namespace {

void encodeByte(ArithmeticEncoder& encoder, format2::PaletteModel& model, int value) {
    for (int i = 7; i >= 0; --i) {
        const int bit = (value >> i) & 1;
        encoder.encodeBinary(bit, 65536 - model.predict());
        model.update(bit);
    }
}

template <class Model>
void encodePixels(ArithmeticEncoder& encoder, const PixelPlane& plane, const uint8_t* paletteBgr,
                  const format2::ColourTree& tree, format2::TilePeriods periods,
                  const format2::FrameReference* reference, const std::function<void(int)>& afterRow) {
    Model model(plane.width, plane.height, paletteBgr, tree, periods);
    if constexpr (std::is_same_v<Model, format2::PixelModel21Frames>) model.setReference(*reference);
    for (int y = 0; y < plane.height; ++y) {
        const uint8_t* row = &plane.pixels[size_t(y) * size_t(plane.width)];
        for (int x = 0; x < plane.width; ++x) {
            model.beginPixel(x, y);
            const uint32_t path = tree.colourPath[row[x]];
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

void encodeFormat2Palette(ArithmeticEncoder& encoder, format2::PaletteModel& palette,
                          std::span<const uint8_t> paletteBytes, std::span<const uint8_t> alpha) {
    const size_t colours = paletteBytes.size() / 3;
    for (size_t i = 0; i < 3 * colours; ++i) {
        palette.beginPaletteByte(paletteBytes, i);
        encodeByte(encoder, palette, paletteBytes[i]);
    }
    const bool translucent = hasTransparency(alpha);
    encoder.encodeUniform(translucent ? 1 : 0, 2);
    if (translucent) {
        for (size_t k = 0; k < colours; ++k) {
            palette.beginAlphaByte(paletteBytes, alpha, k);
            encodeByte(encoder, palette, alpha[k]);
        }
    }
}

void encodeFormat2Plane(ArithmeticEncoder& encoder, format2::PaletteModel& palette, FormatVersion version,
                        const SourceImage& image, const format2::FrameReference* reference,
                        const std::function<void(int)>& afterRow, int threads) {
    const size_t colours = size_t(image.colours);
    const PixelPlane& plane = image.plane;
    const std::span<const uint8_t> paletteBytes(image.palette.data(), 3 * colours);
    std::vector<uint8_t> used(colours, 0);
    for (uint8_t p : plane.pixels) used[p] = 1;
    bool anyUsed = false;
    for (size_t k = 0; k < colours; ++k) {
        // The last flag is implied when no entry before it is used.
        if (k + 1 == colours && !anyUsed) break;
        palette.beginUsed(paletteBytes, used, k);
        encoder.encodeBinary(used[k], 65536 - palette.predictUsed());
        palette.updateUsed(used[k]);
        anyUsed = anyUsed || used[k] != 0;
    }

    // Colour weights: the decoder builds the tree from the classes sent. A
    // plane seen beside earlier frames goes without: their inputs tell the
    // frequent colours already, and on real animations the classes cost more
    // than the shallower tree saved.
    std::vector<uint64_t> weight(colours, 0);
    std::vector<uint64_t> seen(colours, 0);
    for (uint8_t p : plane.pixels) ++seen[p];
    const bool weighted = reference == nullptr && frequencyTreePays(seen, version);
    encoder.encodeUniform(weighted ? 1 : 0, 2);
    {
        int previousClass = 0;
        for (size_t k = 0; k < colours; ++k) {
            if (used[k] == 0) continue;
            weight[k] = 1;
            if (!weighted) continue;
            const int q = format2::weightClass(seen[k]);
            palette.beginClassByte(previousClass);
            encodeByte(encoder, palette, q);
            weight[k] = format2::classWeight(q);
            previousClass = q;
        }
    }

    const format2::TilePeriods periods =
        reference != nullptr ? bandTilePeriods(plane, reference->bandHeight) : detectTilePeriods(plane);
    encoder.encodeUniform(uint32_t(periods.x - 1), 256);
    encoder.encodeUniform(uint32_t(periods.y - 1), 256);

    // 2.1: the tree's order, chosen on the first rows.
    bool byIndex = false;
    if (version != FormatVersion::v2_0) {
        const int usedCount = int(std::count(used.begin(), used.end(), 1));
        byIndex = usedCount > 1 && indexTreePays(plane, image.palette.data(), weight, periods, threads);
        encoder.encodeUniform(byIndex ? 1 : 0, 2);
    }
    const format2::ColourTree tree = format2::buildColourTree(image.palette.data(), weight, byIndex);
    if (tree.nodes.empty()) {
        // One colour: the pixels cost nothing.
        if (afterRow) {
            for (int y = 0; y < plane.height; ++y) afterRow(y);
        }
    } else if (version == FormatVersion::v2_0) {
        encodePixels<format2::PixelModel20>(encoder, plane, image.palette.data(), tree, periods, nullptr, afterRow);
    } else if (reference == nullptr) {
        encodePixels<format2::PixelModel21>(encoder, plane, image.palette.data(), tree, periods, nullptr, afterRow);
    } else {
        encodePixels<format2::PixelModel21Frames>(encoder, plane, image.palette.data(), tree, periods, reference,
                                                  afterRow);
    }
    format2::writeImageCheck(encoder, format2::imageCheck(paletteBytes, image.alpha, image.colours, plane.pixels));
}

void encodeFormat2Body(ArithmeticEncoder& encoder, FormatVersion version, const SourceImage& image,
                       const std::function<void(int)>& afterRow, int threads) {
    writeColourCount(encoder, image.colours);
    // 2.1: a single image, not a picture of frames (frame_layer.h).
    if (version != FormatVersion::v2_0) encoder.encodeUniform(0, 2);
    format2::PaletteModel palette(version);
    encodeFormat2Palette(encoder, palette, std::span<const uint8_t>(image.palette.data(), 3 * size_t(image.colours)),
                         image.alpha);
    encodeFormat2Plane(encoder, palette, version, image, nullptr, afterRow, threads);
}

void Format2Encoder::writePixels(const SourceImage& image, RecordSink&) {
    // 2.x's tables are sized from the pixel count in advance (about 150 MiB
    // at the largest size), so an encoder and a decoder side by side always fit.
    storeSizeKnown(0);
    console_.write(msg::firstEncodingHeader);
    encodeFormat2Body(
        coder_, version_, image, [&](int y) { printRowProgress(console_, y); }, threads_);
    coder_.finish();
}

}  // namespace tesmar
