// The coding pass: two bounds per pixel from the running sums at and below its
// interval index.

#include "format1/pixel_encoder.h"

#include "common/messages.h"
#include "format1/colour_interval.h"

namespace tesmar {

void encodePixels(ArithmeticEncoder& encoder, const PixelPlane& plane, const LambdaTable& weights,
                  FormatVersion version, int colours, Console& console, size_t nodeLimit) {
    console.write(msg::encodingHeader);
    // mixtureBound multiplies w_0 by this reciprocal before the index; dividing by the colour
    // count instead could round differently and shift a bound.
    const double reciprocalColours = 1.0 / double(colours);
    const bool frontMostFrequent = frontsMostFrequentColour(version);
    ContextModel model(colours, nodeLimit);
    for (int y = 0; y < plane.height; ++y) {
        for (int x = 0; x < plane.width; ++x) {
            const Neighbourhood k = gatherNeighbourhood(plane, x, y);
            const int c = k[8];
            const ContextMatch match = model.gatherStatistics(k);
            const int p = frontMostFrequent ? model.mostFrequentColour(match) : 0;
            // The match's depth selects the weight row, since the mixture needs one weight for
            // each matched statistics row besides the uniform one.
            const IntervalBounds interval =
                colourInterval(model, match, weights[size_t(match.depth)].data(), reciprocalColours, c, p);
            encoder.encodeInterval(interval.low, interval.high, predictionTotal);
            // Only after the interval is coded: the decoder learns c from that interval, so
            // counting it earlier would give bounds it cannot reproduce.
            model.updateStatistics(match, k, c);
        }
        printRowProgress(console, y);
    }
    encoder.finish();
}

}  // namespace tesmar
