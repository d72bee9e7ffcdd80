/*
 * Goes over the pixels twice: the first pass yields the records from which the weights are
 * estimated, the second encodes with those weights. The weights precede the pixels in the stream.
 */
#include "compress/compress_pixels.h"

#include "compress/model_pass.h"
#include "compress/pixel_encoder.h"
#include "compress/weight_estimation.h"

namespace tesmar {

void compressPixels(ArithmeticEncoder& encoder, PixelPlane& plane, int colours,
                    const CompressOptions& options, RecordSink& records, Console& console) {
    const size_t nodeLimit = options.contextNodeLimit;
    const FormatVersion version = options.legacyFormat ? FormatVersion::v1_0 : FormatVersion::v1_1;
    LambdaTable weights;
    Renumbering renumbering;
    {
        // The scope destroys the model before encodePixels starts; only weights and renumbering
        // outlive it.
        ModelPassResult model = buildPixelRecords(plane, colours, version, records, console, nodeLimit);
        weights = estimateLambdas(model.records, colours, options.iterationLimit,
                                  options.convergenceThreshold, 1, console);
        renumbering = model.renumbering;
    }
    writeWeights(encoder, weights);
    if (version == FormatVersion::v1_1 && colours == 16) {
        writeColourOrder(encoder, colourOrderOf(renumbering));
        // Changes the caller's plane for good: if renumbering[3] is 0, each pixel 3 becomes 0.
        for (uint8_t& pixel : plane.pixels) pixel = renumbering[pixel];
    }
    encodePixels(encoder, plane, weights, version, colours, console, nodeLimit);
}

}  // namespace tesmar
