// What the stream encoder asks of each format version's body: the image it
// codes (a view of the caller's) and the two stages it runs. A new version is
// one more BodyEncoder behind stream/stream_encoder.cpp's dispatch.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "common/palette_table.h"
#include "common/pixel_plane.h"
#include "layout/pixel_records.h"

namespace tesmar {

// What a stream is made from.
struct SourceImage {
    const PixelPlane& plane;              // palette indices below colours, 1..maxImageSide each way
    const PaletteTable& palette;          // the first 3 x colours bytes count
    int colours;                          // 16 or 256
    std::span<const uint8_t> alpha = {};  // empty (opaque) or colours bytes; only 2.0 stores it
};

using StoreSizeListener = std::function<void(size_t nodes)>;

// The body of one format version after the header, in two stages: the
// program reads the BMP file's pixels only after the palette is coded, so
// that its report and failures keep their order.
class BodyEncoder {
public:
    virtual ~BodyEncoder() = default;
    // Told the context store's nodes once the model pass knows them, before
    // any pixel is coded (the verification alongside decides by them).
    void setStoreSizeListener(StoreSizeListener listener) { storeSized_ = std::move(listener); }
    // Codes the palette (1.x; 2.0 codes it with the pixels); prints the palette line.
    virtual void writePalette(const PaletteTable& palette, int colours) = 0;
    // Codes the pixels (model pass records through records) and finishes
    // the coder.
    virtual void writePixels(const SourceImage& image, RecordSink& records) = 0;

protected:
    void storeSizeKnown(size_t nodes) const {
        if (storeSized_) storeSized_(nodes);
    }

private:
    StoreSizeListener storeSized_;
};

}  // namespace tesmar
