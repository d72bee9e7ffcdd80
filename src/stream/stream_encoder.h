// The one stream encoder: the program's job, the library and the benchmarks
// all write a stream through it. It writes the magic and the header, and
// hands the body to the body encoder of the chosen format version, picked in
// one place (bodyEncoderFor); a new version is one more BodyEncoder.
#pragma once

#include <cstdint>
#include <memory>

#include "coding/arithmetic_coder.h"
#include "common/byte_sink.h"
#include "common/console.h"
#include "common/palette_table.h"
#include "layout/body_encoder.h"
#include "layout/compress_options.h"
#include "layout/pixel_records.h"

namespace tesmar {

// The encoder's one dispatch on the format version (options.version, the
// version the image is written in: see optionsForImage).
std::unique_ptr<BodyEncoder> bodyEncoderFor(ArithmeticEncoder& coder, const CompressOptions& options, Console& console);

class StreamEncoder {
public:
    // sink receives every byte from the magic on; it must outlive the encoder.
    StreamEncoder(ByteSink& sink, const CompressOptions& options, Console& console);

    // The magic, the header and the palette.
    void writeHeaderAndPalette(int width, int height, int colours, const PaletteTable& palette);
    // Every stage after the palette; the stream is then complete.
    void writePixels(const SourceImage& image, RecordSink& records);
    void setStoreSizeListener(StoreSizeListener listener) { body_->setStoreSizeListener(std::move(listener)); }

private:
    ByteSink& sink_;
    const CompressOptions& options_;
    ArithmeticEncoder coder_;
    std::unique_ptr<BodyEncoder> body_;
};

// Both stages of StreamEncoder on an image in memory. Fails with the stages' failures; an allocation failure
// that none of them takes is Problem::outOfMemory, as in the program.
void encodeStream(ByteSink& sink, const SourceImage& image, const CompressOptions& options, RecordSink& records,
                  Console& console, StoreSizeListener storeSized = {});

}  // namespace tesmar
