#include "compress/compress_image.h"

#include "coding/arithmetic_coder.h"
#include "common/byte_sink.h"
#include "compress/compress_pixels.h"
#include "compress/pixel_records.h"
#include "common/messages.h"
#include "compress/verification.h"
#include "format/palette_coding.h"
#include "format/stream_layout.h"

namespace tesmar {

std::vector<uint8_t> compressImage(const PixelPlane& source, const PaletteTable& palette, int colours,
                                   const CompressOptions& options, Console& console) {
    MemorySink output;
    output.write(qvzMagic, sizeof qvzMagic);
    ArithmeticEncoder encoder(output);
    writeStreamHeader(encoder, StreamHeader{source.width, source.height,
                                            options.legacyFormat ? FormatVersion::v1_0 : FormatVersion::v1_1,
                                            colours});
    writePaletteSection(encoder, palette, colours, options.storeRawPalette, console);
    PixelPlane plane = source;
    MemoryRecords records;
    compressPixels(encoder, plane, colours, options, records, console);
    if (!options.skipVerification) {
        console.write(msg::verifyingHeader);
        verifyStream(output.bytes.data(), output.bytes.size(), palette, colours, plane, console);
    }
    return std::move(output.bytes);
}

}  // namespace tesmar
