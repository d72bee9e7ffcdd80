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
    console_.write(msg::firstEncodingHeader);
    encodeFormat2Body(coder_, body, [&](int y) { printRowProgress(console_, y); });
    coder_.finish();
}

}  // namespace tesmar
