// Whole 2.x streams straight from the 2.x codec, without the stream encoder's
// options, report and verification, for the codec's own tests and benchmark:
// magic, width and height, the version's marker, then the body.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "coding/arithmetic_coder.h"
#include "common/byte_sink.h"
#include "format2/format2_decoder.h"
#include "format2/format2_encoder.h"
#include "layout/stream_header.h"
#include "picture/image_form.h"
#include "stream/stream_decoder.h"
#include "tesmar/tesmar.h"

namespace tesmar::testing {

// image: as checkImage takes it; version: 2.0 or 2.1.
inline std::vector<uint8_t> format2Stream(const Image& image, const std::function<void(int)>& afterRow = {},
                                          FormatVersion version = FormatVersion::v2_0) {
    MemorySink sink;
    ArithmeticEncoder encoder(sink);
    writeStreamStart(sink, encoder, StreamHeader{image.width, image.height, version, image.colours});
    const PixelPlane plane = planeOf(image);
    const PaletteTable palette = paletteOf(image);
    encodeFormat2Body(encoder, version, SourceImage{plane, palette, image.colours, image.alpha}, afterRow);
    encoder.finish();
    return std::move(sink.bytes);
}

// Reads a stream format2Stream wrote (failing as the decoder does on damage;
// an empty image for a stream of another version).
inline Image readFormat2Stream(const std::vector<uint8_t>& bytes) {
    BitReader bits(bytes.data(), bytes.size(), 2);
    ArithmeticDecoder decoder(bits);
    DecodedStream stream;
    stream.header = readStreamHeader(decoder);
    if (!isFormatTwo(stream.header.version)) return Image{};
    decodeFormat2Body(decoder, stream);
    return imageOf(std::move(stream));
}

}  // namespace tesmar::testing
