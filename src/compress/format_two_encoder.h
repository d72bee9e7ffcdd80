// The body encoder of format 2.0: the 2.0 codec (format2_encoder.h) with the
// program's report around it. 2.0 takes none of the 1.x options.
#pragma once

#include "coding/arithmetic_coder.h"
#include "common/console.h"
#include "compress/stream_encoder.h"

namespace tesmar {

class FormatTwoEncoder final : public BodyEncoder {
public:
    // coder: positioned after the version marker.
    FormatTwoEncoder(ArithmeticEncoder& coder, Console& console) : coder_(coder), console_(console) {}

    // Nothing yet: the 2.0 body codes the palette together with the pixels.
    void writePalette(const PaletteTable&, int) override {}
    // The whole body (colour count, palette, alpha, pixels) under the
    // encoding header with its progress; finishes the coder. 2.0 keeps no
    // records.
    void writePixels(const SourceImage& image, RecordSink& records) override;

private:
    ArithmeticEncoder& coder_;
    Console& console_;
};

}  // namespace tesmar
