// The body encoder of formats 1.0 and 1.1, stage by stage: palette section,
// model creation pass into records, weight estimation, weight section and
// colour order, pixel section. writePixels runs the stages after the palette
// in order; the benchmarks and tests call them one by one.
#pragma once

#include "coding/arithmetic_coder.h"
#include "common/console.h"
#include "format1/format1_sections.h"
#include "format1/model_pass.h"
#include "layout/body_encoder.h"
#include "layout/compress_options.h"
#include "layout/pixel_records.h"

namespace tesmar {

class Format1Encoder final : public BodyEncoder {
public:
    // coder: positioned after the header. options.version is 1.0 or 1.1.
    Format1Encoder(ArithmeticEncoder& coder, const CompressOptions& options, Console& console)
        : coder_(coder), options_(options), console_(console) {}

    // Chooses the smaller palette form (plain with -p) and prints its line.
    void writePalette(const PaletteTable& palette, int colours) override;
    // The model creation pass: prints its header and progress.
    ModelPassResult modelPass(const SourceImage& image, RecordSink& records) const;
    // Prints the interpolation report.
    LambdaTable estimateWeights(const DepthGroups& records, int colours) const;
    // The weight section, weights replaced by the values the decoder
    // rebuilds, and, where the version has one, the colour order section.
    void writeWeightsAndColourOrder(LambdaTable& weights, const Renumbering& renumbering, int colours);
    // The plane the pixel section codes: image's plane in coded numbers.
    PixelPlane codedPlane(const SourceImage& image, const Renumbering& renumbering) const;
    // The pixel section of coded (in coded numbers); finishes the coder.
    void writePixelSection(const PixelPlane& coded, const LambdaTable& weights, int colours);

    // Every stage after the palette, in order.
    void writePixels(const SourceImage& image, RecordSink& records) override;

private:
    ArithmeticEncoder& coder_;
    const CompressOptions& options_;
    Console& console_;
};

}  // namespace tesmar
