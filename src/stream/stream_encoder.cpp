// The stream encoder's two stages and its one dispatch on the format version.
#include "stream/stream_encoder.h"

#include "common/failure.h"
#include "format1/format1_encoder.h"
#include "format2/format2_encoder.h"
#include "layout/stream_header.h"

namespace tesmar {

// Writes a stream in two stages through one arithmetic coder: first the header and palette, then
// the pixels. The coder is shared with the body encoder, which is picked once from
// options.version, the same field the header records, so body and marker agree. The header stage
// must run first, because a decoder reads the version before it can choose a body.
std::unique_ptr<BodyEncoder> bodyEncoderFor(ArithmeticEncoder& coder, const CompressOptions& options,
                                            Console& console) {
    switch (options.version) {
    case FormatVersion::v1_0:
    case FormatVersion::v1_1:
        return std::make_unique<Format1Encoder>(coder, options, console);
    case FormatVersion::v2_0:
    case FormatVersion::v2_1:
        return std::make_unique<Format2Encoder>(coder, options.version, options.threads, console);
    }
    return nullptr;  // not reached: every version has its case
}

// coder_ has to be declared before body_, which is built on a reference to it. options is also
// kept by reference and must outlive the encoder.
StreamEncoder::StreamEncoder(ByteSink& sink, const CompressOptions& options, Console& console)
    : sink_(sink), options_(options), coder_(sink), body_(bodyEncoderFor(coder_, options, console)) {}

void StreamEncoder::writeHeaderAndPalette(int width, int height, int colours, const PaletteTable& palette) {
    writeStreamStart(sink_, coder_, StreamHeader{width, height, options_.version, colours});
    body_->writePalette(palette, colours);
}

void StreamEncoder::writePixels(const SourceImage& image, RecordSink& records) {
    runStage(Problem::outOfMemory, [&] { body_->writePixels(image, records); });
}

void encodeStream(ByteSink& sink, const SourceImage& image, const CompressOptions& options, RecordSink& records,
                  Console& console, StoreSizeListener storeSized) {
    StreamEncoder encoder(sink, options, console);
    // Set before writePixels, since the store's size is told while the pixels are processed.
    encoder.setStoreSizeListener(std::move(storeSized));
    encoder.writeHeaderAndPalette(image.plane.width, image.plane.height, image.colours, image.palette);
    encoder.writePixels(image, records);
}

}  // namespace tesmar
