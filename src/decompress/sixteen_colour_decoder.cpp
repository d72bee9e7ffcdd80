// The common frame of both sixteen-colour decoders and the fall-back to the
// general path.
#include "decompress/sixteen_colour_decoder.h"

#include <algorithm>

#include "decompress/general_decoder.h"
#include "decompress/sixteen_colour_bounds.h"
#include "decompress/sixteen_colour_search_v1_0.h"
#include "decompress/sixteen_colour_search_v1_1.h"

namespace tesmar {

namespace {

// The length-7 key of pixel (x, y): straight from the plane when every
// neighbour lies at a non-negative linear index (i >= 2w, and 2w >= 4; the
// out-of-image rule then reads the plane as it stands), else through the
// neighbourhood rule, which also treats one-pixel-wide images.
uint32_t contextKeyAt(const PixelPlane& plane, int x, int y) {
    const long w = plane.width;
    const long i = long(y) * w + x;
    if (w < 2 || i < 2 * w) return sixteenContextKey(gatherNeighbourhood(plane, x, y));
    const uint8_t* p = plane.pixels.data() + i;
    return uint32_t(p[-2 * w]) | uint32_t(p[-w - 1]) << 4 | uint32_t(p[-w]) << 8 | uint32_t(p[-w + 1]) << 12 |
           uint32_t(p[-4]) << 16 | uint32_t(p[-3]) << 20 | uint32_t(p[-2]) << 24 | uint32_t(p[-1]) << 28;
}

// rowsReported: rows whose progress has been printed, kept current for the
// fall-back.
template <FormatVersion version>
void decodeDedicated(ArithmeticDecoder& decoder, PixelPlane& plane, const LambdaTable& weights, Console& console,
                     size_t nodeLimit, int& rowsReported) {
    constexpr bool frontMostFrequent = version == FormatVersion::v1_1;
    const UniformTerms uniform = uniformTermsOf(weights);
    SixteenColourStore store(nodeLimit);
    SixteenChain chain;
    SixteenRows rows;
    for (int y = 0; y < plane.height; ++y) {
        for (int x = 0; x < plane.width; ++x) {
            const uint32_t key = contextKeyAt(plane, x, y);
            gatherSixteenChain(store, chain, key);
            readSixteenTotals(store, chain, rows);
            if (x + 1 < plane.width) {
                const uint32_t guess = frontMostFrequent ? uint32_t(rows.trackedBest) : key >> 28;
                store.prefetch((contextKeyAt(plane, x + 1, y) & 0x0FFFFFFFu) | guess << 28);
            }
            const uint32_t target = decoder.decodeTarget(predictionTotal);
            const SixteenInterval found = frontMostFrequent
                                              ? findSixteenIntervalV1_1(rows, weights, uniform, target)
                                              : findSixteenIntervalV1_0(rows, weights, uniform, target);
            plane.setPixel(x, y, uint8_t(found.colour));
            decoder.decodeInterval(found.low, found.high, predictionTotal);
            // Positions outside the image read pixel (0, 0), still 0 when the
            // chain was gathered: count the first pixel under its real context.
            if (x == 0 && y == 0) {
                Neighbourhood k;
                k.fill(uint8_t(found.colour));
                gatherSixteenChain(store, chain, k);
            }
            updateSixteenChain(store, chain, found.colour, frontMostFrequent);
        }
        printRowProgress(console, y);
        rowsReported = y + 1;
    }
}

}  // namespace

PixelPath decodeSixteenColourPixels(BitReader& bits, ArithmeticDecoder& decoder, PixelPlane& plane,
                                    const LambdaTable& weights, FormatVersion version, Console& console,
                                    size_t nodeLimit) {
    const BitReader bitsAtPixels = bits;
    const ArithmeticDecoder decoderAtPixels = decoder;
    int rowsReported = 0;
    try {
        if (version == FormatVersion::v1_1) {
            decodeDedicated<FormatVersion::v1_1>(decoder, plane, weights, console, nodeLimit, rowsReported);
        } else {
            decodeDedicated<FormatVersion::v1_0>(decoder, plane, weights, console, nodeLimit, rowsReported);
        }
        return PixelPath::sixteenColour;
    } catch (const SixteenStoreExhausted&) {
        // The store is gone with the stack; start the pixels over.
    }
    bits = bitsAtPixels;
    ArithmeticDecoder restarted = decoderAtPixels;  // reads through bits, now back at the first pixel
    std::fill(plane.pixels.begin(), plane.pixels.end(), uint8_t(0));
    decodePixelsGeneral(restarted, plane, weights, version, 16, console, contextStoreNodeLimit, rowsReported);
    return PixelPath::generalAfterSixteenColour;
}

}  // namespace tesmar
