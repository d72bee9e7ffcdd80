// The body encoder of the 2.x formats: everything after the version marker
// (docs/format-2.0.md, docs/format-2.1.md), with the program's report around
// it. 2.x takes none of the 1.x options and keeps no records.
#pragma once

#include <functional>
#include <span>

#include "coding/arithmetic_coder.h"
#include "common/console.h"
#include "format2/palette_model.h"
#include "format2/pixel_model.h"
#include "layout/body_encoder.h"
#include "layout/format_version.h"

namespace tesmar {

// Codes image in version (a 2.x version) (sizes 1..maxImageSide, colours 16 or 256, alpha empty or
// colours bytes, pixels below colours: what every caller checks before)
// after the marker, calling afterRow(y) when row y is done. An alpha table of
// 255 only is written as none. The caller finishes the encoder. threads: how
// many the encoder's trials may use (the bytes do not depend on it).
void encodeFormat2Body(ArithmeticEncoder& encoder, FormatVersion version, const SourceImage& image,
                       const std::function<void(int)>& afterRow = {}, int threads = 1);

// The body's halves, which 2.1's frames code apart (frame_layer.h): the
// palette (3 x colours bytes) and alpha (empty or colours bytes), then the
// plane with its used colours, weights, tile periods and check value.
// reference: the frame before (2.1 only), or null; both halves share the
// palette model; threads as for encodeFormat2Body.
void encodeFormat2Palette(ArithmeticEncoder& encoder, format2::PaletteModel& palette,
                          std::span<const uint8_t> paletteBytes, std::span<const uint8_t> alpha);
void encodeFormat2Plane(ArithmeticEncoder& encoder, format2::PaletteModel& palette, FormatVersion version,
                        const SourceImage& image, const format2::FrameReference* reference,
                        const std::function<void(int)>& afterRow = {}, int threads = 1);

class Format2Encoder final : public BodyEncoder {
public:
    // coder: positioned after the marker of version (a 2.x version).
    Format2Encoder(ArithmeticEncoder& coder, FormatVersion version, int threads, Console& console)
        : coder_(coder), version_(version), threads_(threads), console_(console) {}

    // Nothing yet: the 2.0 body codes the palette together with the pixels.
    void writePalette(const PaletteTable&, int) override {}
    // The whole body under the encoding header with its progress; finishes
    // the coder.
    void writePixels(const SourceImage& image, RecordSink& records) override;

private:
    ArithmeticEncoder& coder_;
    const FormatVersion version_;
    const int threads_;
    Console& console_;
};

}  // namespace tesmar
