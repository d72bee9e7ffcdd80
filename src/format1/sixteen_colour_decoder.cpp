// The common frame of both sixteen-colour decoders and the fall-back to the
// general path.
#include "format1/sixteen_colour_decoder.h"

#include <algorithm>

#include "format1/general_decoder.h"
#include "format1/sixteen_colour_bounds.h"
#include "format1/sixteen_colour_search_v1_0.h"
#include "format1/sixteen_colour_search_v1_1.h"

namespace tesmar {

namespace {

// The length-7 key of pixel (x, y): straight from the plane when every
// neighbour lies at a non-negative linear index (i >= 2w, and 2w >= 4; the
// out-of-image rule then reads the plane as it stands), else through the
// neighbourhood rule, which also treats one-pixel-wide images.
inline uint32_t contextKeyAt(const PixelPlane& plane, int x, int y) {
    const long w = plane.width;
    const long i = long(y) * w + x;
    if (w < 2 || i < 2 * w) return sixteenContextKey(gatherNeighbourhood(plane, x, y));
    const uint8_t* p = plane.pixels.data() + i;
    return uint32_t(p[-2 * w]) | uint32_t(p[-w - 1]) << 4 | uint32_t(p[-w]) << 8 | uint32_t(p[-w + 1]) << 12 |
           uint32_t(p[-4]) << 16 | uint32_t(p[-3]) << 20 | uint32_t(p[-2]) << 24 | uint32_t(p[-1]) << 28;
}

// The key of pixel i from the key of pixel i - 1 of the same row (width >= 2)
// and that pixel's colour: positions 1, 2 and 4..6 are positions 2, 3 and
// 5..7 of the pixel before (the same linear indexes), position 7 is its
// colour, and only positions 0 and 3 are read anew.
inline uint32_t nextContextKey(uint32_t key, int colour, const PixelPlane& plane, long i) {
    const long w = plane.width;
    const uint8_t* pixels = plane.pixels.data();
    const auto read = [pixels](long index) { return uint32_t(pixels[index < 0 ? 0 : index]); };
    return ((key >> 4) & 0x0FFF0FF0u) | read(i - 2 * w) | read(i - w + 1) << 12 | uint32_t(colour) << 28;
}

// The coder's target for the pixel, compared with bounds without computing it.
class CoderTarget {
public:
    explicit CoderTarget(const ArithmeticDecoder& decoder) : decoder_(decoder) {}
    bool below(uint32_t bound) const { return decoder_.targetBelow(bound, predictionTotal); }

private:
    const ArithmeticDecoder& decoder_;
};

// rowsReported: rows whose progress has been printed, kept current for the
// fall-back.
template <FormatVersion version>
void decodeDedicated(ArithmeticDecoder& decoder, PixelPlane& plane, const LambdaTable& weights, Console& console,
                     size_t nodeLimit, int& rowsReported) {
    constexpr bool frontMostFrequent = frontsMostFrequentColour(version);
    const UniformTerms uniform = uniformTermsOf(weights);
    SixteenColourStore store(nodeLimit);
    SixteenChain chain;
    const CoderTarget target(decoder);
    for (int y = 0; y < plane.height; ++y) {
        uint32_t key = 0;
        int colour = 0;
        for (int x = 0; x < plane.width; ++x) {
            const long i = long(y) * plane.width + x;
            // The key of pixel 0 was read before pixel 0 was decoded.
            key = x == 0 || i == 1 ? contextKeyAt(plane, x, y) : nextContextKey(key, colour, plane, i);
            gatherSixteenChain(store, chain, key);
            const int p = sixteenMostFrequent(chain);
            const SixteenInterval found = frontMostFrequent
                                              ? findSixteenIntervalV1_1(chain, p, weights, uniform, target)
                                              : findSixteenIntervalV1_0(chain, p, weights, uniform, target);
            colour = found.colour;
            plane.setPixel(x, y, uint8_t(colour));
            decoder.decodeInterval(found.low, found.high, predictionTotal);
            // Positions outside the image read pixel (0, 0), still 0 when the
            // chain was gathered: count the first pixel under its real context.
            if (i == 0) {
                Neighbourhood k;
                k.fill(uint8_t(colour));
                gatherSixteenChain(store, chain, k);
            }
            updateSixteenChain(store, chain, colour, frontMostFrequent);
        }
        printRowProgress(console, y);
        rowsReported = y + 1;
    }
}

}  // namespace

PixelPath decodeSixteenColourPixels(BitReader& bits, ArithmeticDecoder& decoder, PixelPlane& plane,
                                    const LambdaTable& weights, FormatVersion version, Console& console,
                                    const DecoderLimits& limits) {
    const BitReader bitsAtPixels = bits;
    const ArithmeticDecoder decoderAtPixels = decoder;
    int rowsReported = 0;
    try {
        if (version == FormatVersion::v1_1) {
            decodeDedicated<FormatVersion::v1_1>(decoder, plane, weights, console, limits.sixteenColourNodes,
                                                 rowsReported);
        } else {
            decodeDedicated<FormatVersion::v1_0>(decoder, plane, weights, console, limits.sixteenColourNodes,
                                                 rowsReported);
        }
        return PixelPath::sixteenColour;
    } catch (const SixteenStoreExhausted&) {
        // The store is gone with the stack; start the pixels over.
    }
    bits = bitsAtPixels;
    ArithmeticDecoder restarted = decoderAtPixels;  // reads through bits, now back at the first pixel
    std::fill(plane.pixels.begin(), plane.pixels.end(), uint8_t(0));
    decodePixelsGeneral(restarted, plane, weights, version, 16, console, limits.contextNodes, rowsReported);
    return PixelPath::generalAfterSixteenColour;
}

}  // namespace tesmar
