// The stages of a format 1.x body, each a call into the pass that does it.
#include "format1/format1_encoder.h"

#include "format1/palette_coding.h"
#include "format1/pixel_encoder.h"
#include "format1/weight_estimation.h"

namespace tesmar {

void Format1Encoder::writePalette(const PaletteTable& palette, int colours) {
    writePaletteSection(coder_, palette, colours, options_.storeRawPalette, console_);
}

ModelPassResult Format1Encoder::modelPass(const SourceImage& image, RecordSink& records) const {
    return buildPixelRecords(image.plane, image.colours, options_.version, records, console_, options_.contextNodeLimit,
                             options_.threads);
}

LambdaTable Format1Encoder::estimateWeights(const DepthGroups& records, int colours) const {
    return estimateLambdas(records, colours, options_.iterationLimit, options_.convergenceThreshold, options_.threads,
                           console_);
}

// writeWeights overwrites weights with the quantised values, which is why the table is passed by
// reference: the pixel section has to be coded with these, not with the estimates.
void Format1Encoder::writeWeightsAndColourOrder(LambdaTable& weights, const Renumbering& renumbering, int colours) {
    writeWeights(coder_, weights);
    if (hasColourOrder(options_.version, colours)) writeColourOrder(coder_, colourOrderOf(renumbering));
}

// Without a colour order the result is a plain copy of image.plane, which writePixels avoids by
// passing the plane itself.
PixelPlane Format1Encoder::codedPlane(const SourceImage& image, const Renumbering& renumbering) const {
    return hasColourOrder(options_.version, image.colours) ? renumberedPlane(image.plane, renumbering) : image.plane;
}

void Format1Encoder::writePixelSection(const PixelPlane& coded, const LambdaTable& weights, int colours) {
    encodePixels(coder_, coded, weights, options_.version, colours, console_, options_.contextNodeLimit);
}

// Runs the model pass, the estimation, the weight and colour order sections and the pixel section.
// Each stage needs the result of the one before, so the calls can't be reordered.
void Format1Encoder::writePixels(const SourceImage& image, RecordSink& records) {
    LambdaTable weights;
    Renumbering renumbering;
    {
        // The records are gone before the pixel pass builds its statistics.
        ModelPassResult model = modelPass(image, records);
        storeSizeKnown(model.storeNodes);
        weights = estimateWeights(model.records, image.colours);
        // Copied out because model ends with this block, while the colour order and the coded
        // plane still need the renumbering.
        renumbering = model.renumbering;
    }
    // Has to come before the pixels, both for the stream's order and because it turns weights into
    // the decoder's values.
    writeWeightsAndColourOrder(weights, renumbering, image.colours);
    // Without a colour order the plane is coded as it is, without a copy.
    if (hasColourOrder(options_.version, image.colours)) {
        // The renumbered plane is a temporary that lives until this call returns.
        writePixelSection(codedPlane(image, renumbering), weights, image.colours);
    } else {
        writePixelSection(image.plane, weights, image.colours);
    }
}

}  // namespace tesmar
