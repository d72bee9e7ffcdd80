// The coding pass: two bounds per pixel from the running sums at and below its
// interval index.

#include "compress/pixel_encoder.h"

#include "common/messages.h"
#include "model/mixture.h"
#include "model/statistics.h"

namespace tesmar {

// Pixels are coded in raster order, each from the statistics of the pixels before it. The decoder
// repeats the same model steps and floating-point expressions, so changing either here alone gives
// bounds it cannot reproduce.
void encodePixels(ArithmeticEncoder& encoder, const PixelPlane& plane, const LambdaTable& weights,
                  FormatVersion version, int colours, Console& console, size_t nodeLimit) {
    console.write(msg::encodingHeader);
    const double reciprocalColours = 1.0 / double(colours);
    const bool frontMostFrequent = version == FormatVersion::v1_1;
    ContextModel model(colours, nodeLimit);
    for (int y = 0; y < plane.height; ++y) {
        for (int x = 0; x < plane.width; ++x) {
            const Neighbourhood k = gatherNeighbourhood(plane, x, y);
            const int c = k[8];
            const ContextMatch match = model.gatherStatistics(k);
            // In 1.1 the most frequent colour trades places with colour 0; otherwise p = 0 leaves
            // each colour at its own number.
            const int p = frontMostFrequent ? model.mostFrequentColour(match) : 0;
            const int s = swappedIndex(c, p);
            const int n = match.depth;

            uint32_t below[7];
            uint32_t belowNext[7];
            for (int r = 0; r < n; ++r) {
                const IntervalCounts counts = model.intervalCounts(match, r, c, p);
                below[r] = counts.below;
                // A count of 3 above a running sum of 5 gives 5 and 8.
                belowNext[r] = counts.below + counts.count;
            }
            const double* w = weights[size_t(n)].data();
            const uint32_t* totals = match.totals.data();
            // At depth 0 only the uniform term counts: with weight 1 and 16 colours, index 3 gets
            // 3145728 to 4194304.
            const uint32_t low = mixtureBound(w, n, reciprocalColours, s, [&](int r) { return below[r]; }, totals);
            const uint32_t high =
                mixtureBound(w, n, reciprocalColours, s + 1, [&](int r) { return belowNext[r]; }, totals);
            encoder.encodeInterval(low, high, predictionTotal);
            // The update waits until c is coded, because the decoder knows c only then.
            model.updateStatistics(match, k, c);
        }
        printRowProgress(console, y);
    }
    encoder.finish();
}

}  // namespace tesmar
