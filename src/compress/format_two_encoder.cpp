// The 2.0 body: the image handed to the 2.0 codec as it takes it.
#include "compress/format_two_encoder.h"

#include "common/messages.h"
#include "compress/format2_encoder.h"

namespace tesmar {

void FormatTwoEncoder::writePixels(const SourceImage& image, RecordSink&) {
    const size_t paletteBytes = size_t(3 * image.colours);
    const Format2Image body{image.plane.width,
                            image.plane.height,
                            image.colours,
                            {image.palette.begin(), image.palette.begin() + long(paletteBytes)},
                            {image.alpha.begin(), image.alpha.end()},
                            image.plane.pixels};
    // 2.0's tables are sized from the pixel count in advance (about 150 MiB
    // at 4095 x 4095), so an encoder and a decoder side by side always fit.
    storeSizeKnown(0);
    console_.write(msg::firstEncodingHeader);
    encodeFormat2Body(coder_, body, [&](int y) { printRowProgress(console_, y); });
    coder_.finish();
}

}  // namespace tesmar
