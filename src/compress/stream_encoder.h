// The one stream encoder: the program's job, the library and the benchmarks
// all write a stream through it. It writes the magic and the header, and
// hands the body to the body encoder of the chosen format version, picked in
// one place (bodyEncoderFor); a new version is one more BodyEncoder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "coding/arithmetic_coder.h"
#include "common/byte_sink.h"
#include "common/console.h"
#include "common/palette_table.h"
#include "common/pixel_plane.h"
#include "compress/compress_options.h"
#include "compress/pixel_records.h"

namespace tesmar {

// What a stream is made from.
struct SourceImage {
    const PixelPlane& plane;      // palette indices below colours, 1..4095 each way
    const PaletteTable& palette;  // the first 3 x colours bytes count
    int colours;                  // 16 or 256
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

// The encoder's one dispatch on the format version (options.version, the
// version the image is written in: see optionsForImage).
std::unique_ptr<BodyEncoder> bodyEncoderFor(ArithmeticEncoder& coder, const CompressOptions& options,
                                            Console& console);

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

// Both stages of StreamEncoder on an image in memory. Fails with the stages'
// failures; an allocation failure that none of them takes is "out of
// memory.\n" (9), as in the program.
void encodeStream(ByteSink& sink, const SourceImage& image, const CompressOptions& options,
                  RecordSink& records, Console& console, StoreSizeListener storeSized = {});

}  // namespace tesmar
